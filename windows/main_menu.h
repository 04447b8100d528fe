// main_menu.h: the main menu of the 3D view (menu 129) and its accelerators
// (table 130), with their command numbers.
#pragma once

#include "library/command_menu.h"

extern const command_menu_row main_menu_rows[];
extern const int main_menu_row_count;
