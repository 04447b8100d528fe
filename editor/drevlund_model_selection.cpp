// drevlund_model_selection.cpp: the model ghosts and the selected model's
// commands.

#include "drevlund_model_selection.h"

#include "drevlund_documents.h"
#include "drevlund_mesh_selection.h"
#include "drevlund_object_selection.h"
#include "drevlund_preferences.h"
#include "number_dialogs.h"

#include "console/console.h"
#include "cseries/cseries.h"
#include "cseries/windows_dialogs.h"
#include "markers.h"
#include "mesh.h"
#include "mesh_editing.h"
#include "world/models.h"
#include "world/objects.h"
#include "world/world_definitions.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdio>

// Works out where a model or model animation can stand, and keeps that answer for two placement
// ghosts and for edits of the selected model. A definition, a position and a facing go through
// model_footprint_at, whose result feeds both the fit test in model_footprint_free and the height
// in standing_height. model_ghost_update stores these in the ghost, and model_ghost_place only
// reads them, so a hover must come before a press. Commands on the selected model build a fresh
// footprint instead, and pass it to put_model once it fits. The two ghosts are the state kept
// here; the selection is asked for through model_selected_object at each command.
struct model_selection_globals
{
	model_ghost ghosts[2]; // models, model animations
};

static model_selection_globals model_selection;

// A marker type other than _marker_model_animation shares the model ghost, so an unexpected type
// still gets a valid slot.
static model_ghost &ghost_of(int16_t marker_type)
{
	return model_selection.ghosts[marker_type == _marker_model_animation ? 1 : 0];
}

static angle start_facing(int16_t marker_type)
{
	return marker_type == _marker_model_animation ? static_cast<angle>(MODEL_ANIMATION_GHOST_START_FACING)
												  : static_cast<angle>(MODEL_GHOST_START_FACING);
}

// The whole ghost is cleared first, which also zeroes the facing and the type; both must therefore
// be set again afterwards. The type is stored as one of the two model types, whatever was passed
// in.
void model_ghost_reset(int16_t marker_type)
{
	model_ghost &ghost = ghost_of(marker_type);
	ghost = model_ghost();
	ghost.marker_type = marker_type == _marker_model_animation ? _marker_model_animation : _marker_model;
	ghost.facing = start_facing(ghost.marker_type);
}

// The facing survives, so a ghost the user has turned comes back the same way when the cursor
// returns to the ground. The old footprint stays too, but model_ghost_place refuses while
// has_position is false.
void model_ghost_reset_position(int16_t marker_type)
{
	model_ghost &ghost = ghost_of(marker_type);
	ghost.has_position = ghost.valid = false;
}

// Besides forgetting the old map's positions, this gives each ghost its marker type and start
// facing, which the zeroed static storage does not hold by itself.
void model_ghosts_new_map(void)
{
	model_ghost_reset(_marker_model);
	model_ghost_reset(_marker_model_animation);
}

const model_ghost *model_ghost_get(int16_t marker_type)
{
	return &ghost_of(marker_type);
}

bool model_tool_constrained(int16_t marker_type)
{
	// Without loaded preferences the tool counts as unconstrained: positions are then taken as
	// they are and turns go by the small step.
	const drevlund_preferences *preferences = drevlund_preferences_load();
	if (!preferences) return false;
	int16_t flags = marker_type == _marker_model_animation ? preferences->model_animation_tool_flags : preferences->model_tool_flags;
	return (flags & MODEL_TOOL_CONSTRAIN_TO_GRID_FLAG) != 0;
}

// Footprints --------------------------------------------------------------------------------

// The model definition a model or model-animation definition draws.
static int16_t model_of(int16_t marker_type, int16_t definition_index)
{
	if (marker_type != _marker_model_animation) return definition_index;
	const model_animation_definition *animation = static_cast<const model_animation_definition *>(
		definitions_loaded(definitions_of_group(MODEL_ANIMATION_DEFINITION_GROUP_TAG), definition_index));
	// NONE for a missing animation definition leads on to a footprint of one cell if no geometry
	// is found for it, so callers need no separate case.
	return animation ? animation->model_index : static_cast<int16_t>(NONE);
}

// Takes the sign of the cross product for each edge, so corners in either turning direction work.
// With the square (0,0), (10,0), (10,10), (0,10), point (15,5) gives +50 on the first edge and -50
// on the second, and is outside.
static bool point_in_quad(const world_point2d corners[4], double x, double y)
{
	// The corners go round in order; inside is on the same side of every edge.
	int sign = 0;
	for (int edge = 0; edge < 4; edge++)
	{
		const world_point2d &a = corners[edge], &b = corners[(edge + 1) % 4];
		double cross = double(b.x - a.x) * (y - a.y) - double(b.y - a.y) * (x - a.x);
		int side = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
		// A zero means the point is on the edge's line, which decides nothing, so points on the
		// border count as inside. If the four corners coincide every point passes; the caller
		// limits this by testing only cells within the corners' range.
		if (side == 0) continue;
		if (sign == 0) sign = side;
		else if (side != sign) return false;
	}
	return true;
}

// Fills the footprint in a fixed order: the scaled box in model space, its floor turned and moved
// to the position, the map test, then the cells. Without geometry the box stays zero, so the four
// corners fall on the position and the footprint is the single cell under it.
void model_footprint_at(int16_t marker_type, int16_t definition_index, const world_point2d *position, angle facing, model_footprint *footprint)
{
	*footprint = model_footprint();
	int16_t model_index = model_of(marker_type, definition_index);
	const model_geometry *geometry = model_definition_geometry(model_index);
	const model_definition *model =
		static_cast<const model_definition *>(definitions_loaded(definitions_of_group(MODEL_DEFINITION_GROUP_TAG), model_index));
	// The scale is fixed point with 65536 as one, so 98304 gives 1.5. A missing definition, or a
	// scale of zero or less, counts as unscaled.
	double scale = model && model->scale > 0 ? model->scale / 65536.0 : 1.0;
	if (geometry && !geometry->vertices.empty())
	{
		footprint->has_geometry = true;
		// The box starts from the first vertex rather than from zero, so a model whose vertices
		// lie wholly to one side of its origin gets a tight box.
		world_point3d low = geometry->vertices[0], high = geometry->vertices[0];
		for (const world_point3d &vertex : geometry->vertices)
		{
			low = {std::min(low.x, vertex.x), std::min(low.y, vertex.y), std::min(low.z, vertex.z)};
			high = {std::max(high.x, vertex.x), std::max(high.y, vertex.y), std::max(high.z, vertex.z)};
		}
		auto scaled = [scale](int32_t value) { return static_cast<world_distance>(std::lround(value * scale)); };
		footprint->minimum = {scaled(low.x), scaled(low.y), scaled(low.z)};
		footprint->maximum = {scaled(high.x), scaled(high.y), scaled(high.z)};
	}
	// The turn the renderer gives the model.
	double turn = facing * (2.0 * M_PI / double(NUMBER_OF_ANGLES));
	double cosine = std::cos(turn), sine = std::sin(turn);
	const world_point3d &low = footprint->minimum, &high = footprint->maximum;
	// The corners go round the rectangle, as point_in_quad requires; listing them row by row would
	// make the edges cross.
	const int32_t box[4][2] = {{low.x, low.y}, {high.x, low.y}, {high.x, high.y}, {low.x, high.y}};
	for (int corner = 0; corner < 4; corner++)
	{
		// An ordinary rotation about the model's origin, then a move to the position. At a quarter
		// turn the cosine is 0 and the sine 1, so the box point (2, 1) lands at (-1, 2) from the
		// position.
		footprint->corners[corner] = {static_cast<world_distance>(position->x + std::lround(box[corner][0] * cosine - box[corner][1] * sine)),
			static_cast<world_distance>(position->y + std::lround(box[corner][0] * sine + box[corner][1] * cosine))};
	}

	// The products are taken in 64 bits, so the map's extent in world units cannot overflow before
	// the comparisons.
	int64_t width = int64_t(mesh_width()) * WORLD_ONE, height = int64_t(mesh_height()) * WORLD_ONE;
	footprint->inside_map = position->x >= 0 && position->y >= 0 && position->x < width && position->y < height;
	int32_t left = position->x, right = position->x, top = position->y, bottom = position->y;
	for (const world_point2d &corner : footprint->corners)
	{
		// Testing the corners is enough, because a box with its four corners inside a rectangular
		// map lies inside it as a whole. The far edges are exclusive: a corner exactly at the
		// map's width is outside.
		if (corner.x < 0 || corner.y < 0 || corner.x >= width || corner.y >= height) footprint->inside_map = false;
		left = std::min(left, corner.x);
		right = std::max(right, corner.x);
		top = std::min(top, corner.y);
		bottom = std::max(bottom, corner.y);
	}
	// The cell under the position always counts; then every cell whose
	// centre the box covers.
	world_point2d own = {position->x / WORLD_ONE, position->y / WORLD_ONE};
	// This cell is added even when the box covers no cell centre, so a small model still occupies
	// ground and the list is not empty for standing_height. It is added before any clamping, so
	// off the map it may lie outside; inside_map tells the callers.
	footprint->cells.push_back(own);
	if (!footprint->has_geometry) return;
	// Only cells between the extreme corners are tested, clamped to the map. A turned box fills
	// just part of that range, which is why each centre still goes through point_in_quad.
	int32_t first_column = std::max<int32_t>(0, left / WORLD_ONE), last_column = std::min<int32_t>(mesh_width() - 1, right / WORLD_ONE);
	int32_t first_row = std::max<int32_t>(0, top / WORLD_ONE), last_row = std::min<int32_t>(mesh_height() - 1, bottom / WORLD_ONE);
	for (int32_t row = first_row; row <= last_row; row++)
	{
		for (int32_t column = first_column; column <= last_column; column++)
		{
			// The position's own cell is already in the list; adding it twice would give it double
			// weight in the mean height.
			if (column == own.x && row == own.y) continue;
			if (point_in_quad(footprint->corners, (column + 0.5) * double(WORLD_ONE), (row + 0.5) * double(WORLD_ONE))) footprint->cells.push_back({column, row});
		}
	}
}

static bool is_model_object(const world_object *object)
{
	return object && (object->kind == _object_kind_model || object->kind == _object_kind_model_animation);
}

static int16_t marker_type_of(const world_object *object)
{
	return object->kind == _object_kind_model_animation ? static_cast<int16_t>(_marker_model_animation) : static_cast<int16_t>(_marker_model);
}

// The footprint a placed model stands on.
static void object_footprint(const world_object *object, model_footprint *footprint)
{
	world_point2d position = {object->position.x, object->position.y};
	model_footprint_at(marker_type_of(object), object->definition_index, &position, object->facing, footprint);
}

// Two models conflict when their cell lists share a cell, not when their boxes touch, so boxes may
// overlap slightly between cell centres. The caller passes the object being moved as
// ignored_object, or NONE for a ghost, which has no object yet.
bool model_footprint_free(const model_footprint *footprint, int16_t ignored_object)
{
	if (!footprint->inside_map) return false;
	for (int16_t index = world_object_next(NONE); index != NONE; index = world_object_next(index))
	{
		const world_object *object = world_object_get(index);
		if (index == ignored_object || !is_model_object(object)) continue;
		model_footprint other;
		// The other model's footprint is derived anew from its present position and facing, so no
		// table of occupied cells has to be kept in step when models move.
		object_footprint(object, &other);
		for (const world_point2d &cell : footprint->cells)
		{
			for (const world_point2d &taken : other.cells)
			{
				if (cell.x == taken.x && cell.y == taken.y) return false;
			}
		}
	}
	return true;
}

// The height a model stands at: the mean surface height of the cells under
// it (the media surface on cells with media).
static world_distance standing_height(int16_t marker_type, const world_point2d *position, const model_footprint *footprint)
{
	// An animation stands on the ground at its own position, even under media, and its footprint
	// has no influence on the height. A model without geometry is measured at its position too,
	// but on the surface.
	if (marker_type == _marker_model_animation || !footprint->has_geometry)
	{
		return mesh_height_at(position->x, position->y, marker_type == _marker_model_animation ? _mesh_height_ground : _mesh_height_surface);
	}
	int64_t sum = 0;
	for (const world_point2d &cell : footprint->cells)
	{
		// Each cell is sampled once at its centre, so a model on a slope stands at the average:
		// cells at 100, 200 and 330 give 630 / 3 = 210.
		sum += mesh_height_at(cell.x * WORLD_ONE + WORLD_ONE / 2, cell.y * WORLD_ONE + WORLD_ONE / 2, _mesh_height_surface);
	}
	// The list holds at least the cell under the position, so the divisor is not zero. The
	// division drops the fraction toward zero.
	return static_cast<world_distance>(sum / static_cast<int64_t>(footprint->cells.size()));
}

// The level-of-detail data around the cells a model stands on.
static void refresh_lod_under(const model_footprint &footprint)
{
	int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
	for (const world_point2d &corner : footprint.corners)
	{
		x0 = std::min(x0, corner.x / WORLD_ONE);
		y0 = std::min(y0, corner.y / WORLD_ONE);
		// The range goes one beyond the last cell, so its far side is refreshed as well: corners
		// in columns 3 to 5 give 3 to 6.
		x1 = std::max(x1, corner.x / WORLD_ONE + 1);
		y1 = std::max(y1, corner.y / WORLD_ONE + 1);
	}
	// The cells are merged in as well as the corners, because the cell under the position counts
	// even when the model's box lies away from it.
	for (const world_point2d &cell : footprint.cells)
	{
		x0 = std::min(x0, cell.x);
		y0 = std::min(y0, cell.y);
		x1 = std::max(x1, cell.x + 1);
		y1 = std::max(y1, cell.y + 1);
	}
	// The clamp comes last because the extra column or row can pass the map's edge, and a corner
	// can lie outside it.
	mesh_refresh_lod(std::max(0, x0), std::max(0, y0), std::min<int32_t>(mesh_width() - 1, x1), std::min<int32_t>(mesh_height() - 1, y1));
}

// Ghosts ----------------------------------------------------------------------------------

static const char *kind_name(int16_t marker_type)
{
	return marker_type == _marker_model_animation ? "model animation" : "model";
}

// The reasons are tried from the general to the particular: an empty palette, no choice made, then
// a missing definition. An empty string is the success value that the callers test for.
std::string model_ghost_unavailable_reason(int16_t marker_type, int16_t position)
{
	char text[256];
	if (marker_palette_count_of_type(marker_type) == 0)
	{
		snprintf(text, sizeof(text), "This map's marker palette has no %s to place: add one with a double click on the tool's button.",
			kind_name(marker_type));
		return text;
	}
	// The list position counts from 1 and the palette from 0, so position 3 reads entry 2; zero or
	// less means that nothing is chosen.
	const marker_palette_entry *entry = position > 0 ? marker_palette_entry_at(marker_type, static_cast<int16_t>(position - 1)) : nullptr;
	if (!entry)
	{
		snprintf(text, sizeof(text), "Choose a %s in the tool options bar first.", kind_name(marker_type));
		return text;
	}
	if (entry->definition_index == NONE)
	{
		snprintf(text, sizeof(text), "The %s definition of this palette entry is missing, so it cannot be placed.", kind_name(marker_type));
		return text;
	}
	return "";
}

// Returns true also for a spot where the model does not fit: has_position is set and valid is
// false, which lets model_ghost_place tell a bad place from no place at all.
bool model_ghost_update(int16_t marker_type, int16_t position, const world_point2d *point)
{
	model_ghost &ghost = ghost_of(marker_type);
	if (!model_ghost_unavailable_reason(marker_type, position).empty())
	{
		ghost.has_position = ghost.valid = false;
		return false;
	}
	const marker_palette_entry *entry = marker_palette_entry_at(marker_type, static_cast<int16_t>(position - 1));
	world_point2d at = *point;
	if (model_tool_constrained(marker_type))
	{
		// Drops the part of the coordinate within the cell, so the model goes to the cell's corner
		// and not to its centre: 2.75 cells becomes 2.
		at.x -= at.x % WORLD_ONE;
		at.y -= at.y % WORLD_ONE;
	}
	// The footprint must be filled before the two steps below, since the fit test and the height
	// both read its cells.
	model_footprint_at(marker_type, entry->definition_index, &at, ghost.facing, &ghost.footprint);
	ghost.has_position = true;
	ghost.valid = model_footprint_free(&ghost.footprint, NONE);
	ghost.position = {at.x, at.y, standing_height(marker_type, &at, &ghost.footprint)};
	return true;
}

void model_ghost_turn(int16_t marker_type, bool left)
{
	model_ghost &ghost = ghost_of(marker_type);
	int32_t step = model_tool_constrained(marker_type) ? MODEL_GHOST_QUARTER_TURN : MODEL_GHOST_STEP;
	// The sum is cast back to an angle so that turning past a full turn wraps round. Left adds and
	// right subtracts; sixteen small steps or four quarter turns come back to the same facing.
	ghost.facing = static_cast<angle>(ghost.facing + (left ? step : -step));
	// Validity follows at the next hover.
}

int16_t model_ghost_place(int16_t marker_type, int16_t position)
{
	// The palette is checked again at the press, since the list position comes from the caller and
	// the ghost does not record which entry it was built for.
	std::string reason = model_ghost_unavailable_reason(marker_type, position);
	if (!reason.empty())
	{
		console_print_line("%s", reason.c_str());
		return NONE;
	}
	const model_ghost &ghost = ghost_of(marker_type);
	if (!ghost.has_position)
	{
		console_print_line("Point at the ground where the %s should stand.", kind_name(marker_type));
		return NONE;
	}
	if (!ghost.valid)
	{
		// model_footprint_free fails for two reasons only, the map's bounds or a shared cell, so
		// inside_map is enough to name the right one.
		console_print_line("The %s does not fit here: it would stand %s.", kind_name(marker_type),
			ghost.footprint.inside_map ? "on another model" : "outside the map");
		return NONE;
	}
	int16_t object_index = object_place_marker(marker_type, position, &ghost.position, ghost.facing, false, false);
	if (object_index == NONE) return NONE;
	// Done only once the object exists, so a failed placement leaves the level of detail alone.
	refresh_lod_under(ghost.footprint);
	return object_index;
}

// The selected model -------------------------------------------------------------------------

static marker_data *selected_marker(world_object **object_out)
{
	int16_t object_index = model_selected_object();
	world_object *object = world_object_get(object_index);
	if (!object) return nullptr;
	*object_out = object;
	// The object may have been handed out even when this finds no marker, so callers must test the
	// returned marker and not the object.
	return marker_find_by_object(marker_type_of(object), object_index);
}

// Puts the model's marker and object at a place and facing (its footprint
// there given), refreshing the level of detail where it stood and stands.
static void put_model(marker_data *marker, const world_point3d &location, angle facing, const model_footprint &footprint)
{
	if (const world_object *object = world_object_get(marker->object_index))
	{
		// The old footprint comes from the object's present position and facing, so it must be
		// worked out before marker_update_object brings the object to the new place.
		model_footprint old;
		object_footprint(object, &old);
		refresh_lod_under(old);
	}
	marker->location = location;
	marker->facing = facing;
	marker_update_object(marker);
	refresh_lod_under(footprint);
	drevlund_set_modified(true);
}

bool model_move_selected(const world_point2d *point)
{
	world_object *object = nullptr;
	marker_data *marker = selected_marker(&object);
	if (!marker) return false;
	int16_t type = marker_type_of(object);
	world_point2d at = *point;
	if (model_tool_constrained(type))
	{
		at.x -= at.x % WORLD_ONE;
		at.y -= at.y % WORLD_ONE;
	}
	// Staying in place counts as success but returns before put_model, so the map is not marked
	// modified and a typed height is kept.
	if (at.x == object->position.x && at.y == object->position.y) return true;
	model_footprint footprint;
	model_footprint_at(type, object->definition_index, &at, object->facing, &footprint);
	// The model's own cells are ignored; otherwise a move shorter than its footprint would collide
	// with the place it is leaving.
	if (!model_footprint_free(&footprint, model_selected_object())) return false; // it stays where it fits
	// The height is taken from the terrain at the new place, so a height typed through
	// model_set_selected_location lasts only until the next move or turn.
	put_model(marker, {at.x, at.y, standing_height(type, &at, &footprint)}, object->facing, footprint);
	return true;
}

bool model_turn_selected(const world_point2d *point)
{
	world_object *object = nullptr;
	marker_data *marker = selected_marker(&object);
	if (!marker) return false;
	double dx = double(object->position.x) - point->x, dy = double(object->position.y) - point->y;
	// With the cursor exactly on the model there is no direction to face.
	if (dx == 0 && dy == 0) return false;
	int16_t type = marker_type_of(object);
	// From the cursor to the model, and half a turn: it faces the cursor.
	angle facing = static_cast<angle>(angle_toward(dx, dy) + 0x8000);
	// Adding half a quarter turn before the division rounds to the nearest quarter: 0x5000 becomes
	// 0x7000 and then 0x4000, while 0x6000 becomes 0x8000 and stays there.
	if (model_tool_constrained(type)) facing = static_cast<angle>(((facing + MODEL_GHOST_QUARTER_TURN / 2) / MODEL_GHOST_QUARTER_TURN) * MODEL_GHOST_QUARTER_TURN);
	if (facing == object->facing) return true;
	world_point2d at = {object->position.x, object->position.y};
	model_footprint footprint;
	// A turn needs the fit test as well, because a long box covers other cells at another facing
	// even though its position stays the same.
	model_footprint_at(type, object->definition_index, &at, facing, &footprint);
	if (!model_footprint_free(&footprint, model_selected_object())) return false;
	put_model(marker, {at.x, at.y, standing_height(type, &at, &footprint)}, facing, footprint);
	return true;
}

bool model_selected_location(world_point3d *location)
{
	world_object *object = nullptr;
	marker_data *marker = selected_marker(&object);
	if (!marker) return false;
	*location = marker->location;
	return true;
}

static void refuse_location(const char *text)
{
	message_box(_message_box_owner_screen_window, INVALID_VALUE_CAPTION, text, _message_box_icon_error, _message_box_buttons_ok);
}

// Unlike a move with the cursor, this takes the height as given and does not snap to the grid, so
// a model can be set above or below the ground.
bool model_set_selected_location(const world_point3d *location)
{
	world_object *object = nullptr;
	marker_data *marker = selected_marker(&object);
	if (!marker) return false;
	world_point2d at = {location->x, location->y};
	model_footprint footprint;
	model_footprint_at(marker_type_of(object), object->definition_index, &at, object->facing, &footprint);
	if (!footprint.inside_map || !model_footprint_free(&footprint, model_selected_object()))
	{
		char text[256];
		snprintf(text, sizeof(text), "The %s cannot stand at %.2f, %.2f: it would stand %s. Nothing was changed.", kind_name(marker_type_of(object)),
			location->x / double(WORLD_ONE), location->y / double(WORLD_ONE), footprint.inside_map ? "on another model" : "outside the map");
		refuse_location(text);
		return false;
	}
	put_model(marker, *location, object->facing, footprint);
	// The selection is dropped only after the move, since the lookup and the fit test above depend
	// on it; a refused location leaves it in place.
	model_selection_clear();
	return true;
}

void model_location_command(void)
{
	world_point3d location;
	if (!model_selected_location(&location))
	{
		console_print_line("Select a model first.");
		return;
	}
	number_dialog_request request = {};
	request.resource = MODEL_LOCATION_DIALOG;
	request.caption = "Установить локацию модели";
	request.prompt = MODEL_LOCATION_PROMPT;
	request.field_count = 3;
	request.fields[0] = {"X", location.x / double(WORLD_ONE), false};
	request.fields[1] = {"Y", location.y / double(WORLD_ONE), false};
	request.fields[2] = {"Z", location.z / double(WORLD_ONE), false};
	request.numbers_only = true;
	if (!number_dialog_ask(&request)) return;

	// Each axis has its own range: the map's width, its height, the heights
	// a height can be typed in.
	const struct
	{
		const char *name;
		// Both limits are inclusive and in mesh units. The upper one for X and Y is the last world
		// unit inside the map, so converting it back cannot round up onto the exclusive far edge.
		double minimum, maximum;
	} ranges[3] = {
		{"X", 0, (double(mesh_width()) * double(WORLD_ONE) - 1) / double(WORLD_ONE)},
		{"Y", 0, (double(mesh_height()) * double(WORLD_ONE) - 1) / double(WORLD_ONE)},
		{"Z", -double(MAXIMUM_TYPED_HEIGHT), double(MAXIMUM_TYPED_HEIGHT)},
	};
	world_distance values[3];
	for (int axis = 0; axis < 3; axis++)
	{
		double value = request.fields[axis].value;
		// Written as a negated test so that a value that is not a number, for which both
		// comparisons are false, is refused too.
		if (!(value >= ranges[axis].minimum && value <= ranges[axis].maximum))
		{
			char text[256];
			snprintf(text, sizeof(text), "%s must lie between %.2f and %.2f; %.2f does not. Nothing was changed.", ranges[axis].name,
				ranges[axis].minimum, ranges[axis].maximum, value);
			refuse_location(text);
			return;
		}
		// The values are collected first and applied together after the loop, so a bad Z cannot
		// leave the model with a new X and Y.
		values[axis] = static_cast<world_distance>(std::lround(value * double(WORLD_ONE)));
	}
	world_point3d typed = {values[0], values[1], values[2]};
	// The result is not needed here: on a refusal the function has already shown its own message.
	model_set_selected_location(&typed);
}

void model_popup_open(int, int)
{
	world_object *object = nullptr;
	if (!selected_marker(&object))
	{
		console_print_line("Select a model first.");
		return;
	}
	console_print_line("This %s has one permutation only: there is no other to choose.", kind_name(marker_type_of(object)));
}
