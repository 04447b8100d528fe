// drevlund_object_selection.cpp: the object selection and its commands.

#include "drevlund_object_selection.h"

#include "drevlund_documents.h"

#include "console/console.h"
#include "cseries/cseries.h"
#include "cseries/windows_dialogs.h"
#include "error_manager.h"
#include "markers.h"
#include "mesh.h"
#include "world/objects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

// Keeps track of which world objects are selected, which one is highlighted and which model is
// picked, and runs the commands on them. Selection is a flag bit in each object, so commands
// gather the flagged indices into a list and then work through it, while the highlight and the
// model are remembered here as an index paired with an identifier. Moving, turning or deleting an
// object carries over to the marker found for it, and the map is then marked modified. Duplicating
// goes through object_place_marker, which adds the marker first and makes its object from it.
struct object_selection_globals
{
	int16_t highlighted; // NONE: none
	// A slot can be reused, so object_set_highlight compares this before it takes the mark off
	// whatever object is now in the slot.
	uint16_t highlighted_identifier;
	// The state of random_facing. Changing maps leaves it alone, so the sequence runs on from one
	// map to the next.
	uint32_t random_seed;
	int16_t model;       // NONE: none
	uint16_t model_identifier;
};

static object_selection_globals object_selection = {NONE, 0, 1, NONE, 0};

void object_selection_new_map(void)
{
	object_selection.highlighted = NONE;
	object_selection.model = NONE;
}

void object_selection_dispose_map(void)
{
	object_selection.highlighted = NONE;
	object_selection.model = NONE;
}

// atan2 covers minus half a turn to half a turn, and the mask wraps the negative part up. Straight
// along -y is -0.25 turns, or -16384, which becomes 0xC000. The length of (dx, dy) does not
// matter.
angle angle_toward(double dx, double dy)
{
	if (dx == 0 && dy == 0) return 0;
	double turns = std::atan2(dy, dx) / (2.0 * M_PI);
	return static_cast<angle>(static_cast<int32_t>(std::lround(turns * double(NUMBER_OF_ANGLES))) & 0xFFFF);
}

void object_select(int16_t object_index)
{
	if (world_object *object = world_object_get(object_index)) object->editor_flags |= _object_selected_flag;
}

void object_deselect(int16_t object_index)
{
	if (world_object *object = world_object_get(object_index)) object->editor_flags &= ~static_cast<uint32_t>(_object_selected_flag);
}

bool object_is_selected(int16_t object_index)
{
	const world_object *object = world_object_get(object_index);
	return object && (object->editor_flags & _object_selected_flag);
}

void object_selection_clear(void)
{
	for (int16_t index = world_object_next(NONE); index != NONE; index = world_object_next(index)) object_deselect(index);
}

// The selected objects in index order.
static std::vector<int16_t> selected_objects(void)
{
	// Callers get their own list of indices, so they can delete, add or deselect objects while
	// they loop over it.
	std::vector<int16_t> objects;
	for (int16_t index = world_object_next(NONE); index != NONE; index = world_object_next(index))
	{
		if (object_is_selected(index)) objects.push_back(index);
	}
	return objects;
}

int32_t object_selection_count(void)
{
	return static_cast<int32_t>(selected_objects().size());
}

bool objects_selected(void)
{
	// Stops at the first selected object and builds no list, which makes it cheaper than testing
	// the count.
	for (int16_t index = world_object_next(NONE); index != NONE; index = world_object_next(index))
	{
		if (object_is_selected(index)) return true;
	}
	return false;
}

bool object_selection_center(world_point2d *center)
{
	std::vector<int16_t> objects = selected_objects();
	if (objects.empty()) return false;
	// The sums are 64-bit so that many large coordinates cannot overflow them. The division drops
	// the fraction toward zero: x values of 100 and 201 give 150.
	int64_t x = 0, y = 0;
	for (int16_t index : objects)
	{
		const world_object *object = world_object_get(index);
		x += object->position.x;
		y += object->position.y;
	}
	int64_t count = static_cast<int64_t>(objects.size());
	*center = {static_cast<world_distance>(x / count), static_cast<world_distance>(y / count)};
	return true;
}

// Takes the first marker that names this object. NONE is turned away before the iterator is
// stepped, so it finds no marker. Callers change the marker through the returned pointer.
static marker_data *object_marker(int16_t object_index)
{
	marker_iterator iterator;
	marker_iterator_new(&iterator, NONE, NONE, object_index);
	return object_index == NONE ? nullptr : marker_iterator_next(&iterator);
}

int16_t object_marker_type(int16_t object_index)
{
	const marker_data *marker = object_marker(object_index);
	return marker ? marker->type : static_cast<int16_t>(NONE);
}

int16_t object_palette_position(int16_t object_index)
{
	const marker_data *marker = object_marker(object_index);
	// The + 1 leaves 0 free to mean no marker, so palette index 0 is reported as 1.
	// object_place_marker takes the same 1-based number.
	return marker ? static_cast<int16_t>(marker->palette_index + 1) : static_cast<int16_t>(0);
}

// The highest x is one world unit short of width - 1 cells: a mesh 64 wide ends at 63 * WORLD_ONE
// - 1. The 64-bit argument lets callers add offsets before the range is cut. std::clamp needs an
// upper bound of at least 0, so the mesh must be at least 2 wide.
static world_distance clamp_x(int64_t x)
{
	return static_cast<world_distance>(std::clamp<int64_t>(x, 0, static_cast<int64_t>(mesh_width()) * WORLD_ONE - (WORLD_ONE + 1)));
}

static world_distance clamp_y(int64_t y)
{
	return static_cast<world_distance>(std::clamp<int64_t>(y, 0, static_cast<int64_t>(mesh_height()) * WORLD_ONE - (WORLD_ONE + 1)));
}

// The height an object stands at on (x, y): the media surface where the
// cell has media, else the ground.
static world_distance standing_height(world_distance x, world_distance y)
{
	return mesh_height_at(x, y, _mesh_height_surface);
}

// Puts an object and its marker at position.
static void set_object_position(int16_t object_index, const world_point3d &position)
{
	world_object *object = world_object_get(object_index);
	if (!object) return;
	// The object and its marker are written together; changing only one would leave the two at
	// different places.
	object->position = position;
	if (marker_data *marker = object_marker(object_index)) marker->location = position;
}

void object_selection_move_to(const world_point3d *point, bool snap)
{
	world_point2d center;
	// The centre is taken once, before anything moves. Measured inside the loop, it would shift
	// with each object already moved.
	if (!object_selection_center(&center)) return;
	for (int16_t index : selected_objects())
	{
		const world_object *object = world_object_get(index);
		world_point3d position;
		// Objects at x 1000 and 3000 have their centre at 2000, so a move to 5000 puts them at
		// 4000 and 6000. Each object is clamped by itself, so the offsets shrink when the group is
		// pushed against the map edge.
		position.x = clamp_x(static_cast<int64_t>(point->x) + (object->position.x - center.x));
		position.y = clamp_y(static_cast<int64_t>(point->y) + (object->position.y - center.y));
		// The height is read at the clamped x and y, the spot the object really gets.
		position.z = snap ? standing_height(position.x, position.y) : point->z;
		set_object_position(index, position);
	}
	drevlund_set_modified(true);
}

void object_selection_face(angle facing)
{
	for (int16_t index : selected_objects())
	{
		// The list holds only indices whose object was just found, and this loop deletes none, so
		// the lookup is used without a null test.
		world_object_get(index)->facing = facing;
		if (marker_data *marker = object_marker(index)) marker->facing = facing;
	}
	drevlund_set_modified(true);
}

void object_selection_rotate(double degrees)
{
	world_point2d center;
	if (!object_selection_center(&center)) return;
	// 5 degrees gives 910 angle steps; -5 gives -910, which the mask wraps to 64626.
	angle turn = static_cast<angle>(static_cast<int32_t>(std::lround(degrees * double(NUMBER_OF_ANGLES) / 360.0)) & 0xFFFF);
	double radians = degrees * M_PI / 180.0;
	for (int16_t index : selected_objects())
	{
		world_object *object = world_object_get(index);
		double dx = object->position.x - center.x, dy = object->position.y - center.y;
		double distance = std::hypot(dx, dy);
		// The direction is lowered just as the facing is below, so places and facings turn the
		// same way. At 90 degrees an object 100 units along +x from the centre ends 100 units
		// along -y.
		double direction = std::atan2(dy, dx) - radians;
		world_point3d position;
		position.x = clamp_x(center.x + std::lround(distance * std::cos(direction)));
		position.y = clamp_y(center.y + std::lround(distance * std::sin(direction)));
		// A turned object is put on the surface at its new place; any height it had above it is
		// not kept.
		position.z = standing_height(position.x, position.y);
		set_object_position(index, position);
		angle facing = static_cast<angle>(object->facing - turn);
		object->facing = facing;
		if (marker_data *marker = object_marker(index)) marker->facing = facing;
	}
	drevlund_set_modified(true);
}

// Removes one object with the marker that placed it.
static void delete_object(int16_t object_index)
{
	// Forgotten before the object goes, so the highlight cannot name a slot that another object
	// takes later.
	if (object_selection.highlighted == object_index) object_selection.highlighted = NONE;
	if (marker_data *marker = object_marker(object_index))
	{
		marker_remove_object(marker);
		marker_delete(marker);
	}
	// Removing the marker's object may already have emptied the slot, so it is looked up again.
	// This line also deletes objects that have no marker.
	if (world_object_get(object_index)) world_object_delete(object_index);
}

int32_t object_selection_delete(void)
{
	std::vector<int16_t> objects = selected_objects();
	for (int16_t index : objects) delete_object(index);
	if (!objects.empty()) drevlund_set_modified(true);
	return static_cast<int32_t>(objects.size());
}

static angle random_facing(void)
{
	// A linear congruential step, modulo 2 to the 32nd. The upper half is used because the low
	// bits of such a generator repeat in short cycles. From seed 1 the state becomes 1103527590,
	// which gives 16838, about 92 degrees.
	object_selection.random_seed = object_selection.random_seed * 1103515245u + 12345u;
	return static_cast<angle>(object_selection.random_seed >> 16);
}

int32_t object_selection_duplicate(void)
{
	std::vector<int16_t> copies;
	for (int16_t index : selected_objects())
	{
		const marker_data *marker = object_marker(index);
		const world_object *object = world_object_get(index);
		// Without a marker there is no type or palette entry to copy; such an object is skipped
		// and stays selected.
		if (!marker || !object) continue;
		world_point3d point = {clamp_x(static_cast<int64_t>(object->position.x) + DUPLICATE_OFFSET),
			clamp_y(static_cast<int64_t>(object->position.y) + DUPLICATE_OFFSET), 0};
		int16_t copy = object_place_marker(marker->type, static_cast<int16_t>(marker->palette_index + 1), &point, 0, true, true);
		// The original leaves the selection even when its copy fails. After the break below, the
		// originals not yet reached stay selected.
		object_deselect(index);
		if (copy == NONE) break; // the user has been told; no box for each of the rest
		copies.push_back(copy);
	}
	for (int16_t copy : copies) object_select(copy);
	return static_cast<int32_t>(copies.size());
}

int16_t object_place_marker(int16_t type, int16_t position, const world_point3d *point, angle facing, bool random, bool use_ground)
{
	// The position is tested first, so a position of 0 does not ask the palette for entry -1.
	if (position < 1 || !marker_palette_entry_at(type, static_cast<int16_t>(position - 1))) return NONE;

	marker_data record = {};
	record.type = type;
	record.palette_index = static_cast<int16_t>(position - 1);
	record.location.x = clamp_x(point->x);
	record.location.y = clamp_y(point->y);
	record.location.z = use_ground ? mesh_height_at(record.location.x, record.location.y, _mesh_height_ground) : point->z;
	record.facing = random ? random_facing() : facing;
	record.tilt = type == _marker_model_animation ? MARKER_TOOL_MODEL_ANIMATION_TILT : 0;
	record.object_index = record.object_identifier = NONE;

	marker_data *marker = marker_add(&record);
	if (!marker)
	{
		// The map and its edits stay; the user learns why nothing appeared.
		char reason[512];
		// The message is copied out before the error is consumed, because the box text is built
		// afterwards.
		snprintf(reason, sizeof(reason), "%s", error_pending_message());
		error_consume();
		const char *name = drevlund_map_name();
		char text[1024];
		snprintf(text, sizeof(text), COULD_NOT_ADD_MARKER_FORMAT "\n\n%s", name ? name : "", reason);
		log_line(__FILE__, __LINE__, "%s", text);
		message_box(_message_box_owner_screen_window, "Warning", text, _message_box_icon_warning, _message_box_buttons_ok);
		return NONE;
	}
	// Set as soon as the marker is in, so it stays set even if the object then fails and the
	// marker is deleted again.
	drevlund_set_modified(true);
	int16_t identifier = marker->identifier;
	int16_t object_index = marker_place(marker);
	if (object_index == NONE)
	{
		// Placing may have dropped the marker; look it up again. A marker
		// left without its object would stand invisible on the map: it goes.
		if (marker_data *kept = marker_find_by_identifier(type, identifier))
		{
			marker_delete(kept);
			console_print_line("The %s could not be placed: its object could not be made.", marker_type_name(type));
		}
	}
	return object_index;
}

void object_set_highlight(int16_t object_index)
{
	if (world_object *previous = world_object_get(object_selection.highlighted))
	{
		if (previous->identifier == object_selection.highlighted_identifier) previous->editor_flags &= ~static_cast<uint32_t>(_object_highlighted_flag);
	}
	object_selection.highlighted = NONE;
	world_object *object = world_object_get(object_index);
	// A selected object takes no highlight, and highlighted then stays NONE.
	if (!object || (object->editor_flags & _object_selected_flag)) return;
	object->editor_flags |= static_cast<uint32_t>(_object_highlighted_flag);
	object_selection.highlighted = object_index;
	object_selection.highlighted_identifier = object->identifier;
}

static bool is_model_kind(const world_object *object)
{
	return object && (object->kind == _object_kind_model || object->kind == _object_kind_model_animation);
}

void model_select(int16_t object_index)
{
	const world_object *object = world_object_get(object_index);
	// Picking anything but a model or model animation drops the earlier pick.
	if (!is_model_kind(object))
	{
		object_selection.model = NONE;
		return;
	}
	object_selection.model = object_index;
	object_selection.model_identifier = object->identifier;
}

void model_selection_clear(void)
{
	object_selection.model = NONE;
}

int16_t model_selected_object(void)
{
	const world_object *object = world_object_get(object_selection.model);
	// A slot reused by another object is not the selected model.
	if (!is_model_kind(object) || object->identifier != object_selection.model_identifier) return NONE;
	return object_selection.model;
}

bool model_selected(void)
{
	// Asking through model_selected_object applies its identifier test, so a reused slot does not
	// count as the picked model.
	const world_object *object = world_object_get(model_selected_object());
	return object && object->kind == _object_kind_model;
}

bool model_animation_selected(void)
{
	const world_object *object = world_object_get(model_selected_object());
	return object && object->kind == _object_kind_model_animation;
}

bool model_selection_delete(void)
{
	int16_t object_index = model_selected_object();
	if (object_index == NONE) return false;
	delete_object(object_index);
	object_selection.model = NONE;
	drevlund_set_modified(true);
	return true;
}

int16_t object_highlighted(void)
{
	// The remembered index is returned as it stands, without the identifier test that
	// model_selected_object makes.
	return object_selection.highlighted;
}
