// drevlund_selection_commands.cpp: the selection commands of the menu.

#include "drevlund_selection_commands.h"

#include "drevlund_connectors.h"
#include "drevlund_documents.h"
#include "drevlund_mesh_selection.h"
#include "drevlund_object_selection.h"
#include "map_action_parser.h"
#include "map_actions_export.h"
#include "map_actions_window.h"
#include "number_dialogs.h"
#include "text_dialogs.h"

#include "console/console.h"
#include "cseries/windows_dialogs.h"
#include "map_actions/map_actions.h"
#include "mesh.h"
#include "observer.h"
#include "world/objects.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// Runs menu commands on the selected vertices and objects, and turns a selection or the camera's
// place into map actions. Preconditions are checked before a dialog opens, and the map is changed
// only after the answer is in. Heights are shown in units of WORLD_ONE and stored as integers. The
// map action commands make an action first and its parameters after, delete what they made when a
// step fails, and tell the map actions window once everything is in place.
static double remembered_height(bool media)
{
	int32_t column, row;
	if (!mesh_selection_remembered(&column, &row)) return 0;
	const mesh_cell *cell = mesh_get_cell(column, row);
	if (!cell) return 0;
	return (media ? cell->media_height : cell->height) / double(WORLD_ONE);
}

// Asks for one number in a range; false on Cancel.
static bool ask(int16_t resource, const char *caption, const char *prompt, double start, double minimum, double maximum, double *value)
{
	number_dialog_request request = {};
	request.resource = resource;
	request.caption = caption;
	request.prompt = prompt;
	request.field_count = 1;
	request.fields[0] = {prompt, start, false};
	request.range_checked = true;
	request.minimum = minimum;
	request.maximum = maximum;
	request.numbers_only = true;
	if (!number_dialog_ask(&request)) return false;
	// The dialog keeps itself open until the value fits; checked again here.
	if (!number_dialog_in_range(&request, request.fields[0].value)) return false;
	*value = request.fields[0].value;
	return true;
}

// Turns the typed number into a stored height by scaling with WORLD_ONE and rounding to the
// nearest integer, so that a fraction is not simply cut off. On Cancel the caller's height stays
// unset.
static bool ask_height(const char *caption, const char *prompt, double start, int32_t *height)
{
	double value = start;
	if (!ask(VALUE_DIALOG, caption, prompt, start, -double(MAXIMUM_TYPED_HEIGHT), double(MAXIMUM_TYPED_HEIGHT), &value)) return false;
	*height = static_cast<int32_t>(std::lround(value * double(WORLD_ONE)));
	return true;
}

static bool need_vertices(void)
{
	if (mesh_selection_any()) return true;
	console_print_line("Select vertices first.");
	return false;
}

static bool need_objects(void)
{
	if (objects_selected()) return true;
	console_print_line("Select objects first.");
	return false;
}

void selection_set_height(void)
{
	int32_t height;
	// The tests run left to right: no dialog without selected vertices, no change after a Cancel,
	// and no modified mark unless the setter reports success.
	if (need_vertices() && ask_height("Установить высоту", SET_HEIGHT_PROMPT, remembered_height(false), &height) && mesh_selection_set_height(height))
	{
		drevlund_set_modified(true);
	}
}

void selection_set_height_to_zero(void)
{
	if (need_vertices() && mesh_selection_set_height(0)) drevlund_set_modified(true);
}

void selection_set_media_height(void)
{
	int32_t height;
	if (need_vertices() && ask_height("Установить высоту медиа", SET_MEDIA_HEIGHT_PROMPT, remembered_height(true), &height) &&
		mesh_selection_set_media_height(height))
	{
		drevlund_set_modified(true);
	}
}

void selection_edit_jitter(void)
{
	double value = 0;
	// The amount is the editor's own setting, not the map's: nothing is modified.
	if (ask(JITTER_DIALOG, "Дрожание", JITTER_PROMPT, mesh_selection_jitter_amount() / double(WORLD_ONE), 0, MAXIMUM_JITTER_MESH_UNITS, &value))
	{
		mesh_selection_set_jitter_amount(static_cast<int32_t>(std::lround(value * double(WORLD_ONE))));
	}
}

void selection_jitter(void)
{
	// Uses the amount that selection_edit_jitter stored, without asking again.
	if (need_vertices() && mesh_selection_jitter(mesh_selection_jitter_amount())) drevlund_set_modified(true);
}

void selection_rotate(void)
{
	double degrees = 0;
	if (need_objects() && ask(VALUE_DIALOG, "Повернуть выбранное", ROTATE_PROMPT, DEFAULT_ROTATION_DEGREES, -double(MAXIMUM_ROTATION_DEGREES),
			 double(MAXIMUM_ROTATION_DEGREES), &degrees))
	{
		object_selection_rotate(degrees);
	}
}

void selection_duplicate(void)
{
	if (need_objects()) object_selection_duplicate();
}

void selection_remove_connectors(void)
{
	if (!need_objects()) return;
	int32_t changed = 0;
	// Passing NONE starts the walk at the first object, and NONE coming back ends it.
	for (int16_t index = world_object_next(NONE); index != NONE; index = world_object_next(index))
	{
		// Counts objects, not connectors: a post taken out of several connectors adds one.
		if (object_is_selected(index) && drevlund_connectors_remove_object(index)) changed++;
	}
	// With nothing taken out, the document is not marked modified.
	if (changed == 0)
	{
		console_print_line("None of the selected objects is a post of a connector.");
		return;
	}
	drevlund_set_modified(true);
	console_print_line("Removed %d selected post%s from the connectors.", static_cast<int>(changed), changed == 1 ? "" : "s");
}

// Map actions from the selection --------------------------------------------------------------

static void refuse(const std::string &text)
{
	message_box(_message_box_owner_screen_window, "Warning", text.c_str(), _message_box_icon_warning, _message_box_buttons_ok);
}

static bool ask_name(const char *caption, std::string *name)
{
	text_dialog_request request = {NAME_DIALOG, caption, NEW_NAME_PROMPT, ""};
	if (!text_dialog_ask(&request)) return false;
	// The name is checked before an action exists, so a refusal has nothing to take back.
	std::string problem = map_action_name_problem(request.text);
	if (!problem.empty())
	{
		refuse(problem + " Nothing was added.");
		return false;
	}
	*name = request.text;
	return true;
}

// A new action with a name and a type ("" for none); NONE after a box.
static int16_t new_action(const std::string &name, const char *type)
{
	int16_t action = map_action_new(NONE);
	if (action == NONE)
	{
		refuse("The map has no room for another map action. Nothing was added.");
		return NONE;
	}
	// An empty type skips the type step and leaves the action as map_action_new made it. If either
	// step fails, the half-made action is deleted before the box appears.
	if (!map_action_set_name(action, name.c_str()) || (type[0] && !map_action_set_type_text(action, type)))
	{
		map_action_delete(action);
		refuse("The map action could not be named \"" + name + "\". Nothing was added.");
		return NONE;
	}
	return action;
}

static bool add_parameter(int16_t action, const char *field, int16_t type, int16_t count, const void *elements)
{
	// The field name becomes a four-character code, and NONE from the call means the parameter
	// could not be stored.
	return map_action_find_or_add_parameter(action, text_to_four_character_code(field), type, count, elements) != NONE;
}

// A parameter of one value given as its text (as the value dialog reads it).
static bool add_parameter_text(int16_t action, const char *field, int16_t type, const char *text)
{
	uint8_t element[16] = {};
	// Text that does not parse stops here, so no parameter is added from the zeroed buffer.
	return map_action_parse_value(type, text, element) && add_parameter(action, field, type, 1, element);
}

// Takes back the actions made so far when a later step fails.
static void undo_actions(std::vector<int16_t> actions)
{
	// Deletes in reverse order of making: for {container, squad} the squad goes first, then the
	// container its link parameter names.
	for (auto action = actions.rbegin(); action != actions.rend(); ++action) map_action_delete(*action);
	refuse("The map actions' parameters have no room for this. Nothing was added.");
}

static std::vector<int16_t> selected_unit_identifiers(void)
{
	std::vector<int16_t> units;
	for (int16_t index = world_object_next(NONE); index != NONE; index = world_object_next(index))
	{
		const world_object *object = world_object_get(index);
		// A unit without a marker identifier is left out, because the parameter refers to units by
		// identifier and not by object index.
		if (object_is_selected(index) && object->kind == _object_kind_unit && object->marker_identifier != NONE)
		{
			units.push_back(object->marker_identifier);
		}
	}
	return units;
}

// The data container of the selected units; NONE when it was not made.
static int16_t make_data_container(const char *caption, std::string *name)
{
	// The units are gathered before the name is asked, so a selection without units is refused
	// with no name dialog.
	if (!need_objects()) return NONE;
	std::vector<int16_t> units = selected_unit_identifiers();
	if (units.empty())
	{
		refuse("None of the selected objects is a unit. Nothing was added.");
		return NONE;
	}
	if (!ask_name(caption, name)) return NONE;
	int16_t action = new_action(*name, "");
	if (action == NONE) return NONE;
	if (!add_parameter(action, "subj", _parameter_monster_identifier, static_cast<int16_t>(units.size()), units.data()))
	{
		undo_actions({action});
		return NONE;
	}
	return action;
}

void selection_create_data_container(void)
{
	std::string name;
	if (make_data_container("Создать Data Container", &name) == NONE) return;
	map_actions_changed();
	console_print_line("Made the data container '%s'.", name.c_str());
}

void selection_create_squad(void)
{
	std::string name;
	int16_t container = make_data_container("Создать Отряд", &name);
	if (container == NONE) return;
	// A container named "Alpha" gets a squad named "Alpha squad".
	std::string squad_name = name + SQUAD_NAME_SUFFIX;
	int16_t squad = new_action(squad_name, "squa");
	// new_action has already shown its box, so the container is deleted directly; undo_actions
	// would show a second one.
	if (squad == NONE)
	{
		map_action_delete(container);
		return;
	}
	world_point2d center = {};
	object_selection_center(&center);
	// The link holds the container's identifier, not the index that the functions here pass
	// around.
	int16_t link = get_map_action(container)->identifier;
	// The parameters are added one after another and the first failure ends the chain;
	// undo_actions then deletes both actions with whatever parameters they got.
	if (!add_parameter(squad, "link", _parameter_action_identifier, 1, &link) || !add_parameter_text(squad, "faci", _parameter_angle, "0") ||
		!add_parameter(squad, "cent", _parameter_world_point2d, 1, &center) || !add_parameter_text(squad, "form", _parameter_integer, "2"))
	{
		undo_actions({container, squad});
		return;
	}
	map_actions_changed();
	console_print_line("Made the squad '%s'.", squad_name.c_str());
}

void selection_create_observer_movement(void)
{
	const observer_data *observer = observer_get();
	if (!observer)
	{
		console_print_line("There is no camera to take the movement from.");
		return;
	}
	// Position and facing are taken before the name dialog opens, so they are those of the moment
	// the command was chosen.
	world_point2d destination = {observer->position.x, observer->position.y};
	char facing[32];
	// The facing counts 65536 steps to a full turn, so 16384 is written as "90.00". It becomes
	// text because add_parameter_text parses the value as an angle.
	snprintf(facing, sizeof(facing), "%3.2f", observer->facing * 360.0 / 65536.0);
	std::string name;
	if (!ask_name("Создать передвижение наблюдателя", &name)) return;
	int16_t action = new_action(name, "obmo");
	if (action == NONE) return;
	if (!add_parameter_text(action, "mode", _parameter_integer, "1") ||
		!add_parameter(action, "dest", _parameter_world_point2d, 1, &destination) || !add_parameter_text(action, "faci", _parameter_angle, facing))
	{
		undo_actions({action});
		return;
	}
	map_actions_changed();
	console_print_line("Made the observer movement '%s'.", name.c_str());
}
