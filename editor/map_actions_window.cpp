// map_actions_window.cpp: the map actions window's selection, lists,
// enabling and commands, and the edits of the Map Actions tool.
#include "map_actions_window.h"

#include "map_action_parser.h"
#include "map_action_templates.h"
#include "map_actions_export.h"
#include "drevlund_tools.h"

#include "map_actions/map_action_ui.h"
#include "map_actions/map_actions.h"
#include "markers.h"
#include "mesh.h"
#include "render/pick.h"
#include "world/objects.h"
#include "console/console.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The window's state, shared by the list functions, the commands and the map tool. A parameter
// position means something only while exactly one action is selected, and an element only within
// that parameter. Commands come in through map_actions_window_run, which checks them against
// map_actions_window_enabling; clicks on the map come in through the tool services. Both add and
// remove elements through the same helpers and report a change through changed.
struct window_globals
{
	std::vector<int16_t> actions; // selected, ascending
	// A position, not an identifier, so it can go stale when the map's actions change;
	// map_actions_window_current_parameter and map_actions_window_current_element recheck the
	// positions when they are read.
	int16_t parameter;
	int16_t element;
	const map_actions_window_dialogs *dialogs;
};

window_globals window = {{}, NONE, NONE, nullptr};

// Returns the installed dialogs or, without them, a table that answers each question as cancelled,
// so the commands also run without a user interface. Its edit_marker is null, which is why callers
// test that member first. The order of the lambdas has to match the order of the members.
const map_actions_window_dialogs *dialogs(void)
{
	static const map_actions_window_dialogs cancel_everything = {
		[](map_action_settings *, bool) { return false; },
		[](const std::vector<std::string> &, const std::vector<std::string> &) -> int32_t { return NONE; },
		[](int32_t *, int16_t *) { return false; },
		[](std::string *) { return false; },
		[](const std::vector<std::string> &, int32_t) -> int32_t { return NONE; },
		[](const char *) { return false; },
		[](const char *) {},
		nullptr,
	};
	return window.dialogs ? window.dialogs : &cancel_everything;
}

int16_t one_action(void)
{
	// NONE for an empty selection as well as for several actions; the functions on parameters and
	// elements rely on this to refuse both.
	return window.actions.size() == 1 ? window.actions[0] : static_cast<int16_t>(NONE);
}

bool parameter_header(map_action_parameter_header *header)
{
	int16_t action = one_action();
	// Fails on a stale position too, so success means that the selection names an existing
	// parameter and header is filled.
	return action != NONE && window.parameter != NONE && map_action_get_parameter(action, window.parameter, header);
}

// Whether a template marks the parameter required (the action's, else the
// default one).
bool parameter_required(int16_t action, const map_action_parameter_header &header)
{
	// Looked up by type because that lookup gives no warning; this runs each time the lists or the
	// enabling are refreshed.
	const map_action_template *templat = map_action_template_of_type(get_map_action(action)->type);
	return map_action_parameter_is_required(templat, header.field_name, header.type) ||
		map_action_parameter_is_required(map_action_default_template(), header.field_name, header.type);
}

void changed(void)
{
	map_actions_changed();
}

// Replaces the elements of the current parameter.
bool store_elements(int16_t action, int16_t position, const std::vector<uint8_t> &bytes, int16_t count)
{
	// The count is set before the address is fetched, since resizing may move the elements. bytes
	// has to hold exactly count elements, because its own size decides how much is copied.
	if (!map_action_set_parameter_count(action, position, count)) return false;
	if (count > 0) memcpy(map_action_parameter_elements(action, position), bytes.data(), bytes.size());
	return true;
}

std::vector<uint8_t> element_bytes(int16_t action, int16_t position, const map_action_parameter_header &header)
{
	// Copies the elements out, so that the caller can resize the parameter while still holding the
	// old values.
	const uint8_t *elements = static_cast<const uint8_t *>(map_action_parameter_elements(action, position));
	size_t size = static_cast<size_t>(header.count) * static_cast<size_t>(get_parameter_definition(header.type)->size);
	return elements ? std::vector<uint8_t>(elements, elements + size) : std::vector<uint8_t>();
}

// Edits element by the parameter's editing mode; false on Cancel.
bool edit_element(int16_t action, int16_t position, int16_t element)
{
	map_action_parameter_header header;
	if (!map_action_get_parameter(action, position, &header)) return false;
	int16_t size = get_parameter_definition(header.type)->size;
	switch (map_action_editing_mode(header.type))
	{
	case _edit_by_typed_value:
	{
		std::string text = map_action_element_text(action, position, element, _map_action_text_export);
		if (!dialogs()->edit_value(&text)) return false;
		uint8_t value[16];
		// Parsed into a local buffer first, so text that can't be read leaves the element as it
		// was.
		if (!map_action_parse_value(header.type, text, value)) return false;
		memcpy(static_cast<uint8_t *>(map_action_parameter_elements(action, position)) + element * size, value, static_cast<size_t>(size));
		return true;
	}
	case _edit_by_text:
	{
		// A text is one entry that takes up the whole parameter, so element is ignored here, and
		// an empty parameter starts the dialog with an empty text.
		std::string text = header.count > 0 ? map_action_element_text(action, position, 0, _map_action_text_export) : std::string();
		if (!dialogs()->edit_value(&text)) return false;
		// The edited text becomes the parameter's text.
		std::vector<uint8_t> bytes(text.begin(), text.end());
		// The terminating zero counts as an element: "abc" is stored with a count of 4.
		bytes.push_back(0);
		if (bytes.size() >= MAXIMUM_MAP_ACTION_PARAMETERS_SIZE) return false;
		return store_elements(action, position, bytes, static_cast<int16_t>(bytes.size()));
	}
	case _edit_by_list:
	{
		std::vector<std::string> choices;
		int32_t selected = map_action_choices(action, position, element, &choices);
		int32_t choice = dialogs()->choose(choices, selected);
		// The choice is an index into the list just built, so it goes back with the same action,
		// position and element. Cancel arrives as NONE.
		return choice != NONE && map_action_set_from_choice(action, position, element, choice);
	}
	case _edit_by_object_marker:
	{
		if (!dialogs()->edit_marker) return false;
		int16_t identifier;
		memcpy(&identifier, static_cast<uint8_t *>(map_action_parameter_elements(action, position)) + element * size, sizeof(identifier));
		// The dialog gets the marker's type and identifier, not the element, so the parameter
		// keeps its value; true is returned all the same and the caller reports a change.
		dialogs()->edit_marker(map_action_parameter_marker_type(header.type), identifier);
		return true;
	}
	default:
		// Points, angles and model markers are set with the map tool, not with a dialog.
		return false;
	}
}

// The edit-action dialog until a good name or Cancel; true when stored.
bool edit_action_dialog(int16_t action, bool new_action)
{
	// The dialog works on this copy; the action itself is written only after the name has passed,
	// so Cancel leaves it as it was.
	map_action_settings settings = map_action_get_settings(action);
	if (new_action) settings.deactivation_mode = map_action_default_deactivation_mode(settings.type);
	for (;;)
	{
		if (!dialogs()->edit_action(&settings, new_action)) return false;
		std::string problem = map_action_name_problem(settings.name);
		if (problem.empty()) break;
		// The loop shows the dialog again with the same settings, so the user corrects the name
		// without entering the rest again.
		dialogs()->warn(problem.c_str());
	}
	return map_action_store_settings(action, settings);
}

bool remove_element(int16_t action, int16_t position, int16_t element)
{
	map_action_parameter_header header;
	if (!map_action_get_parameter(action, position, &header)) return false;
	// Removing the one entry of a string means emptying the whole text instead of cutting out a
	// single byte.
	if (header.type == _parameter_string) return map_action_set_parameter_count(action, position, 0);
	int16_t size = get_parameter_definition(header.type)->size;
	std::vector<uint8_t> bytes = element_bytes(action, position, header);
	if (element < 0 || element >= header.count) return false;
	// Erases the byte range of one element: with a size of 4, element 1 covers bytes 4 to 7.
	bytes.erase(bytes.begin() + element * size, bytes.begin() + (element + 1) * size);
	return store_elements(action, position, bytes, static_cast<int16_t>(header.count - 1));
}

// Appends one element and returns its position, NONE when there is no room.
int16_t append_element(int16_t action, int16_t position, const void *value)
{
	map_action_parameter_header header;
	if (!map_action_get_parameter(action, position, &header)) return NONE;
	int16_t size = get_parameter_definition(header.type)->size;
	// header still holds the old count, which is also the new element's position: with 3 elements
	// the value goes to index 3, and 3 is returned. The old elements are not rewritten, so they
	// have to survive the resize.
	if (!map_action_set_parameter_count(action, position, static_cast<int16_t>(header.count + 1))) return NONE;
	memcpy(static_cast<uint8_t *>(map_action_parameter_elements(action, position)) + header.count * size, value, static_cast<size_t>(size));
	return header.count;
}

bool run_add_action(void)
{
	// The action is created before the dialog opens, because the dialog's settings are read from
	// it and stored back into it. Cancel or a failed step deletes it again.
	int16_t action = map_action_new(NONE);
	if (action == NONE) return false;
	if (!map_action_set_name(action, MAP_ACTION_NEW_NAME) || !edit_action_dialog(action, true))
	{
		map_action_delete(action);
		return false;
	}
	// Runs after the dialog, since the type chosen there decides which parameters are required.
	map_action_add_required_parameters(action, true);
	map_actions_window_select_actions({action});
	return true;
}

bool run_duplicate(void)
{
	if (window.actions.size() == 1)
	{
		int16_t source = window.actions[0];
		int16_t copy = map_action_new(source);
		if (copy == NONE) return false;
		// Puts the copy directly behind its source: from index 10 with source 3 the step is 3 + 1
		// - 10 = -6, which gives 4. The move changes the index, so the returned one is used from
		// here on.
		copy = map_action_move(copy, static_cast<int16_t>(source + 1 - copy));
		if (!edit_action_dialog(copy, false))
		{
			map_action_delete(copy);
			return false;
		}
		map_action_add_required_parameters(copy, false);
		map_actions_window_select_actions({copy});
		return true;
	}
	std::vector<int16_t> copies;
	// The copies go behind the last selected action in the order of their sources: with 2 and 5
	// selected they land at 6 and 7.
	int16_t after = static_cast<int16_t>(window.actions.back() + 1);
	for (int16_t source : window.actions)
	{
		// Sources before the insertion point keep their indices.
		int16_t copy = map_action_new(source);
		// When no further action can be made, the copies made so far stay and are selected.
		if (copy == NONE) break;
		int16_t place = static_cast<int16_t>(after + copies.size());
		copies.push_back(map_action_move(copy, static_cast<int16_t>(place - copy)));
	}
	if (copies.empty()) return false;
	map_actions_window_select_actions(copies);
	return true;
}

bool run_delete(void)
{
	char text[MAXIMUM_MAP_ACTION_PARAMETERS_SIZE + 64];
	if (window.actions.size() == 1)
	{
		// The list line can start with indentation, so the spaces at both ends are cut before it
		// goes into the question.
		std::string line = map_action_list_line(window.actions[0]);
		size_t first = line.find_first_not_of(" "), last = line.find_last_not_of(" ");
		line = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
		snprintf(text, sizeof(text), DELETE_MAP_ACTION_FORMAT, line.c_str());
	}
	else
	{
		snprintf(text, sizeof(text), DELETE_MAP_ACTIONS_FORMAT, static_cast<int>(window.actions.size()));
	}
	if (!dialogs()->confirm(text)) return false;
	int16_t first = window.actions.front();
	// Deletes from the highest index down, so that the lower indices still to come stay valid.
	for (size_t index = window.actions.size(); index-- > 0;) map_action_delete(window.actions[index]);
	// The action above the first deleted one is selected next, or the new first action when there
	// is none above; an emptied list gets an empty selection.
	int16_t selected = first > 0 ? static_cast<int16_t>(first - 1) : 0;
	if (selected < map_action_count()) map_actions_window_select_actions({selected});
	else map_actions_window_select_actions({});
	return true;
}

bool run_move(bool up, bool shift)
{
	int16_t steps = shift ? MAP_ACTIONS_SHIFT_STEPS : 1;
	std::vector<int16_t> moved = window.actions;
	if (up)
	{
		// The whole selection moves by the same distance, limited by its first action: with 2 and
		// 5 selected and 10 steps asked for, both move by 2, to 0 and 3.
		steps = std::min<int16_t>(steps, moved.front());
		if (steps <= 0) return false;
		// Moving up starts with the lowest index, moving down with the highest. The other order
		// would push a selected neighbour to a new index before its turn, and the wrong action
		// would be moved.
		for (int16_t &index : moved) index = map_action_move(index, static_cast<int16_t>(-steps));
	}
	else
	{
		// The room below the last selected action is the limit: with 10 actions and 8 as the last
		// selected, one step is left.
		steps = std::min<int16_t>(steps, static_cast<int16_t>(map_action_count() - 1 - moved.back()));
		if (steps <= 0) return false;
		for (size_t index = moved.size(); index-- > 0;) moved[index] = map_action_move(moved[index], steps);
	}
	map_actions_window_select_actions(moved);
	return true;
}

bool run_add_parameter(void)
{
	int16_t action = one_action();
	std::vector<std::string> names, comments;
	std::vector<map_action_template_parameter> offered;
	const map_action_template *sources[2] = {map_action_template_of_action(action), map_action_default_template()};
	for (int source = 0; source < 2; source++)
	{
		// The separator gets an entry in all three vectors, so that the index picked in the dialog
		// fits offered. Its type NONE marks it, since template lines with that type are skipped
		// below.
		if (source == 1 && !offered.empty())
		{
			names.push_back(std::string(MAP_ACTION_PARAMETER_SEPARATOR_LENGTH, '-'));
			comments.push_back("");
			map_action_template_parameter separator = {};
			separator.type = NONE;
			offered.push_back(separator);
		}
		for (const map_action_template_parameter &parameter : map_action_template_parameters(sources[source]))
		{
			// Required parameters are not offered, as map_action_add_required_parameters puts them
			// in; a line with an unknown type word gives no type to append.
			if (parameter.required || parameter.type == NONE) continue;
			names.push_back(parameter.display_name);
			comments.push_back(parameter.comment);
			offered.push_back(parameter);
		}
	}
	int32_t pick = dialogs()->choose_parameter(names, comments);
	if (pick == NONE || pick < 0 || static_cast<size_t>(pick) >= offered.size()) return false;
	// The separator stands for the line above it.
	if (offered[static_cast<size_t>(pick)].type == NONE && pick > 0) pick--;
	const map_action_template_parameter &chosen = offered[static_cast<size_t>(pick)];
	if (chosen.type == NONE) return false;
	int16_t position = map_action_append_parameter(action, chosen.field_name, chosen.type);
	if (position == NONE) return false;
	map_actions_window_select_parameter(position);
	return true;
}

bool run_custom_parameter(void)
{
	int16_t action = one_action();
	int32_t field_name = static_cast<int32_t>(MAP_ACTION_NULL_FIELD);
	int16_t type = _parameter_flag;
	if (!dialogs()->edit_parameter(&field_name, &type)) return false;
	int16_t position = map_action_append_parameter(action, field_name, type);
	if (position == NONE) return false;
	map_actions_window_select_parameter(position);
	return true;
}

bool run_edit_parameter(void)
{
	int16_t action = one_action();
	map_action_parameter_header header;
	if (!parameter_header(&header)) return false;
	int32_t field_name = header.field_name;
	int16_t type = header.type;
	if (!dialogs()->edit_parameter(&field_name, &type)) return false;
	// The type is set only when it differs, and before the field name, so that a refused type
	// change leaves both as they were.
	if (type != header.type && !map_action_set_parameter_type(action, window.parameter, type)) return false;
	map_action_set_parameter_field_name(action, window.parameter, field_name);
	// The old element position may not exist under the new type.
	window.element = NONE;
	return true;
}

bool run_add_element(void)
{
	int16_t action = one_action();
	map_action_parameter_header header;
	if (!parameter_header(&header)) return false;
	if (header.type == _parameter_string)
	{
		// A text has a single entry, so adding one is the same as editing it.
		if (!edit_element(action, window.parameter, 0)) return false;
		window.element = 0;
		return true;
	}
	uint8_t value[16];
	// The element is appended with a default value first, because edit_element works on an element
	// that is already stored.
	map_action_default_element(header.type, get_map_action(action)->identifier, value);
	int16_t element = append_element(action, window.parameter, value);
	if (element == NONE) return false;
	if (!edit_element(action, window.parameter, element))
	{
		// Cancel takes the fresh element out again, so the parameter has its old elements.
		remove_element(action, window.parameter, element);
		return false;
	}
	window.element = element;
	return true;
}

} // namespace

void map_actions_window_install_dialogs(const map_actions_window_dialogs *installed)
{
	// The pointer is kept, not a copy, so the table has to live as long as it is installed. Null
	// goes back to the table that cancels everything.
	window.dialogs = installed;
}

void map_actions_window_reset(void)
{
	window.actions.clear();
	window.parameter = window.element = NONE;
}

void map_actions_window_select_actions(const std::vector<int16_t> &indices)
{
	// Indices out of range are dropped and the rest is sorted without duplicates: {5, 2, 5}
	// becomes {2, 5}. The commands rely on this order when they use the front and the back of the
	// selection.
	std::vector<int16_t> kept;
	for (int16_t index : indices)
	{
		if (index >= 0 && index < map_action_count()) kept.push_back(index);
	}
	std::sort(kept.begin(), kept.end());
	kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
	// Selecting the same actions again keeps the current parameter and element; under another
	// selection their positions would mean something else.
	if (kept != window.actions) window.parameter = window.element = NONE;
	window.actions = kept;
}

const std::vector<int16_t> &map_actions_window_selected_actions(void)
{
	// Actions can go away under the window (an import).
	window.actions.erase(std::remove_if(window.actions.begin(), window.actions.end(), [](int16_t index) { return index >= map_action_count(); }),
		window.actions.end());
	return window.actions;
}

int16_t map_actions_window_current_action(void)
{
	const std::vector<int16_t> &selected = map_actions_window_selected_actions();
	if (selected.empty()) return NONE;
	return selected.size() == 1 ? selected[0] : static_cast<int16_t>(MAP_ACTIONS_WINDOW_MANY);
}

void map_actions_window_select_parameter(int16_t position)
{
	int16_t action = one_action();
	map_action_parameter_header header;
	// The action has to be selected alone and the position has to exist; otherwise the parameter
	// selection is cleared instead of pointing at nothing.
	window.parameter = action != NONE && position != NONE && map_action_get_parameter(action, position, &header) ? position : static_cast<int16_t>(NONE);
	window.element = NONE;
}

int16_t map_actions_window_current_parameter(void)
{
	map_action_parameter_header header;
	// Reading also repairs: a position that no longer names a parameter is cleared together with
	// its element.
	if (!parameter_header(&header)) window.parameter = window.element = NONE;
	return window.parameter;
}

void map_actions_window_select_element(int16_t element)
{
	int16_t action = one_action();
	bool valid = map_actions_window_current_parameter() != NONE && element >= 0 &&
		element < map_action_element_entry_count(action, window.parameter);
	window.element = valid ? element : static_cast<int16_t>(NONE);
}

int16_t map_actions_window_current_element(void)
{
	if (map_actions_window_current_parameter() == NONE ||
		window.element >= map_action_element_entry_count(one_action(), window.parameter))
	{
		window.element = NONE;
	}
	return window.element;
}

std::vector<map_actions_window_line> map_actions_window_action_lines(void)
{
	std::vector<map_actions_window_line> lines;
	for (int16_t index = 0; index < map_action_count(); index++)
	{
		const map_action *action = get_map_action(index);
		// The list indents by three spaces a step and marks active actions itself.
		std::string line(static_cast<size_t>(std::clamp<int>(action->indentation, 0, MAXIMUM_MAP_ACTION_INDENTATION)) * 3, ' ');
		if (action->type != NONE)
		{
			// The type code is cut from the list line, up to and including its dot. The spaces and
			// the active prefix in front are skipped, as indentation and mark are handled here.
			std::string code = map_action_list_line(index);
			size_t dot = code.find('.');
			size_t start = code.find_first_not_of(std::string(" ") + MAP_ACTION_INITIALLY_ACTIVE_PREFIX);
			line += code.substr(start, dot - start + 1);
		}
		char name[MAXIMUM_MAP_ACTION_PARAMETERS_SIZE];
		line += map_action_get_name(index, name, sizeof(name));
		lines.push_back({line, TEST_FLAG(action->flags, _map_action_initially_active_bit)});
	}
	return lines;
}

std::vector<map_actions_window_line> map_actions_window_parameter_lines(void)
{
	std::vector<map_actions_window_line> lines;
	int16_t action = one_action();
	if (action == NONE) return lines;
	const map_action_template *templat = map_action_template_of_action(action);
	for (int16_t position = 0; position < get_map_action(action)->parameter_count; position++)
	{
		map_action_parameter_header header;
		if (!map_action_get_parameter(action, position, &header)) break;
		char field[MAXIMUM_FOUR_CHARACTER_CODE_TEXT];
		four_character_code_to_text(header.field_name, field);
		const char *type_name = get_parameter_definition(header.type)->name;
		std::string label;
		std::string line = map_action_parameter_label(templat, header.field_name, header.type, &label)
			? " " + label + " (" + field + ", " + type_name + ")"
			: std::string(" ") + type_name + " " + field;
		lines.push_back({line, parameter_required(action, header)});
	}
	return lines;
}

std::vector<std::string> map_actions_window_element_lines(void)
{
	std::vector<std::string> lines;
	int16_t action = one_action();
	if (map_actions_window_current_parameter() == NONE) return lines;
	// Uses the entry count and not the header's count, because a text counts its bytes there but
	// has one line here.
	for (int16_t element = 0; element < map_action_element_entry_count(action, window.parameter); element++)
	{
		lines.push_back(map_action_element_text(action, window.parameter, element, _map_action_text_display));
	}
	return lines;
}

std::string map_actions_window_description(void)
{
	map_action_parameter_header header;
	if (map_actions_window_current_parameter() == NONE || !parameter_header(&header)) return "";
	const map_action_template *sources[2] = {map_action_template_of_type(get_map_action(one_action())->type), map_action_default_template()};
	// The first source that describes the parameter wins. Either fixed text means that this source
	// has nothing to say, so the default template is asked next.
	for (const map_action_template *source : sources)
	{
		std::string description = map_action_parameter_description(source, header.field_name, header.type);
		if (description == NO_TEMPLATE_TEXT || description == NO_PARAMETER_INFORMATION_TEXT) continue;
		return map_action_description_comment(description);
	}
	return "";
}

void map_actions_window_enabling(bool enabled[NUMBER_OF_MAP_ACTIONS_WINDOW_COMMANDS])
{
	// Starts with everything off and then enables by level: adding needs no selection, the
	// commands on whole actions need at least one action, and those on parameters and elements
	// exactly one. The early returns depend on this order.
	for (int command = 0; command < NUMBER_OF_MAP_ACTIONS_WINDOW_COMMANDS; command++) enabled[command] = false;
	enabled[_map_actions_add] = map_action_count() < MAXIMUM_MAP_ACTIONS_PER_MAP;
	const std::vector<int16_t> &selected = map_actions_window_selected_actions();
	if (selected.empty()) return;

	// Starting at the opposite ends lets the first action set both values; indentations 1 and 4
	// give lowest 1 and highest 4.
	int16_t lowest = MAXIMUM_MAP_ACTION_INDENTATION, highest = 0;
	for (int16_t index : selected)
	{
		lowest = std::min(lowest, get_map_action(index)->indentation);
		highest = std::max(highest, get_map_action(index)->indentation);
	}
	enabled[_map_actions_delete] = true;
	enabled[_map_actions_duplicate] = true;
	enabled[_map_actions_move_up] = selected.front() > 0;
	enabled[_map_actions_move_down] = selected.back() < map_action_count() - 1;
	// One action at the limit blocks the command for the whole selection, which keeps the
	// indentation of the selected actions relative to each other.
	enabled[_map_actions_indent] = highest < MAXIMUM_MAP_ACTION_INDENTATION;
	enabled[_map_actions_outdent] = lowest > 0;
	if (selected.size() != 1) return;

	enabled[_map_actions_edit] = true;
	enabled[_map_actions_add_parameter] = true;
	enabled[_map_actions_custom_parameter] = true;
	map_action_parameter_header header;
	if (map_actions_window_current_parameter() == NONE || !parameter_header(&header)) return;
	bool required = parameter_required(selected[0], header);
	// A parameter that a template requires can be filled, but not retyped or deleted.
	enabled[_map_actions_edit_parameter] = !required;
	enabled[_map_actions_delete_parameter] = !required;
	int16_t mode = map_action_editing_mode(header.type);
	// Only these modes can fill a new element by dialog; points, facings and markers are added
	// with the map tool.
	bool dialog_mode = mode == _edit_by_typed_value || mode == _edit_by_text || mode == _edit_by_list;
	enabled[_map_actions_add_element] = dialog_mode;
	bool element = map_actions_window_current_element() != NONE;
	enabled[_map_actions_edit_element] = element && (dialog_mode || (mode == _edit_by_object_marker && dialogs()->edit_marker));
	enabled[_map_actions_delete_element] = element;
}

bool map_actions_window_run(map_actions_window_command command, bool shift)
{
	// The command passes the same test that enables the buttons, and the run functions depend on
	// it: run_move reads the front of a selection that is known here not to be empty. The test
	// also drops selected actions that no longer exist, so one_action has to come after it.
	bool enabled[NUMBER_OF_MAP_ACTIONS_WINDOW_COMMANDS];
	map_actions_window_enabling(enabled);
	if (command < 0 || command >= NUMBER_OF_MAP_ACTIONS_WINDOW_COMMANDS || !enabled[command]) return false;
	int16_t action = one_action();
	bool done = false;
	switch (command)
	{
	case _map_actions_add: done = run_add_action(); break;
	case _map_actions_delete: done = run_delete(); break;
	case _map_actions_edit:
		done = edit_action_dialog(action, false);
		if (done) map_action_add_required_parameters(action, false);
		break;
	case _map_actions_move_up: done = run_move(true, shift); break;
	case _map_actions_move_down: done = run_move(false, shift); break;
	case _map_actions_duplicate: done = run_duplicate(); break;
	case _map_actions_indent:
	case _map_actions_outdent:
		// The |= keeps going after a success, so each selected action is handled and one change is
		// enough to report.
		for (int16_t index : window.actions) done |= map_action_indent(index, command == _map_actions_outdent);
		break;
	case _map_actions_add_parameter: done = run_add_parameter(); break;
	case _map_actions_custom_parameter: done = run_custom_parameter(); break;
	case _map_actions_edit_parameter: done = run_edit_parameter(); break;
	case _map_actions_delete_parameter:
	{
		int16_t position = window.parameter;
		// A count of NONE takes the parameter itself away, whereas 0 leaves it in place without
		// elements.
		done = map_action_set_parameter_count(action, position, NONE);
		// The selection goes to the parameter above; deleting position 0 clears it.
		if (done) map_actions_window_select_parameter(position > 0 ? static_cast<int16_t>(position - 1) : static_cast<int16_t>(NONE));
		break;
	}
	case _map_actions_add_element: done = run_add_element(); break;
	case _map_actions_edit_element: done = edit_element(action, window.parameter, window.element); break;
	case _map_actions_delete_element:
	{
		int16_t element = window.element;
		done = remove_element(action, window.parameter, element);
		if (done) map_actions_window_select_element(element > 0 ? static_cast<int16_t>(element - 1) : static_cast<int16_t>(NONE));
		break;
	}
	default: break;
	}
	// The one place where commands report a change, so the run functions don't call changed
	// themselves. The tool's functions bypass this and report on their own.
	if (done) changed();
	return done;
}

std::vector<std::string> map_actions_window_type_names(void)
{
	std::vector<std::string> names;
	for (const map_action_template &templat : map_action_templates())
	{
		if (!templat.strings.empty()) names.push_back(templat.strings[0].substr(0, MAXIMUM_TEMPLATE_NAME_LENGTH));
	}
	std::sort(names.begin(), names.end());
	// Inserted after sorting, so that the entry for no type stays first whatever the names are.
	names.insert(names.begin(), MAP_ACTION_TYPE_NONE_TEXT);
	return names;
}

std::string map_action_name_problem(const std::string &name)
{
	if (name.find_first_of(MAP_ACTION_NAME_FORBIDDEN_CHARACTERS) == std::string::npos) return "";
	char text[128];
	snprintf(text, sizeof(text), MAP_ACTION_NAME_WARNING_FORMAT, MAP_ACTION_NAME_FORBIDDEN_CHARACTERS);
	return text;
}

map_action_settings map_action_get_settings(int16_t index)
{
	map_action_settings settings = {};
	const map_action *action = get_map_action(index);
	if (!action) return settings;
	std::vector<map_action_parameter_reference> found;
	// Unlike the export's search this one leaves empty parameters out, so a name parameter without
	// text gives an empty name.
	if (map_action_search_parameters(index, _parameter_string, static_cast<int32_t>(MAP_ACTION_NAME_FIELD), FLAG(_search_without_links_bit), &found))
	{
		settings.name = map_action_element_text(index, found[0].position, 0, _map_action_text_export);
	}
	settings.type = action->type;
	settings.deactivation_mode = action->deactivation_mode;
	map_action_get_trigger_times(index, &settings.trigger_lower_seconds, &settings.trigger_upper_seconds);
	// Keeps the low bits that the dialog can edit: for a count of 5 the mask is (1 << 5) - 1 = 31,
	// which is bits 0 to 4.
	settings.flags = action->flags & ((1u << NUMBER_OF_EDITABLE_MAP_ACTION_FLAGS) - 1);
	return settings;
}

bool map_action_store_settings(int16_t index, const map_action_settings &settings)
{
	// The name comes first because it is the one step whose failure is checked; a refused name
	// leaves the other settings unwritten.
	if (!map_action_set_name(index, settings.name.c_str())) return false;
	char text[MAXIMUM_FOUR_CHARACTER_CODE_TEXT];
	map_action_set_type_text(index, four_character_code_to_text(settings.type, text));
	map_action_set_deactivation_mode(index, settings.deactivation_mode);
	map_action_set_trigger_times(index, settings.trigger_lower_seconds, settings.trigger_upper_seconds);
	for (int16_t bit = 0; bit < NUMBER_OF_EDITABLE_MAP_ACTION_FLAGS; bit++) map_action_set_flag(index, bit, TEST_FLAG(settings.flags, bit));
	return true;
}

int16_t map_actions_window_tool_mode(void)
{
	map_action_parameter_header header;
	if (map_actions_window_current_parameter() == NONE || !parameter_header(&header)) return NONE;
	// These numbers are shared by the functions below: 0 to 2 are markers, 3 is points and 4 is
	// facings. Range tests such as mode > 2 depend on this order, so a new mode can't simply be
	// put in between.
	switch (map_action_editing_mode(header.type))
	{
	case _edit_by_object_marker: return 0;
	case _edit_by_model_marker: return 1;
	case _edit_by_model_animation_marker: return 2;
	case _edit_by_mesh_location: return 3;
	case _edit_by_angle: return 4;
	default: return NONE;
	}
}

bool map_actions_window_hand_point(world_point2d point, bool move_current)
{
	// Mode 3 implies a current parameter that exists, so the result of parameter_header is not
	// checked below.
	if (map_actions_window_tool_mode() != 3) return false;
	int16_t action = one_action();
	map_action_parameter_header header;
	parameter_header(&header);
	const world_point2d *points = static_cast<const world_point2d *>(map_action_parameter_elements(action, window.parameter));
	for (int16_t element = 0; element < header.count; element++)
	{
		int64_t dx = static_cast<int64_t>(points[element].x) - point.x, dy = static_cast<int64_t>(points[element].y) - point.y;
		// Squared in 64 bits, since a difference of 100000 already squares to 10000000000, more
		// than 32 bits hold. The first point within the distance is taken, not the nearest, and
		// one exactly at the distance counts.
		if (dx * dx + dy * dy > int64_t(MAP_ACTION_POINT_SELECT_DISTANCE) * MAP_ACTION_POINT_SELECT_DISTANCE) continue;
		window.element = element;
		return true;
	}
	// Reached when the click hit no existing point: the selected point is moved there if asked
	// for, otherwise a new one is appended.
	if (move_current && window.element != NONE && window.element < header.count)
	{
		memcpy(static_cast<world_point2d *>(map_action_parameter_elements(action, window.parameter)) + window.element, &point, sizeof(point));
	}
	else
	{
		int16_t element = append_element(action, window.parameter, &point);
		if (element == NONE) return false;
		window.element = element;
	}
	changed();
	return true;
}

bool map_actions_window_hand_angle(angle facing)
{
	if (map_actions_window_tool_mode() != 4) return false;
	int16_t action = one_action();
	// A selected facing is overwritten in place. Without one the facing is appended and selected,
	// so the next drag turns that same element.
	if (window.element != NONE)
	{
		memcpy(static_cast<angle *>(map_action_parameter_elements(action, window.parameter)) + window.element, &facing, sizeof(facing));
	}
	else
	{
		int16_t element = append_element(action, window.parameter, &facing);
		if (element == NONE) return false;
		window.element = element;
	}
	changed();
	return true;
}

bool map_actions_window_hand_marker(int16_t marker_type, int16_t identifier, bool remove)
{
	int16_t mode = map_actions_window_tool_mode();
	if (mode < 0 || mode > 2) return false;
	int16_t action = one_action();
	map_action_parameter_header header;
	parameter_header(&header);
	if (map_action_parameter_marker_type(header.type) != marker_type) return false;
	const int16_t *identifiers = static_cast<const int16_t *>(map_action_parameter_elements(action, window.parameter));
	for (int16_t element = 0; element < header.count; element++)
	{
		if (identifiers[element] != identifier) continue;
		// A marker that is already in the parameter is selected instead of being added twice; that
		// is no change to the map, so changed is not called.
		if (!remove)
		{
			window.element = element;
			return true;
		}
		if (!remove_element(action, window.parameter, element)) return false;
		window.element = NONE;
		changed();
		return true;
	}
	if (remove) return false;
	int16_t element = append_element(action, window.parameter, &identifier);
	if (element == NONE) return false;
	window.element = element;
	changed();
	return true;
}

std::vector<map_action_mark> map_actions_window_marks(void)
{
	std::vector<map_action_mark> marks;
	int16_t mode = map_actions_window_tool_mode();
	if (mode < 0 || mode > 3) return marks;
	map_action_parameter_header header;
	parameter_header(&header);
	const uint8_t *elements = static_cast<const uint8_t *>(map_action_parameter_elements(one_action(), window.parameter));
	if (!elements) return marks;
	int16_t size = get_parameter_definition(header.type)->size;
	// The highest coordinates for the height lookup, one cell and one unit inside the far edge: a
	// width of 64 gives 63 * WORLD_ONE - 1. The 0 keeps the clamp's range valid on a very small
	// mesh.
	int32_t maximum_x = std::max(0, mesh_width() * WORLD_ONE - (WORLD_ONE + 1)), maximum_y = std::max(0, mesh_height() * WORLD_ONE - (WORLD_ONE + 1));
	for (int16_t element = 0; element < header.count; element++)
	{
		const uint8_t *value = elements + static_cast<size_t>(element) * static_cast<size_t>(size);
		if (mode == 3)
		{
			world_point2d point;
			memcpy(&point, value, sizeof(point));
			world_distance x = std::clamp(point.x, 0, maximum_x), y = std::clamp(point.y, 0, maximum_y);
			// The mark keeps the point's own x and y, even off the mesh; only the height is taken
			// at the clamped place.
			marks.push_back({element, {point.x, point.y, mesh_height_at(x, y, _mesh_height_surface)}});
			continue;
		}
		int16_t identifier;
		memcpy(&identifier, value, sizeof(identifier));
		const marker_data *marker = marker_find_by_identifier(map_action_parameter_marker_type(header.type), identifier);
		if (!marker) continue; // names nothing on this map
		// Where its object stands now (units walk); a marker whose object could not be placed, where it was put.
		const world_object *object = marker->object_index != NONE ? world_object_get(marker->object_index) : nullptr;
		marks.push_back({element, object ? object->position : marker->location});
	}
	return marks;
}

namespace {

uint16_t tool_pick_mask(void)
{
	switch (map_actions_window_tool_mode())
	{
	case 0: return _pick_object;
	// Models are drawn as objects as well as from their triangles.
	case 1:
	case 2: return _pick_model_point | _pick_object;
	case 3:
	case 4: return _pick_surface_point;
	default: return 0;
	}
}

const char *const TOOL_NO_ROOM_TEXT = "Map Actions: the map's actions have no room for another element.";

bool tool_press(const map_action_tool_hit *hit)
{
	const uint16_t control_or_right_button = _tool_modifier_control | _tool_modifier_right_button;
	int16_t mode = map_actions_window_tool_mode();
	switch (mode)
	{
	case 0:
	case 1:
	case 2:
	{
		map_action_parameter_header header;
		parameter_header(&header);
		int16_t marker_type = map_action_parameter_marker_type(header.type);
		bool remove = (hit->modifiers & _tool_modifier_shift) != 0;
		const marker_data *marker = nullptr;
		// Both kinds of hit are resolved through the object index, together with the marker type
		// that the parameter takes.
		if ((hit->kind == _pick_object || hit->kind == _pick_model_point) && hit->index != NONE) marker = marker_find_by_object(marker_type, hit->index);
		if (!marker)
		{
			console_print_line("Map Actions: this parameter takes %s markers; click on one.", marker_type_name(marker_type));
			return false;
		}
		// The type already matches here, so a failure is reported as a marker not in the parameter
		// when removing and as a lack of room when adding.
		if (map_actions_window_hand_marker(marker_type, marker->identifier, remove)) return true;
		if (remove) console_print_line("Map Actions: that %s is not in the parameter.", marker_type_name(marker_type));
		else console_print_line("%s", TOOL_NO_ROOM_TEXT);
		return false;
	}
	case 3:
		if (hit->kind != _pick_surface_point)
		{
			console_print_line("Map Actions: click on the ground to add a point.");
			return false;
		}
		// Control or the right button moves the selected point; a plain click adds one. Either way
		// a click near an existing point selects that point.
		if (map_actions_window_hand_point({hit->point.x, hit->point.y}, (hit->modifiers & control_or_right_button) != 0)) return true;
		console_print_line("%s", TOOL_NO_ROOM_TEXT);
		return false;
	case 4:
		// The facing is turned by dragging from here and set on release.
		if (hit->kind == _pick_surface_point) return true;
		console_print_line("Map Actions: press on the ground and drag toward the facing.");
		return false;
	default:
		if (one_action() == NONE) console_print_line("Map Actions: choose a map action in the map actions window first.");
		else console_print_line("Map Actions: choose a parameter of points, facings or markers first.");
		return false;
	}
}

bool tool_takes_facing(void)
{
	return map_actions_window_tool_mode() == 4;
}

void tool_hand_facing(angle facing)
{
	// The mode is checked again inside, because the selection may have changed between press and
	// release.
	if (!map_actions_window_hand_angle(facing)) console_print_line("%s", TOOL_NO_ROOM_TEXT);
}

// The entries have to stand in the order of the struct's members. The table is static, so the
// pointer handed out below stays valid for the whole run.
const map_action_tool_services tool_services = {tool_pick_mask, tool_press, tool_takes_facing, tool_hand_facing};

} // namespace

const map_action_tool_services *map_actions_window_tool_services(void)
{
	return &tool_services;
}
