// drevlund_selection_commands.h: the menu commands that act on the
// selections of the 3D view: the heights of the selected vertices, jitter,
// rotate and duplicate. The command table calls them; the menu state greys
// them while their selection is empty. A dialog's Cancel leaves the map as
// it was.
#pragma once

void selection_set_height(void);
void selection_set_height_to_zero(void);
void selection_set_media_height(void);
void selection_edit_jitter(void);
void selection_jitter(void);
void selection_rotate(void);
void selection_duplicate(void);

// Prompts of the dialogs.
#define SET_HEIGHT_PROMPT "Введите высоту (в клетках):"
#define SET_MEDIA_HEIGHT_PROMPT "Введите высоту медиа (в клетках):"
#define JITTER_PROMPT "Введите сумму дрожания:"
#define ROTATE_PROMPT "Введите угол поворота (в градусах):"

enum
{
	JITTER_DIALOG = 180,
	VALUE_DIALOG = 153,
	MAXIMUM_JITTER_MESH_UNITS = 10,
	MAXIMUM_ROTATION_DEGREES = 360,
};
