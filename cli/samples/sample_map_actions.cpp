// sample_map_actions.cpp: the map action keyword list and templates of the
// sample data, and the small script the sample maps carry. The templates
// name every action type the script uses and, among them, all 21 parameter
// types.
#include "sample_map_actions.h"

#include "map_action_templates.h"
#include "map_actions/map_actions.h"
#include "string_lists.h"
#include "tag_files/tag_groups.h"

#include <cstdint>
#include <cstring>
#include <string>

// Builds the bytes of the text tags listed in the table below and of one five-action script for a
// sample map. The text tags are fixed string lists, formatted on request. The script goes through
// script_writer one action at a time: action() opens it, parameter() and text() append to the
// current block, and end_action() writes the record and appends the block to those of earlier
// actions. Marker identifiers are looked up in the markers handed in, so markers must be placed
// before the script is built. Records and parameter blocks grow apart and are joined at the end.
#define CODE(text) FOUR_CHARACTER_CODE((text)[0], (text)[1], (text)[2], (text)[3])

namespace {

// The keyword list and the templates, as string lists: one line each.
const std::vector<std::string> text_tag_lines[] = {
	// Required, optional, the deactivation modes (the last of them shares
	// its word with the first type), then the 21 parameter types.
	{"required", "optional", "on_trigger", "on_execution", "on_successful_execution", "never", "flag", "string", "monster_identifier",
		"action_identifier", "angle", "integer", "world_distance", "field_name", "fixed", "projectile_group", "string_list", "sound",
		"projectile", "world_point2d", "world_rectangle2d", "object_identifier", "model_identifier", "sound_source_identifier",
		"world_point3d", "local_projectile_group_identifier", "model_animation_identifier"},
	{"Default", "on_trigger", "optional action_identifier link / Linked actions / Actions whose parameters this action shares",
		"optional action_identifier prer / Prerequisites / Actions that must have executed before this one triggers",
		"optional action_identifier inhi / Inhibitors / Actions that keep this one from triggering while they are active",
		"optional action_identifier acoe / Activate on execution / Actions activated when this one executes",
		"optional flag dbug / Debug / Whether the game reports this action on its console",
		"optional string note / Note / A remark for map makers; the game ignores it",
		"optional field_name tagn / Tag / A code other actions can use to find this one",
		"optional world_rectangle2d area / Area / The rectangle the action watches, in cells",
		"optional world_point3d spot / Spot / A point in the air: x, y and height in cells",
		"optional object_identifier obje / Objects / Placed projectiles", "optional model_identifier mode / Models / Placed models",
		"optional model_animation_identifier anim / Model animations / Placed model animations",
		"optional projectile_group prgr / Projectile group / Projectiles thrown together", "optional projectile proj / Projectile / One projectile"},
	{"Activate Units", "on_trigger", "required monster_identifier subj / Units / The units that wake",
		"optional flag hunt / Hunt / Whether they look for enemies on their own"},
	{"Move Units", "on_execution", "required monster_identifier subj / Units / The units that move",
		"required world_point2d dest / Destination / Points the units walk through, in order",
		"optional angle faci / Facing / Where they face at the end, in degrees",
		"optional world_distance rang / Spread / How far apart they stand, in cells"},
	{"Timer", "never", "required integer tick / Ticks / Ticks of 1/30 second to wait",
		"optional fixed rate / Rate / How fast the timer runs (1.0 is normal)"},
	{"Play Sound", "on_execution", "optional sound soun / Sound / The sound to play",
		"optional sound_source_identifier srce / Sound sources / Where it plays",
		"optional local_projectile_group_identifier spar / Sparks / Local projectile groups set off with it"},
	{"Show Message", "on_trigger", "required string_list list / Texts / The string list that holds the message",
		"optional integer line / Line / The line of the list, counting from 0",
		"optional string text / Text / A text shown instead of the list's line"},
};

// The builder of the text tag at that place in text_tag_lines.
template <size_t index>
bool build_text_tag(std::vector<unsigned char> *data)
{
	// The builder pointer in a sample_tag row takes just the output vector, so the place in
	// text_tag_lines has to be a template argument; each index makes a function of its own.
	std::string text = string_list_format(text_tag_lines[index]);
	data->assign(text.begin(), text.end());
	return true;
}

// The section writer: records and parameter blocks in disk order.
struct script_writer
{
	// Kept apart from the parameters because a record's offset counts from the start of the
	// parameter area, which begins only after the last record.
	std::vector<uint8_t> records;
	std::vector<uint8_t> parameters;
	// Finished actions so far, which is also the identifier of the latest one.
	int32_t count = 0;
	// The parameters of the open action, held back until end_action() because the record states
	// their number and total size.
	std::vector<uint8_t> block;
	int16_t block_parameters = 0;

	// Writes big-endian whatever the host's order: 0x0102 in two bytes becomes 01 02. Bits above
	// the given size are dropped, and negative values come out in two's complement.
	static void put(std::vector<uint8_t> *bytes, int64_t value, int size)
	{
		for (int index = size - 1; index >= 0; index--) bytes->push_back(static_cast<uint8_t>(value >> (8 * index)));
	}
	// A parameter's header; the elements follow, padded by end_parameter.
	size_t begin_parameter(const char *field, int16_t type, int64_t count_of_elements)
	{
		// The header is 8 bytes: type, element count and field code. Type and count must fit 16
		// bits.
		put(&block, type, 2);
		put(&block, count_of_elements, 2);
		// CODE reads the first four characters by index, so a field name needs at least four of
		// them.
		put(&block, CODE(field), 4);
		// Where the elements begin; the caller hands it back to end_parameter(), which pads
		// relative to it.
		return block.size();
	}
	// Zero bytes bring the elements to a multiple of four, so nine bytes of text get three more.
	// The element count in the header does not include them.
	void end_parameter(size_t start)
	{
		while ((block.size() - start) % 4) block.push_back(0);
		block_parameters++;
	}
	// Writes a whole parameter from host-order values. The type must have a definition, as its
	// size decides the layout. With a count of 0 only the header is written and values is never
	// read, so it may be null.
	void parameter(const char *field, int16_t type, int16_t count_of_elements, const int32_t *values)
	{
		size_t start = begin_parameter(field, type, count_of_elements);
		const map_action_parameter_definition *definition = get_parameter_definition(type);
		// An element of 8 bytes or more is a row of 4-byte words, each taken from its own entry in
		// values; a smaller one is a single entry cut to its size. Two elements of 8 bytes thus
		// read four entries.
		int32_t words = definition->size >= 8 ? definition->size / 4 : 1;
		for (int32_t element = 0; element < count_of_elements; element++)
		for (int32_t word = 0; word < words; word++)
		{
			put(&block, values[element * words + word], definition->size >= 8 ? 4 : definition->size);
		}
		end_parameter(start);
	}
	void text(const char *field, const char *value)
	{
		// The count includes the terminating zero: "birdsong" counts 9 and is padded to 12 bytes.
		size_t start = begin_parameter(field, _parameter_string, static_cast<int64_t>(strlen(value)) + 1);
		block.insert(block.end(), value, value + strlen(value) + 1);
		end_parameter(start);
	}
	// Opens an action and drops whatever block was there, so the previous one must have been
	// closed. The name goes in as the first parameter and is counted like the others. The type is
	// kept as a pointer until end_action(), so its string must live that long.
	void action(const char *name, const char *type, uint32_t flags, int16_t mode, int32_t lower, int32_t upper, int16_t indentation)
	{
		block.clear();
		block_parameters = 0;
		text("name", name);
		pending = {type, flags, mode, lower, upper, indentation};
	}
	// The record's fields as given to action(), waiting until the block is complete.
	struct
	{
		const char *type;
		uint32_t flags;
		int16_t mode;
		int32_t lower, upper;
		int16_t indentation;
	} pending = {};
	void end_action(void)
	{
		// Counting before writing makes identifiers start at 1 and follow the order of the
		// actions.
		count++;
		put(&records, count, 2); // identifier
		put(&records, pending.mode, 2);
		put(&records, CODE(pending.type), 4);
		put(&records, pending.flags, 4);
		put(&records, pending.lower, 4);
		// The upper bound is stored as its distance from the lower one: 60 and 150 become 60 and
		// 90.
		put(&records, pending.upper - pending.lower, 4);
		put(&records, block_parameters, 2);
		put(&records, static_cast<int64_t>(block.size()), 2);
		// The offset of this block is the size of the parameter area before the block joins it, so
		// the insertion has to stay below this line.
		put(&records, static_cast<int64_t>(parameters.size()), 4);
		put(&records, pending.indentation, 2);
		// The fields above take 30 bytes; 34 zero bytes fill the record up to 64.
		records.resize(records.size() + 34, 0);
		parameters.insert(parameters.end(), block.begin(), block.end());
	}
};

// The identifiers of the markers of the type (and palette position, NONE
// for any), at most most of them.
std::vector<int32_t> identifiers_of(const sample_map_markers &markers, int16_t type, int16_t palette_position = NONE, size_t most = SIZE_MAX)
{
	// Identifiers keep the order of the markers. Once the limit is reached the remaining matches
	// are passed over, and no match gives an empty list.
	std::vector<int32_t> identifiers;
	for (const marker_data &marker : markers.markers)
	{
		if (marker.type != type || (palette_position != NONE && marker.palette_index != palette_position)) continue;
		if (identifiers.size() < most) identifiers.push_back(marker.identifier);
	}
	return identifiers;
}

} // namespace

// The template codes here are the same ones the script passes to action() as types, so a change
// must be made in both places. The row with the null name ends the table.
const sample_tag sample_map_action_tags[] = {
	{"map action keywords", 0, STRING_LIST_DEFINITION_GROUP_TAG, MAP_ACTION_KEYWORD_LIST_TAG, NONE, 0, build_text_tag<0>},
	{"default", 0, TEMPLATE_GROUP_TAG, MAP_ACTION_DEFAULT_TEMPLATE_TAG, NONE, 0, build_text_tag<1>},
	{"activate units", 0, TEMPLATE_GROUP_TAG, CODE("actu"), NONE, 0, build_text_tag<2>},
	{"move units", 0, TEMPLATE_GROUP_TAG, CODE("move"), NONE, 0, build_text_tag<3>},
	{"timer", 0, TEMPLATE_GROUP_TAG, CODE("timr"), NONE, 0, build_text_tag<4>},
	{"play sound", 0, TEMPLATE_GROUP_TAG, CODE("soun"), NONE, 0, build_text_tag<5>},
	{"show message", 0, TEMPLATE_GROUP_TAG, CODE("mesg"), NONE, 0, build_text_tag<6>},
	{nullptr, NONE, 0, 0, 0, 0, nullptr},
};

// Writes the same five actions for every map; what varies is the marker identifiers and the points
// measured from the map's middle. The previous content of section is replaced.
void sample_map_build_actions(int32_t mesh_width, int32_t mesh_height, const sample_map_markers &markers, std::vector<uint8_t> *section,
	int32_t *action_count)
{
	const int32_t middle_x = mesh_width * WORLD_ONE / 2, middle_y = mesh_height * WORLD_ONE / 2;
	script_writer script;

	// Unit palette positions: soldiers, archers, beasts.
	std::vector<int32_t> beasts = identifiers_of(markers, _marker_unit, 2, 4), soldiers = identifiers_of(markers, _marker_unit, 0, 4);
	// This must stay the first action, since "watch the water" names it by identifier 1.
	script.action("beasts wake", "actu", FLAG(_map_action_initially_active_bit) | FLAG(_map_action_no_initial_delay_bit), _deactivate_on_trigger, 0, 75, 0);
	script.parameter("subj", _parameter_monster_identifier, static_cast<int16_t>(beasts.size()), beasts.data());
	// Refers ahead to "soldiers march", which gets identifier 2 by being written second. Inserting
	// an action before it would make the link point elsewhere.
	const int32_t yes = 1, second_action = 2, first_action = 1;
	script.parameter("hunt", _parameter_flag, 1, &yes);
	script.parameter("acoe", _parameter_action_identifier, 1, &second_action);
	script.end_action();

	script.action("soldiers march", "move", 0, _deactivate_on_execution, 30, 30, 1);
	script.parameter("subj", _parameter_monster_identifier, static_cast<int16_t>(soldiers.size()), soldiers.data());
	// Two points as x, y pairs, so the count passed below is 2 although the array holds four
	// values.
	const int32_t destination[] = {middle_x - 4 * WORLD_ONE, middle_y + 6 * WORLD_ONE, middle_x + 2 * WORLD_ONE, middle_y + 8 * WORLD_ONE};
	script.parameter("dest", _parameter_world_point2d, 2, destination);
	// A quarter turn, as NUMBER_OF_ANGLES makes a full one, and a spread of one cell.
	const int32_t facing = NUMBER_OF_ANGLES / 4, spread = WORLD_ONE;
	script.parameter("faci", _parameter_angle, 1, &facing);
	script.parameter("rang", _parameter_world_distance, 1, &spread);
	script.end_action();

	// No palette position and no limit: every sound source and every spark group on the map is
	// listed.
	std::vector<int32_t> sources = identifiers_of(markers, _marker_sound_source), sparks = identifiers_of(markers, _marker_local_projectile_group);
	script.action("birdsong", "soun", FLAG(_map_action_activates_only_once_bit), _deactivate_on_execution, 60, 150, 1);
	const int32_t chirp = CODE("chir");
	script.parameter("soun", _parameter_sound, 1, &chirp);
	script.parameter("srce", _parameter_sound_source_identifier, static_cast<int16_t>(sources.size()), sources.data());
	script.parameter("spar", _parameter_local_projectile_group_identifier, static_cast<int16_t>(sparks.size()), sparks.data());
	script.text("note", "Birds sing once the beasts are awake");
	script.end_action();

	script.action("welcome", "mesg", FLAG(_map_action_initially_active_bit), _deactivate_on_trigger, 0, 0, 0);
	// Lines count from 0, so 1 picks the second line of the list.
	const int32_t names = CODE("sava"), line = 1;
	script.parameter("list", _parameter_string_list, 1, &names);
	script.parameter("line", _parameter_integer, 1, &line);
	script.text("text", "Welcome to the valley");
	script.end_action();

	script.action("watch the water", "timr", 0, _deactivate_never, 0, 0, 0);
	// At 30 ticks a second, 300 ticks are ten seconds at normal rate.
	const int32_t ticks = 300, rate = 0x18000, none = NONE, no_debug = 0;
	// Low corner, then high corner: a square of 16 by 16 cells around the middle.
	const int32_t area[] = {middle_x - 8 * WORLD_ONE, middle_y - 8 * WORLD_ONE, middle_x + 8 * WORLD_ONE, middle_y + 8 * WORLD_ONE};
	const int32_t spot[] = {middle_x, middle_y, 4 * WORLD_ONE};
	const int32_t code = CODE("pond");
	script.parameter("tick", _parameter_integer, 1, &ticks);
	script.parameter("rate", _parameter_fixed, 1, &rate);
	script.parameter("prer", _parameter_action_identifier, 1, &first_action);
	script.parameter("area", _parameter_world_rectangle2d, 1, area);
	script.parameter("spot", _parameter_world_point3d, 1, spot);
	script.parameter("tagn", _parameter_field_name, 1, &code);
	script.parameter("dbug", _parameter_flag, 1, &no_debug);
	script.parameter("prgr", _parameter_projectile_group, 1, &none);
	script.parameter("proj", _parameter_projectile, 1, &none);
	// No such markers on the sample maps: the parameters stay empty.
	script.parameter("obje", _parameter_object_identifier, 0, nullptr);
	script.parameter("mode", _parameter_model_identifier, 0, nullptr);
	script.parameter("anim", _parameter_model_animation_identifier, 0, nullptr);
	script.end_action();

	*section = script.records;
	// Records come first and parameters follow: with five records of 64 bytes the parameter area
	// starts at byte 320, and the stored offsets count from there.
	section->insert(section->end(), script.parameters.begin(), script.parameters.end());
	*action_count = script.count;
}
