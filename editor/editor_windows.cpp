// editor_windows.cpp: the window operations the window layer installs.

#include "editor_windows.h"

#include "error_manager.h"

static const editor_window_services *services = nullptr;

void editor_windows_install(const editor_window_services *window_services)
{
	services = window_services;
}

static bool valid(editor_window window)
{
	return VCHECK(window >= 0 && window < NUMBER_OF_EDITOR_WINDOWS);
}

void editor_show_window(editor_window window)
{
	if (services && services->show && valid(window)) services->show(window);
}

void editor_hide_window(editor_window window)
{
	if (services && services->hide && valid(window)) services->hide(window);
}

void editor_bring_back_window(editor_window window)
{
	if (services && services->bring_back && valid(window)) services->bring_back(window);
}

void editor_set_windows_caption(const char *caption)
{
	if (services && services->set_caption) services->set_caption(caption);
}
