// drevlund_selection_commands.h: the menu commands and keys that act on the
// selections of the 3D view (heights of the selected vertices, jitter,
// rotate, duplicate, the marker dialog), and their part of the menu state.
#pragma once

struct menu_state_services;

// Runs a selection command; false for other numbers. A command whose
// selection is empty is refused with a console line; a dialog's Cancel
// leaves the map as it was.
bool drevlund_selection_command(int command);
// Enables the selection commands by what is selected (a map is open).
void drevlund_selection_menu_state(const menu_state_services *services);

// Captions and prompts of the dialogs.
#define SET_HEIGHT_PROMPT "Введите высоту (в клетках):"
#define SET_MEDIA_HEIGHT_PROMPT "Введите высоту медиа (в клетках):"
#define JITTER_PROMPT "Введите сумму дрожания:"
#define ROTATE_PROMPT "Введите угол поворота (в градусах):"
