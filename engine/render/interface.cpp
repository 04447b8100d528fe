// interface.cpp: the interface definition and the effect registry.
#include "interface.h"

#include "../fonts.h"
#include "../string_lists.h"
#include "../tag_files/tag_files.h"
#include "../world/world_definitions.h"

// Loads the game's one interface definition for each map and keeps two lists of effect procedures
// for the renderer to run. A single static record holds both: the definition group with the index
// of the loaded entry, and the effect arrays with their counts. Start comes first, as it empties
// the lists; a new map then sets the index that interface_get looks up, and disposing the map
// resets it to NONE. The effect lists are untouched by map changes.
const byte_swap_code interface_definition_codes[] = {_begin_bs_array, 1, _4byte, _4byte, _2byte, _2byte, _2byte, _begin_bs_array,
	NUMBER_OF_INTERFACE_COLORS, _2byte, _end_bs_array, _2byte, _2byte, 222, _end_bs_array};

// Turns the font and string list tags into indices kept in the definition. A reference of -1
// counts as success and leaves its index NONE; a named one that isn't found makes the result
// false.
static bool interface_postprocess(definition_globals *, int16_t, int32_t, void *data)
{
	interface_definition *interface = static_cast<interface_definition *>(data);
	// Both indices are stored in the tag's data, so whatever was read there is overwritten before
	// the lookups.
	interface->font_index = NONE;
	interface->string_list_index = NONE;
	bool font = interface->font == static_cast<tag>(NONE) || (interface->font_index = font_get(interface->font)) != NONE;
	// Computed apart from the font's result, so a missing font doesn't skip the string list
	// lookup.
	bool strings = interface->string_list == static_cast<tag>(NONE) || (interface->string_list_index = string_list_get(interface->string_list)) != NONE;
	return font && strings;
}

static void interface_dependencies(definition_globals *, int32_t, void *data, definition_add_procedure add)
{
	const interface_definition *interface = static_cast<const interface_definition *>(data);
	definition_reference_add(add, FONT_DEFINITION_GROUP_TAG, interface->font);
	definition_reference_add(add, STRING_LIST_DEFINITION_GROUP_TAG, interface->string_list);
}

struct interface_globals
{
	definition_globals definitions;
	int16_t definition_index;
	render_effect_procedure pre_effects[MAXIMUM_NUMBER_OF_REGISTERED_PRE_EFFECTS];
	render_effect_procedure post_effects[MAXIMUM_NUMBER_OF_REGISTERED_POST_EFFECTS];
	int16_t pre_effect_count;
	int16_t post_effect_count;
};

static interface_globals interface_module = {
	{"interface", INTERFACE_DEFINITION_GROUP_TAG, 1, 1, sizeof(interface_definition), interface_dependencies, interface_postprocess, nullptr, 0,
		interface_definition_codes, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	NONE,
	{},
	{},
	0,
	0,
};

void interface_start(void)
{
	definitions_start(&interface_module.definitions);
	// The effects belong to the renderer's insides and register with it
	// when they exist; a restarted engine starts with an empty registry.
	interface_module.pre_effect_count = 0;
	// Old pointers stay in the arrays, but the loops stop at the counts, so they no longer run and
	// new registrations overwrite them.
	interface_module.post_effect_count = 0;
}

bool interface_new_map(void)
{
	definitions_new_map(&interface_module.definitions);
	// Reset first, so that a failure below can't leave the previous map's index in use.
	interface_module.definition_index = NONE;

	tag_info filter;
	tag_info_new_filter(&filter);
	filter.group_tag = INTERFACE_DEFINITION_GROUP_TAG;
	int32_t tag_index = NONE;
	if (tag_file_query(&filter, &tag_index, 1) == 1)
	{
		interface_module.definition_index = definitions_get(&interface_module.definitions, tag_file_get_subgroup_tag(tag_index));
	}
	// Catches both cases: no tag matched the query, or definitions_get gave NONE for the one that
	// did.
	if (interface_module.definition_index == NONE)
	{
		RECORD_ERROR(_error_data_missing, "interface appearance missing.");
		return false;
	}
	return true;
}

void interface_dispose_map(void)
{
	definitions_dispose_map(&interface_module.definitions);
	interface_module.definition_index = NONE;
}

const interface_definition *interface_get(void)
{
	return static_cast<const interface_definition *>(definitions_loaded(&interface_module.definitions, interface_module.definition_index));
}

definition_globals *interface_definitions_record(void)
{
	return &interface_module.definitions;
}

bool render_register_pre_effect(render_effect_procedure procedure)
{
	// The count is also the next free slot: with 8 registered, 8 < 8 fails and nothing is written
	// past the array. A null procedure is refused here because the run loop calls entries
	// unchecked.
	if (!VCHECK(procedure && interface_module.pre_effect_count < MAXIMUM_NUMBER_OF_REGISTERED_PRE_EFFECTS)) return false;
	interface_module.pre_effects[interface_module.pre_effect_count++] = procedure;
	return true;
}

bool render_register_post_effect(render_effect_procedure procedure)
{
	if (!VCHECK(procedure && interface_module.post_effect_count < MAXIMUM_NUMBER_OF_REGISTERED_POST_EFFECTS)) return false;
	interface_module.post_effects[interface_module.post_effect_count++] = procedure;
	return true;
}

int16_t render_pre_effect_count(void)
{
	return interface_module.pre_effect_count;
}

int16_t render_post_effect_count(void)
{
	return interface_module.post_effect_count;
}

void render_run_pre_effects(void *view)
{
	// The count is read again on each turn, so an effect that registers another during the run has
	// it called in the same pass.
	for (int16_t index = 0; index < interface_module.pre_effect_count; index++) interface_module.pre_effects[index](view);
}

void render_run_post_effects(void *view)
{
	for (int16_t index = 0; index < interface_module.post_effect_count; index++) interface_module.post_effects[index](view);
}
