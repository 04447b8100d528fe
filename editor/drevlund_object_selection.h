// drevlund_object_selection.h: the selected world objects (the objects the
// markers placed) and the commands on them: move, face, rotate, delete,
// duplicate, and placing new markers. A selected object carries the
// selected mark in its own editor flags, so an object deleted by any means
// leaves the selection with it; the count and the centre are kept beside.
#pragma once

#include "world_types.h"

#include <cstdint>

enum
{
	_object_selected_flag = 0x10000,
	_object_highlighted_flag = static_cast<int32_t>(0x80000000u),
	DUPLICATE_OFFSET = 256, // world units right and down of the copied object
	DEFAULT_ROTATION_DEGREES = 5,
};

#define COULD_NOT_ADD_MARKER_FORMAT "couldn't add marker for %s."

void object_selection_new_map(void);
void object_selection_dispose_map(void);

void object_select(int16_t object_index);
void object_deselect(int16_t object_index);
void object_selection_clear(void);
bool object_is_selected(int16_t object_index);
// The number of selected objects still in the world (recounted).
int32_t object_selection_count(void);
bool objects_selected(void);
// The mean position of the selected objects; false when none is selected.
bool object_selection_center(world_point2d *center);

// The marker type of an object, from the marker that placed it; NONE when it
// has none.
int16_t object_marker_type(int16_t object_index);
// The 1-based palette position of the object's marker among its type, or 0.
int16_t object_palette_position(int16_t object_index);

// Moves the selection so that its centre lands on point, keeping each
// object's offset from it; positions are clamped inside the map. With snap
// the heights come from the ground (the media surface for cells under
// media), else every object takes point.z.
void object_selection_move_to(const world_point3d *point, bool snap);
// Every selected object and its marker get the facing.
void object_selection_face(angle facing);
// Turns the selection about its centre by degrees (positive turns
// clockwise as seen from above, lowering the angle).
void object_selection_rotate(double degrees);
// Removes every selected object with its marker; the number removed.
int32_t object_selection_delete(void);
// Copies each selected object's marker DUPLICATE_OFFSET right and down
// with a random facing; the copies become the selection. The number made.
int32_t object_selection_duplicate(void);

// Places a marker of type from the 1-based palette position at point: z
// from the ground when use_ground, facing random when asked. Returns the
// new object's index, or NONE; a marker that cannot be added is refused
// with a warning box that names the map and the reason, and the map and its
// edits are kept. Sets the modified flag when a marker was added.
int16_t object_place_marker(int16_t type, int16_t position, const world_point3d *point, angle facing, bool random_facing, bool use_ground);

// The object the cursor is over carries the highlight mark; NONE clears it.
void object_set_highlight(int16_t object_index);
int16_t object_highlighted(void);

// The selected model: a model or model animation object, as the model
// picks name it; one at a time, apart from the object selection.
void model_select(int16_t object_index);
void model_selection_clear(void);
// The selected model's object, NONE when none is selected or it is gone.
int16_t model_selected_object(void);
bool model_selected(void);           // a model
bool model_animation_selected(void); // a model animation
// Deletes the selected model with its marker; false when none is selected.
bool model_selection_delete(void);

// The angle of the direction (dx, dy): 0 along +x, 0x4000 along +y; 0 for
// no direction.
angle angle_toward(double dx, double dy);
