// map_action_text_test.cpp: templates, value texts and the text export and
// import of map actions, on a game on the small sample map.
#include "map_action_game_test.h"

#include "drevlund.h"
#include "drevlund_commands.h"
#include "drevlund_documents.h"
#include "map_action_parser.h"
#include "map_action_templates.h"
#include "map_actions_export.h"
#include "sample_tags.h"

#include "cseries/windows_dialogs.h"
#include "map_actions/map_action_ui.h"
#include "map_actions/map_actions.h"
#include "markers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the path from stored map actions to text and back: templates supply labels and types, the
// export writes them out, the parser turns text into a script with a list of problems, and only
// applying that script replaces the store. Tests build actions in the shared game, then compare
// exported text, problem messages or serialized bytes. The last test drives the same path through
// the menu commands, with scripted dialogs in place of a user. Since one engine serves the whole
// suite, whatever a test installs in it has to be taken out again.
class map_action_text_test : public map_action_game_test
{
protected:
	// Serializes the whole store, so comparing two results shows whether anything in any action
	// changed, identifiers included.
	static std::vector<uint8_t> store_bytes(void)
	{
		std::vector<uint8_t> section;
		int32_t count = 0;
		EXPECT_TRUE(map_actions_serialize(&section, &count));
		return section;
	}

	// Reads the text into a script and leaves the store alone; a test that wants the actions in
	// the map has to apply the script afterwards.
	static parsed_map_action_script parse(const std::string &text)
	{
		parsed_map_action_script script;
		map_action_text_parse(text.data(), static_cast<int32_t>(text.size()), &script);
		return script;
	}

	// Keeps just the message texts, in order, so that one comparison catches a missing, extra or
	// misplaced problem.
	static std::vector<std::string> messages(const parsed_map_action_script &script)
	{
		std::vector<std::string> result;
		for (const map_action_text_problem &problem : script.problems) result.push_back(problem.message);
		return result;
	}
};

// Ends every line with CR LF, the last one too, so an empty string at the end of the list stands
// for the blank line that closes an exported action.
std::string crlf(const std::vector<std::string> &lines)
{
	std::string text;
	for (const std::string &line : lines) text += line + "\r\n";
	return text;
}

TEST_F(map_action_text_test, template_lines_give_names_comments_and_requirements)
{
	struct row
	{
		const char *line;
		const char *display_name;
		const char *comment;
	};
	// A line is split at its slashes into keywords, name and comment. A name without a comment
	// gets NO_COMMENT_TEXT, but a slash with nothing after it counts as having neither. The two
	// placeholder texts come back unchanged, so a description can be passed on without checking
	// for them first.
	const row rows[] = {
		{"required integer coun / Count / Number of units", "Count", "Number of units"},
		{"required integer coun", NO_NAME_OR_COMMENT_TEXT, NO_NAME_OR_COMMENT_TEXT},
		{"optional flag hunt / Hunt", "Hunt", NO_COMMENT_TEXT},
		{"optional flag hunt /", NO_NAME_OR_COMMENT_TEXT, NO_NAME_OR_COMMENT_TEXT},
		{NO_PARAMETER_INFORMATION_TEXT, NO_PARAMETER_INFORMATION_TEXT, NO_PARAMETER_INFORMATION_TEXT},
		{NO_TEMPLATE_TEXT, NO_TEMPLATE_TEXT, NO_TEMPLATE_TEXT},
	};
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.line);
		EXPECT_EQ(map_action_description_display_name(row.line), row.display_name);
		EXPECT_EQ(map_action_description_comment(row.line), row.comment);
	}

	std::vector<std::string> strings;
	const char text[] = "Name\r\n\r\n\nnever\0optional flag x / X\r";
	// The length leaves out the closing NUL but keeps the one inside the text, which must separate
	// strings just as CR and LF do. Runs of separators give no empty strings.
	map_action_split_strings(text, sizeof(text) - 1, &strings);
	EXPECT_EQ(strings, (std::vector<std::string>{"Name", "never", "optional flag x / X"}));

	EXPECT_EQ(map_action_keyword_index("required"), MAP_ACTION_REQUIRED_KEYWORD);
	// Type keywords follow the order of the parameter types, so a type is found by subtracting
	// MAP_ACTION_FIRST_TYPE_KEYWORD; reordering one list without the other breaks this.
	EXPECT_EQ(map_action_keyword_index("world_point3d"), MAP_ACTION_FIRST_TYPE_KEYWORD + _parameter_world_point3d);
	// Keywords are matched with their case.
	EXPECT_EQ(map_action_keyword_index("Required"), NONE);
	EXPECT_STREQ(map_action_template_name(CODE("move")), "Move Units");
	EXPECT_EQ(map_action_type_from_template_name("Move Units"), CODE("move"));
	EXPECT_EQ(map_action_default_deactivation_mode(CODE("move")), _deactivate_on_execution);
	EXPECT_EQ(map_action_default_deactivation_mode(CODE("timr")), _deactivate_never);
	EXPECT_EQ(map_action_default_deactivation_mode(CODE("zzzz")), 0);

	const map_action_template *move = map_action_template_of_type(CODE("move"));
	ASSERT_NE(move, nullptr);
	EXPECT_EQ(map_action_template_parameter_count(move), 4);
	EXPECT_TRUE(map_action_parameter_is_required(move, CODE("dest"), _parameter_world_point2d));
	EXPECT_FALSE(map_action_parameter_is_required(move, CODE("faci"), _parameter_angle));
	// The field alone is not enough: dest is required as a world_point2d, and the same field as an
	// integer is not.
	EXPECT_FALSE(map_action_parameter_is_required(move, CODE("dest"), _parameter_integer));
	std::string label;
	EXPECT_TRUE(map_action_parameter_label(move, CODE("link"), _parameter_action_identifier, &label));
	EXPECT_EQ(label, "Linked actions"); // from the default template
	EXPECT_FALSE(map_action_parameter_label(move, CODE("zzzz"), _parameter_integer, &label));
	EXPECT_EQ(map_action_parameter_description(nullptr, CODE("dest"), _parameter_world_point2d), NO_TEMPLATE_TEXT);
	EXPECT_EQ(map_action_parameter_description(move, CODE("zzzz"), _parameter_world_point2d), NO_PARAMETER_INFORMATION_TEXT);

	// Every one of the 21 types is described by some sample template.
	bool described[NUMBER_OF_MAP_ACTION_PARAMETER_TYPES] = {};
	for (const map_action_template &templat : map_action_templates())
	for (const map_action_template_parameter &parameter : map_action_template_parameters(&templat))
	{
		// The type is used as an index on the next line, so an unreadable one has to stop the test
		// before the write.
		ASSERT_NE(parameter.type, NONE) << templat.strings[0];
		described[parameter.type] = true;
	}
	for (int16_t type = 0; type < NUMBER_OF_MAP_ACTION_PARAMETER_TYPES; type++) EXPECT_TRUE(described[type]) << type;

	int16_t index = action("new", "move");
	ASSERT_TRUE(map_action_add_required_parameters(index, false));
	// The second call finds the required parameters already there and must add none.
	ASSERT_TRUE(map_action_add_required_parameters(index, false));
	EXPECT_EQ(get_map_action(index)->parameter_count, 3); // the name, the units and the destination, once each
}

TEST_F(map_action_text_test, values_are_shown_as_the_user_reads_them)
{
	int16_t unit = first_marker(_marker_unit), sound_source = first_marker(_marker_sound_source);
	ASSERT_NE(unit, NONE);
	// The target has to exist before the link to it is built, because a link stores the identifier
	// and not the name.
	int16_t target = action("target", nullptr);
	int16_t index = action("shown", "move");
	parameter<uint8_t>(index, "flag", _parameter_flag, {1, 0});
	// No action has the identifier 999, which makes the second link a dangling one; 30000 does the
	// same for the unit markers below.
	parameter<int16_t>(index, "link", _parameter_action_identifier, {get_map_action(target)->identifier, 999});
	parameter<uint16_t>(index, "angl", _parameter_angle, {16384});
	parameter<int32_t>(index, "dist", _parameter_world_distance, {768});
	parameter<int32_t>(index, "poin", _parameter_world_point2d, {1024, 2048});
	parameter<int16_t>(index, "unit", _parameter_monster_identifier, {unit, 30000});
	parameter<int16_t>(index, "srce", _parameter_sound_source_identifier, {sound_source});
	parameter<int32_t>(index, "soun", _parameter_sound, {CODE("chir"), NONE, CODE("nope")});
	parameter<int32_t>(index, "fixe", _parameter_fixed, {0x18000});

	struct row
	{
		const char *field;
		std::vector<std::string> display;
		std::vector<std::string> exported;
	};
	// Angles count 65536 to the full circle, so 16384 is 90 degrees; distances count 512 to the
	// world unit, so 768 is 1.5. For markers and points the display text numbers the elements from
	// 1, while the export text leaves the number out and gives the marker's identifier, since that
	// is what the import reads back.
	const row rows[] = {
		{"flag", {"true", "false"}, {"true", "false"}},
		{"link", {"target", "<deleted action>"}, {"target", "<deleted action>"}},
		{"angl", {"90.00"}, {"90.00"}},
		{"dist", {"1.500"}, {"1.500"}},
		{"poin", {"#1 (2.001,4.000)"}, {"2.001, 4.000"}}, // 1/512 + 0.0005, rounded
		{"unit", {"#1 soldier ", "#2 <unknown type> "}, {std::to_string(unit) + " (soldier)", "30000 (<unknown type>)"}},
		{"srce", {"#1 birds"}, {std::to_string(sound_source) + " (birds)"}},
		{"soun", {"chirp", "<none>", "<invalid>"}, {"chirp", "<none>", "<invalid>"}},
		{"fixe", {"1.50001"}, {"1.50001"}},
	};
	std::vector<map_action_parameter_reference> found;
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.field);
		// NONE as the type matches the field whatever its type. The position found here, not the
		// order in which the parameters were added, is what the element calls below take.
		ASSERT_EQ(map_action_search_parameters(index, NONE, CODE(row.field), FLAG(_search_without_links_bit), &found), 1);
		std::vector<std::string> display, exported;
		for (int16_t element = 0; element < map_action_element_entry_count(index, found[0].position); element++)
		{
			display.push_back(map_action_element_text(index, found[0].position, element, _map_action_text_display));
			exported.push_back(map_action_element_text(index, found[0].position, element, _map_action_text_export));
		}
		EXPECT_EQ(display, row.display);
		EXPECT_EQ(exported, row.exported);
	}
	// An element past the end gives a text instead of reading beyond the parameter.
	EXPECT_EQ(map_action_element_text(index, 1, 99, _map_action_text_display), "<error>");

	EXPECT_EQ(map_action_list_line(index), "  MOVE.shown");
	// False moves the action one level in. In the list a level is two more spaces, and the mark of
	// an initially active action takes the place of all the leading spaces.
	map_action_indent(index, false);
	EXPECT_EQ(map_action_list_line(index), "    MOVE.shown");
	map_action_set_flag(index, _map_action_initially_active_bit, true);
	EXPECT_EQ(map_action_list_line(index), "\xA5MOVE.shown");

	std::vector<std::string> choices;
	ASSERT_EQ(map_action_search_parameters(index, NONE, CODE("soun"), FLAG(_search_without_links_bit), &found), 1);
	// The return value is the position of the element's present value in the list. Sounds come
	// after the first two entries, so chirp is at 2 or later, while the element holding NONE gives
	// 0.
	int32_t chosen = map_action_choices(index, found[0].position, 0, &choices);
	ASSERT_GE(chosen, 2);
	EXPECT_EQ(choices[0], "<none>");
	EXPECT_EQ(choices[static_cast<size_t>(chosen)], "chirp");
	EXPECT_EQ(map_action_choices(index, found[0].position, 1, &choices), 0);
	// Entry 1 is not a sound either: taking it also leaves the element at none.
	ASSERT_TRUE(map_action_set_from_choice(index, found[0].position, 0, 1));
	EXPECT_EQ(map_action_element_text(index, found[0].position, 0, _map_action_text_display), "<none>");
	ASSERT_EQ(map_action_search_parameters(index, NONE, CODE("link"), FLAG(_search_without_links_bit), &found), 1);
	// Actions too start at entry 2, in store order. Here target is action 0 and shown is action 1,
	// so 2 + 1 picks shown.
	ASSERT_TRUE(map_action_set_from_choice(index, found[0].position, 1, 2 + index));
	EXPECT_EQ(map_action_element_text(index, found[0].position, 1, _map_action_text_display), "shown");
}

// A script that uses all 21 parameter types (strings other than the name
// among them), links across actions, every setting and an empty name.
void build_every_type_script(int16_t unit, int16_t sound_source, int16_t sparks)
{
	// The actions are made in the order every type, second, unnamed, untyped, no template, and so
	// have the indices 0 to 4; the round trip test looks them up by these numbers.
	int16_t first = map_action_new(NONE);
	map_action_set_name(first, "every type");
	map_action_set_type_text(first, "timr");
	map_action_set_flag(first, _map_action_initially_active_bit, true);
	map_action_set_flag(first, _map_action_deleted_on_deactivation_bit, true);
	map_action_set_deactivation_mode(first, _deactivate_on_failed_execution);
	// Given in seconds and kept in ticks, 30 to the second: the lower bound becomes 45 and the
	// range 4.0 - 1.5 = 2.5 seconds, or 75.
	map_action_set_trigger_times(first, 1.5, 4.0);
	int16_t second = map_action_new(NONE);
	map_action_set_name(second, "second");
	map_action_set_type_text(second, "move");
	map_action_indent(second, false);
	map_action_indent(second, false);
	map_action_set_deactivation_mode(second, _deactivate_on_successful_execution);
	int16_t unnamed = map_action_new(NONE);
	// Setting an empty name still stores a name parameter, which differs from having none and is
	// the one thing the round trip loses.
	map_action_set_name(unnamed, "");
	int16_t untyped = map_action_new(NONE);
	map_action_set_name(untyped, "no type at all");
	int16_t no_template = map_action_new(NONE);
	map_action_set_name(no_template, "no template");
	// The two letters are padded with spaces to a four-character type that no template describes,
	// so the export has to warn and fall back on writing fields and types.
	map_action_set_type_text(no_template, "zq");

	// Both identifiers are taken once both actions exist, so that the first can link forward to
	// the second as well as to itself.
	int16_t first_identifier = get_map_action(first)->identifier, second_identifier = get_map_action(second)->identifier;
	auto add = [](int16_t index, const char *field, int16_t type, int16_t count, const void *elements) {
		EXPECT_NE(map_action_find_or_add_parameter(index, CODE(field), type, count, elements), NONE) << field;
	};
	const uint8_t flags[] = {1, 0, 1};
	add(first, "dbug", _parameter_flag, 3, flags);
	// A string's count is its bytes with the terminator: 12 characters and a NUL make 13.
	add(first, "note", _parameter_string, 13, "a note, kept");
	add(first, "subj", _parameter_monster_identifier, 1, &unit);
	const int16_t links[] = {second_identifier, first_identifier};
	add(first, "acoe", _parameter_action_identifier, 2, links);
	const uint16_t angles[] = {0, 16384, 32768};
	add(first, "faci", _parameter_angle, 3, angles);
	const int32_t integers[] = {-7, 0, 2000000};
	add(first, "tick", _parameter_integer, 3, integers);
	const int32_t distance = 1280;
	add(first, "rang", _parameter_world_distance, 1, &distance);
	const int32_t code = CODE("pond");
	add(first, "tagn", _parameter_field_name, 1, &code);
	const int32_t fixed = 0x28000;
	add(first, "rate", _parameter_fixed, 1, &fixed);
	const int32_t none = NONE;
	add(first, "prgr", _parameter_projectile_group, 1, &none);
	const int32_t names = CODE("sava");
	add(first, "list", _parameter_string_list, 1, &names);
	const int32_t chirp = CODE("chir");
	add(first, "soun", _parameter_sound, 1, &chirp);
	add(first, "proj", _parameter_projectile, 1, &none);
	const int32_t points[] = {512, 1024, 2560, 3072};
	// The count is in elements, not numbers: these four coordinates are two points, while the four
	// of the area below are a single rectangle.
	add(first, "dest", _parameter_world_point2d, 2, points);
	const int32_t area[] = {512, 512, 4096, 8192};
	add(first, "area", _parameter_world_rectangle2d, 1, area);
	// A parameter may have no elements at all; it still has to be written as a bare label and come
	// back empty.
	add(first, "obje", _parameter_object_identifier, 0, nullptr);
	add(first, "mode", _parameter_model_identifier, 0, nullptr);
	add(first, "srce", _parameter_sound_source_identifier, 1, &sound_source);
	const int32_t spot[] = {1024, 2048, 512};
	add(first, "spot", _parameter_world_point3d, 1, spot);
	add(first, "spar", _parameter_local_projectile_group_identifier, 1, &sparks);
	add(first, "anim", _parameter_model_animation_identifier, 0, nullptr);
	// Not in any template: written as "(field, type)".
	add(first, "cust", _parameter_projectile, 1, &none);
	add(first, "cusg", _parameter_projectile_group, 1, &none);
	add(second, "link", _parameter_action_identifier, 1, &first_identifier);
	add(second, "text", _parameter_string, 5, "line");
	// Just the first of the three integers, -7, is used here.
	add(no_template, "tick", _parameter_integer, 1, integers);
}

TEST_F(map_action_text_test, a_script_of_every_type_comes_back_the_same)
{
	build_every_type_script(first_marker(_marker_unit), first_marker(_marker_sound_source), first_marker(_marker_local_projectile_group));
	std::vector<std::string> warnings;
	std::string text = map_actions_export_text(&warnings);
	// The action without a type gives no warning; the one whose type has no template does.
	EXPECT_EQ(warnings, std::vector<std::string>{"Couldn't find the template tag for 'zq  '"});
	std::vector<uint8_t> before = store_bytes();

	parsed_map_action_script script = parse(text);
	EXPECT_TRUE(script.problems.empty()) << map_action_problems_text(script.problems, 20) << text;
	ASSERT_TRUE(map_action_script_apply(script));
	// Equal text alone would not reveal a loss that the export cannot show, which is why the
	// serialized bytes are compared too.
	EXPECT_EQ(map_actions_export_text(nullptr), text);
	std::vector<uint8_t> after = store_bytes();
	// The unnamed action comes back without its empty name parameter.
	ASSERT_EQ(map_action_count(), 5);
	char unnamed[16];
	EXPECT_FALSE(map_action_get_text(2, CODE("name"), unnamed, sizeof(unnamed)));

	// Everything else is the same, identifiers included (the new store
	// numbers its actions in the same order).
	parsed_map_action_script again = parse(map_actions_export_text(nullptr));
	// A second round trip starts from a store that has already lost the empty name, so here the
	// bytes must match exactly; they could not match those taken before the first.
	EXPECT_TRUE(again.problems.empty());
	ASSERT_TRUE(map_action_script_apply(again));
	EXPECT_EQ(store_bytes(), after);
	EXPECT_EQ(after.size() + 12, before.size()); // the empty name: 8 bytes of header and 4 of text

	char buffer[64];
	std::vector<map_action_parameter_reference> found;
	ASSERT_EQ(map_action_search_parameters(0, _parameter_action_identifier, CODE("acoe"), FLAG(_search_without_links_bit), &found), 1);
	// The links hold identifiers, which the import gives out anew, so they are followed to an
	// index and then to a name rather than compared as numbers.
	const int16_t *links = static_cast<const int16_t *>(map_action_parameter_elements(0, found[0].position));
	EXPECT_STREQ(map_action_get_name(map_action_index_from_identifier(links[0]), buffer, sizeof(buffer)), "second");
	EXPECT_STREQ(map_action_get_name(map_action_index_from_identifier(links[1]), buffer, sizeof(buffer)), "every type");
	EXPECT_TRUE(map_action_get_text(0, CODE("note"), buffer, sizeof(buffer)));
	EXPECT_STREQ(buffer, "a note, kept");
	// 1.5 seconds at 30 ticks each; the next line holds the distance to the upper bound, not the
	// bound itself.
	EXPECT_EQ(get_map_action(0)->trigger_time_lower, 45);
	EXPECT_EQ(get_map_action(0)->trigger_time_range, 75);
	EXPECT_EQ(get_map_action(0)->deactivation_mode, _deactivate_on_failed_execution);
	EXPECT_EQ(get_map_action(1)->indentation, 2);
	EXPECT_EQ(get_map_action(4)->type, CODE("zq  "));
}

TEST_F(map_action_text_test, the_worked_example_is_written_line_by_line)
{
	int16_t index = action("ambush", "actu");
	map_action_indent(index, false);
	map_action_set_flag(index, _map_action_initially_active_bit, true);
	map_action_set_flag(index, _map_action_no_initial_delay_bit, true);
	map_action_set_trigger_times(index, 0, 2.5);
	parameter<uint8_t>(index, "hunt", _parameter_flag, {1, 0});
	// One level of indentation puts a tab before every line. Within that, settings and labels are
	// one tab deeper than the header and values two, and the flags share a single line that is
	// left out when none is set.
	EXPECT_EQ(map_actions_export_text(nullptr), crlf({"\tambush [Activate Units]", "\t\tinitially_active, no_initial_delay", "\t\ton_trigger",
		"\t\t0.00, 2.50", "\t{", "\t\tHunt", "\t\t\ttrue", "\t\t\tfalse", "\t}", ""}));
	map_action_set_name(index, "");
	// Without a name the action shrinks to braces and 65 dashes: its type, settings and parameters
	// are not written, and just its indentation stays.
	EXPECT_EQ(map_actions_export_text(nullptr), crlf({"\t{}" + std::string(65, '-'), ""}));
}

TEST_F(map_action_text_test, edge_cases_of_the_import)
{
	struct row
	{
		const char *name;
		std::vector<std::string> lines;
		std::vector<std::string> problems;
		const char *expected_export;
	};
	const row rows[] = {
		{"duplicate names link to the first",
			{"twin [Timer]", "{", "Prerequisites", "twin", "}", "twin", "{", "}", "other", "{", "Prerequisites", "twin", "}"}, {},
			"twin [Timer]|\ton_trigger|\t0.00, 0.00|{|\tPrerequisites|\t\ttwin|}||twin|{|}||other|{|\tPrerequisites|\t\ttwin|}||"},
		{"an empty name gives an empty action", {"{}----", "\tnext [Timer]", "\t\tnever", "\t{", "\t}"}, {},
			"{}-----------------------------------------------------------------||\tnext [Timer]|\t\tnever|\t\t0.00, 0.00|\t{|\t}||"},
		{"a value equal to a label starts a parameter", {"m [Move Units]", "{", "Facing", "Spread", "}"}, {},
			"m [Move Units]|\ton_trigger|\t0.00, 0.00|{|\tFacing|\tSpread|}||"},
		{"a header without brackets is all name", {"just a name [", "{", "}", "plain name", "{", "}"}, {},
			"just a name|{|}||plain name|{|}||"},
		{"a header without a space keeps its whole name", {"tight[Timer]", "{", "}"}, {}, "tight [Timer]|\ton_trigger|\t0.00, 0.00|{|}||"},
		{"a missing start brace swallows its line", {"a [Timer]", "never", "1, 2", "Ticks", "5", "}"},
			{"Line 4: Expected start brace.", "Line 5: Tried to read element without a parameter."}, "a [Timer]|\tnever|\t1.00, 2.00|{|}||"},
		{"LF-only lines count one each", {"a [Timer]\n\n{\nTicks\nx\ny\n}"}, {}, "a [Timer]|\ton_trigger|\t0.00, 0.00|{|\tTicks|\t\t0|\t\t0|}||"},
	};
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.name);
		ASSERT_TRUE(map_actions_load(nullptr, 0, 0));
		parsed_map_action_script script = parse(crlf(row.lines));
		EXPECT_EQ(messages(script), row.problems);
		// Applying works even for a script with problems: what could be read becomes the map's
		// actions, which the export then shows.
		ASSERT_TRUE(map_action_script_apply(script));
		std::string exported = map_actions_export_text(nullptr);
		// Each search starts from the beginning again, which ends because the replacement contains
		// no line end.
		for (size_t at; (at = exported.find("\r\n")) != std::string::npos;) exported.replace(at, 2, "|");
		EXPECT_EQ(exported, row.expected_export);
	}
}

TEST_F(map_action_text_test, every_problem_names_its_line)
{
	struct row
	{
		std::string line; // after a header, its settings and "{" (lines 1 to 4)
		const char *message;
	};
	const row rows[] = {
		{"(abcd)", "Line 5: Couldn't read element type for parameter."},
		{"()", "Line 5: Couldn't read tag string for parameter."},
		{"(abcd, nothing)", "Line 5: Invalid element type for parameter."},
		{"(list, string_list)\r\nno such list", "Line 6: Couldn't find named string list tag."},
		{"(soun, sound)\r\nno such sound", "Line 6: Couldn't find named sound tag."},
		{"Projectile group\r\nnone here", "Line 6: Couldn't find named projectile group tag."},
		{"Projectile\r\nnone here", "Line 6: Couldn't find named projectile tag."},
		{"Destination\r\n1.5", "Line 6: Missing y component of world_point2d."},
		{"Destination\r\nx 2", "Line 6: Missing x component of world_point2d."},
		{"Area\r\n1, 2, 3", "Line 6: Missing y maximum corner component of world_rectangle2d."},
		{"Spot\r\n1, 2", "Line 6: Missing z component of world_point3d."},
		{"Prerequisites\r\nnobody", "Line 6: Couldn't resolve named link."},
		{"Units\r\n30000 (soldier)", "Line 6: No Unit marker has the identifier 30000; the element was left out."},
		{"Units\r\nsoldier", "Line 6: Couldn't read a marker identifier."},
		{"1.0", "Line 5: Tried to read element without a parameter."},
		{std::string(300, 'x'), "Line 5: The line is longer than 255 characters and was not read."},
	};
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.line);
		parsed_map_action_script script = parse("a [Move Units]\r\non_trigger\r\n0, 1\r\n{\r\n" + row.line + "\r\n}\r\n");
		// The whole list is compared, so a fault must not cause a second message at the end brace
		// that follows it.
		EXPECT_EQ(messages(script), std::vector<std::string>{row.message});
	}
	parsed_map_action_script script = parse("a [Move Units]\r\non_trigger\r\nsoon\r\n{\r\n}\r\nb [Move Units]\r\non_trigger\r\n2\r\n}\r\n");
	EXPECT_EQ(messages(script), (std::vector<std::string>{"Line 3: Couldn't read trigger time lower bound.",
		"Line 8: Couldn't read trigger time upper bound.", "Line 9: Unexpected end brace."}));
	script = parse("c [Timer]\r\n{\r\n}\r\n}\r\n");
	// The settings lines may be left out, as here, so the one fault is the second end brace, which
	// has no action open to close.
	EXPECT_EQ(messages(script), std::vector<std::string>{"Line 4: Unexpected end brace."});
	script = parse("b [No Such Template]\r\n{\r\n}\r\n");
	EXPECT_EQ(messages(script), std::vector<std::string>{"Line 1: No template is named 'No Such Template'; the action has no type."});
	// Lines ended by LF alone or CR alone are counted as a text editor shows them.
	script = parse("c [Timer]\n{\r}\r\n\r}\n");
	EXPECT_EQ(messages(script), std::vector<std::string>{"Line 5: Unexpected end brace."});
}

TEST_F(map_action_text_test, a_bad_file_leaves_the_map_as_it_was_until_applied)
{
	build_every_type_script(first_marker(_marker_unit), first_marker(_marker_sound_source), first_marker(_marker_local_projectile_group));
	std::vector<uint8_t> before = store_bytes();
	// The text stops inside the braces after an incomplete rectangle. Parsing must note this
	// without touching the store, which the next two checks confirm.
	parsed_map_action_script script = parse("half [Timer]\r\n{\r\nTicks\r\n12\r\nArea\r\n1\r\n");
	EXPECT_FALSE(script.problems.empty());
	EXPECT_EQ(store_bytes(), before);

	// A file larger than a map holds: what fits is kept, and the rest named.
	std::string big;
	for (int index = 0; index < MAXIMUM_MAP_ACTIONS_PER_MAP + 5; index++) big += "a" + std::to_string(index) + "\r\n{\r\n}\r\n";
	script = parse(big);
	EXPECT_TRUE(script.problems.empty());
	// The parser knows nothing of the map's limits; this step cuts the script down to what fits
	// and adds one problem naming the first action left out. It has to come before the script is
	// applied.
	map_action_script_fit(&script);
	ASSERT_EQ(script.problems.size(), 1u);
	EXPECT_EQ(script.problems[0].message, "Line 3073: A map holds at most 1024 map actions; this one and those after it were left out.");
	ASSERT_TRUE(map_action_script_apply(script));
	EXPECT_EQ(map_action_count(), MAXIMUM_MAP_ACTIONS_PER_MAP);

	// Parameters beyond the map's room: the actions that fit are applied.
	big.clear();
	// 800 actions are below the limit of 1024, so it is the room for parameters that runs out:
	// each note takes 81 bytes with its terminator, besides the name and the headers.
	for (int index = 0; index < 800; index++) big += "b" + std::to_string(index) + " [Timer]\r\n{\r\nNote\r\n" + std::string(80, 'n') + "\r\n}\r\n";
	script = parse(big);
	map_action_script_fit(&script);
	ASSERT_EQ(script.problems.size(), 1u);
	EXPECT_NE(script.problems[0].message.find("is full; this map action and those after it were left out."), std::string::npos);
	ASSERT_TRUE(map_action_script_apply(script));
	EXPECT_EQ(map_action_count(), static_cast<int16_t>(script.actions.size()));
	// One of these actions needs a little over 100 bytes and less than 120, so leaving more than
	// two such gaps free would mean that the cut came too early.
	EXPECT_GT(map_action_parameter_bytes_used(), PARAMETER_BUFFER_SIZE - 2 * 120);
}

} // namespace

namespace {

// The user of the menu commands: answers the file dialogs with a path and
// every question with a fixed answer, and keeps the boxes' texts.
struct scripted_user
{
	static std::string path;
	static message_box_result answer;
	static std::vector<std::string> boxes;

	// Called in place of a message box: it keeps the text for the test to look at and gives the
	// fixed answer at once, whatever buttons were asked for.
	static message_box_result box(message_box_owner, const char *, const char *text, message_box_icon, message_box_buttons)
	{
		boxes.push_back(text);
		return answer;
	}
	// Serves both the open and the save dialog. An empty path returns false, as when the user
	// cancels.
	static bool file(const file_dialog_request *, char *chosen, int size)
	{
		snprintf(chosen, static_cast<size_t>(size), "%s", path.c_str());
		return !path.empty();
	}
};

std::string scripted_user::path;
// Starts as No, which the first import below relies on to keep the map's actions.
message_box_result scripted_user::answer = _message_box_result_no;
std::vector<std::string> scripted_user::boxes;

int changes_seen = 0;
// The hook gets no arguments, so the count has to be kept outside it.
void count_change(void) { changes_seen++; }

TEST_F(map_action_text_test, the_mesh_menu_commands_write_and_read_the_file)
{
	const dialog_services services = {scripted_user::box, scripted_user::file, scripted_user::file};
	dialog_services_install(&services);
	map_actions_install_changed_hook(count_change);
	// No document is opened in this test, so the count is set by hand and put back to 0 at the
	// end.
	drevlund_get_globals()->open_document_count = 1;
	scripted_user::boxes.clear();
	changes_seen = 0;

	int16_t index = action("kept", "timr");
	parameter<int32_t>(index, "tick", _parameter_integer, {30});
	scripted_user::path = folder->file("script.txt");
	ASSERT_TRUE(drevlund_dispatch(_command_export_map_actions));
	std::string text = read_whole_file(scripted_user::path);
	EXPECT_EQ(text, map_actions_export_text(nullptr));
	EXPECT_TRUE(scripted_user::boxes.empty());
	std::vector<uint8_t> before = store_bytes();

	// Problems are shown together, once; No keeps the map's actions.
	write_whole_file(scripted_user::path, "new [Timer]\r\n{\r\nArea\r\n1\r\n}\r\n}\r\n" + std::string(300, 'x') + "\r\n");
	ASSERT_TRUE(drevlund_dispatch(_command_import_map_actions));
	// The incomplete rectangle gives three problems, the second end brace one and the overlong
	// line one: five in all, shown in a single box.
	ASSERT_EQ(scripted_user::boxes.size(), 1u);
	EXPECT_NE(scripted_user::boxes[0].find("found 5 problems"), std::string::npos) << scripted_user::boxes[0];
	EXPECT_NE(scripted_user::boxes[0].find("Line 4: Missing y minimum corner component of world_rectangle2d.\nLine 4: Missing x maximum"),
		std::string::npos);
	EXPECT_NE(scripted_user::boxes[0].find("Line 7: The line is longer than 255 characters and was not read."), std::string::npos);
	EXPECT_EQ(store_bytes(), before);
	// Building an action directly and refusing an import both leave the hook uncalled.
	EXPECT_EQ(changes_seen, 0);

	// Yes takes what was read.
	scripted_user::answer = _message_box_result_yes;
	ASSERT_TRUE(drevlund_dispatch(_command_import_map_actions));
	// The import replaces the actions rather than adding to them: kept is gone and new is the only
	// one.
	EXPECT_EQ(map_action_count(), 1);
	char name[16];
	EXPECT_STREQ(map_action_get_name(0, name, sizeof(name)), "new");
	// One call for the whole import, not one for each action read.
	EXPECT_EQ(changes_seen, 1);
	EXPECT_TRUE(drevlund_is_modified());

	// A file that cannot be read is said so.
	scripted_user::boxes.clear();
	scripted_user::path = folder->file("missing.txt");
	// The command still counts as handled when the file cannot be read; the failure reaches the
	// user through the box alone.
	ASSERT_TRUE(drevlund_dispatch(_command_import_map_actions));
	ASSERT_EQ(scripted_user::boxes.size(), 1u);
	EXPECT_NE(scripted_user::boxes[0].find("Could not import the map actions"), std::string::npos);

	// The game outlives this test, so the modified mark, the document count, the hook and the
	// dialogs are all put back for the tests that share it.
	drevlund_set_modified(false);
	drevlund_get_globals()->open_document_count = 0;
	map_actions_install_changed_hook(nullptr);
	dialog_services_install(nullptr);
}

} // namespace
