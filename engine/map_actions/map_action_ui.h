// map_action_ui.h: map action values as the user sees them: the text of
// each element in the window and in the text file, the action list line,
// the list choices of links and tags, the markers and tag groups behind the
// parameter types, and the editing mode of each type.
#pragma once

#include "map_actions.h"

#include <string>
#include <vector>

enum map_action_editing_mode : int16_t
{
	_edit_by_typed_value,
	_edit_by_text,
	_edit_by_list,
	_edit_by_angle,
	_edit_by_mesh_location,
	_edit_by_point3d, // only the text import gives them elements
	_edit_by_nothing, // rectangles: likewise
	_edit_by_object_marker,
	_edit_by_model_marker,
	_edit_by_model_animation_marker,
};

enum map_action_text_style
{
	_map_action_text_display, // the window's element list
	_map_action_text_export,  // the text file
};

#define MAP_ACTION_UNKNOWN_TYPE_TEXT "<unknown type>"
#define MAP_ACTION_DELETED_ACTION_TEXT "<deleted action>"
#define MAP_ACTION_NO_TAG_TEXT "<none>"
#define MAP_ACTION_INVALID_TAG_TEXT "<invalid>"
#define MAP_ACTION_ERROR_TEXT "<error>"
#define MAP_ACTION_CHOICE_SEPARATOR "-"
#define MAP_ACTION_INITIALLY_ACTIVE_PREFIX '\xA5'

// NONE for a type outside 0..20.
int16_t map_action_editing_mode(int16_t type);
// The marker type a marker-identifier parameter names, NONE for other types.
int16_t map_action_parameter_marker_type(int16_t type);
// The tag group of the four tag types, NONE for the others.
tag map_action_parameter_tag_group(int16_t type);
// The element a new element of the type starts as (size of the type's
// element); action_identifier gets own_identifier.
void map_action_default_element(int16_t type, int16_t own_identifier, uint8_t element[16]);

// The text of element of the parameter at position; "<error>" when there is
// no such element. A string parameter has one element, its whole text.
std::string map_action_element_text(int16_t action_index, int16_t position, int16_t element, map_action_text_style style);
// How many entries the element list shows: the count, or 1 for a text.
int16_t map_action_element_entry_count(int16_t action_index, int16_t position);

// The text of one element value of a type (element in memory order).
std::string map_action_value_text(int16_t type, const uint8_t *element, int16_t number, map_action_text_style style);

// The action's line in the window's list and in the choices: a prefix
// (0xA5 for an initially active action, else indentation + 1 pairs of
// spaces), the type and "." upper-cased, and the name.
std::string map_action_list_line(int16_t action_index);

// The names of every tag of the group, in tag-store order, with their
// subgroup tags.
void map_action_tag_names(tag group_tag, std::vector<std::string> *names, std::vector<tag> *subgroup_tags);

// The choices of an action_identifier or tag element: "<none>", "-", then
// the actions' lines or the tags' names. Returns the position of the current
// value, 0 when none.
int32_t map_action_choices(int16_t action_index, int16_t position, int16_t element, std::vector<std::string> *choices);
// Stores the choice: positions 0 and 1 store -1.
bool map_action_set_from_choice(int16_t action_index, int16_t position, int16_t element, int32_t choice);

// The marker of a marker-identifier type with that identifier, and the
// name of what it places ("<unknown type>" when missing or unresolved).
std::string map_action_marker_definition_name(int16_t parameter_type, int16_t identifier, bool *found);
