// text_dialogs.cpp: the name dialog's hook.

#include "text_dialogs.h"

static text_dialog_procedure installed_text_dialog = nullptr;

void text_dialogs_install(text_dialog_procedure procedure)
{
	installed_text_dialog = procedure;
}

bool text_dialog_ask(text_dialog_request *request)
{
	if (!installed_text_dialog || !installed_text_dialog(request)) return false;
	// A dialog that let an empty or overlong text through is not believed.
	return !request->text.empty() && request->text.size() <= MAXIMUM_NAME_DIALOG_TEXT;
}
