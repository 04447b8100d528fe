// drevlund_model_selection.h: the placement ghosts of the Place Model and
// Place Model Animation tools, and the commands on the selected model:
// moving and turning it, its typed location and its permutation.
//
// A ghost follows the cursor over the ground with its footprint (the
// model's bounding box from its geometry, turned by the ghost's facing); it
// is valid when the footprint lies inside the map and no other model stands
// on a cell under it. A press places a marker at a valid ghost.
//
// A model that is moved or turned keeps its marker (identifier, flags,
// settings), so the map actions that name it still find it.
#pragma once

#include "world_types.h"

#include <cstdint>
#include <string>
#include <vector>

enum
{
	MODEL_GHOST_START_FACING = 0x4000,
	MODEL_ANIMATION_GHOST_START_FACING = 0,
	MODEL_GHOST_QUARTER_TURN = 0x4000,
	MODEL_GHOST_STEP = 4096, // a sixteenth of a turn
	MODEL_TOOL_CONSTRAIN_TO_GRID_FLAG = 0x2, // in the model tools' preference flags
};

// The bounding box of a model (model space, scaled) turned and moved to a
// position; the cells whose centres lie under it.
struct model_footprint
{
	world_point3d minimum, maximum; // model space; both 0 without geometry
	bool has_geometry;
	world_point2d corners[4];       // the box's floor, turned and moved
	std::vector<world_point2d> cells; // (column, row)
	bool inside_map;
};

struct model_ghost
{
	int16_t marker_type;      // _marker_model or _marker_model_animation
	bool has_position;        // the cursor was over the ground
	bool valid;
	world_point3d position;   // z: the height a placed model stands at
	angle facing;
	model_footprint footprint;
};

void model_ghosts_new_map(void);

// The ghost of a marker type (_marker_model or _marker_model_animation).
const model_ghost *model_ghost_get(int16_t marker_type);
// Forgets the ghost's position and turns it back to its start facing.
void model_ghost_reset(int16_t marker_type);
// Forgets only its position (the cursor left the ground).
void model_ghost_reset_position(int16_t marker_type);
// Why the tool cannot place from its list position, or "" when it can.
std::string model_ghost_unavailable_reason(int16_t marker_type, int16_t position);
// Puts the ghost at a ground point for the list position (snapped to
// whole cells with the tool's "Constrain to Grid"); false when there is
// nothing to place.
bool model_ghost_update(int16_t marker_type, int16_t position, const world_point2d *point);
// Left or Right: a quarter turn with "Constrain to Grid", else a sixteenth.
void model_ghost_turn(int16_t marker_type, bool left);
// Places a marker at a valid ghost from the list position; the new object,
// or NONE with a console line that says why.
int16_t model_ghost_place(int16_t marker_type, int16_t position);

// Whether the tool of the marker type snaps to whole cells.
bool model_tool_constrained(int16_t marker_type);

// The footprint of a model or model-animation definition (NONE: none) at a
// position and facing; a model object (NONE: none) whose cells count as free.
void model_footprint_at(int16_t marker_type, int16_t definition_index, const world_point2d *position, angle facing, model_footprint *footprint);
bool model_footprint_free(const model_footprint *footprint, int16_t ignored_object);

// The selected model (or model animation) goes to the ground point with
// its facing when its footprint fits there; false (a console line) when not.
bool model_move_selected(const world_point2d *point);
// The selected model turns to face the point (to the nearest quarter turn
// with "Constrain to Grid"); false when it cannot turn there.
bool model_turn_selected(const world_point2d *point);
// The selected model's marker location (world units); false without one.
bool model_selected_location(world_point3d *location);
// Puts the selected model at a location; false (a box that says why) when
// it lies outside the map or on another model. Clears the model selection.
bool model_set_selected_location(const world_point3d *location);

// Type a model location (the Models menu): the location dialog in mesh
// units; values outside the map or on another model are refused and
// change nothing; Cancel changes nothing.
void model_location_command(void);
#define MODEL_LOCATION_PROMPT "Введите местоположение"
enum
{
	MODEL_LOCATION_DIALOG = 154,
};

// The permutation chooser of the selected model (Alt-drag at x, y of the
// view). The model definitions carry no permutations, so every model has
// the one it stands in: the chooser says so on the console and changes
// nothing.
void model_popup_open(int x, int y);
