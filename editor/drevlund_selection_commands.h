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
// Takes every selected scenery object out of the connectors it is a post of.
void selection_remove_connectors(void);
// Map actions made from the selection, each named with the name dialog: a
// data container of the selected units ("subj"), a squad of them (the data
// container and a "squa" action linked to it, at the selection's centre),
// and an observer movement ("obmo") to where the camera stands. A name the
// map actions refuse, or a map with no room, is refused with a box and
// nothing is added; Cancel adds nothing.
void selection_create_data_container(void);
void selection_create_squad(void);
void selection_create_observer_movement(void);
#define SQUAD_NAME_SUFFIX " squad"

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
