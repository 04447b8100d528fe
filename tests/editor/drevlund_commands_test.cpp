// Tests of the menu state as a table (editor state → every item's enable
// and check), the dispatcher's refusals, the number fields and the mesh
// limits text, without a window system.

#include "drevlund.h"
#include "drevlund_commands.h"
#include "number_dialogs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The commands whose work is in the program and that a map makes available
// with nothing selected and no tool preferences.
const std::set<int> always_with_a_map = {
	_command_close_map,
	_command_exit,
	_command_constrained_observer,
	_command_reset_observer,
	_command_set_all_media_heights,
	_command_edit_jitter,
	_command_edit_edge_rise,
	_command_raise_mesh_edges,
	_command_make_edges_impassable,
	_command_set_mesh_parameters,
	_command_shift_grid_and_markers,
	_command_compute_lod_grids,
	_command_export_map_actions,
	_command_import_map_actions,
	_command_new_connector,
	_command_remove_all_connectors,
	_command_mesh_limits,
	_command_show_3d_view,
	_command_show_overhead_view,
	_command_show_tools_palette,
	_command_import_shadow_map,
	_command_export_shadow_map,
	_command_unprotect_all_submeshes,
	_command_no_shadows,
	_command_standard_light,
	_command_add_mesh_shaders,
	_command_add_model_shaders,
	_command_import_color_map,
	_command_export_color_map,
	_command_import_reflection_map,
	_command_export_reflection_map,
	_command_edit_height_range,
	_command_import_height_map,
	_command_export_height_map,
	_command_import_water_level_map,
	_command_export_water_level_map,
	_command_import_terrain_map,
	_command_export_terrain_map,
	_command_view_parameters,
	_command_create_observer_movement,
};

// Takes the base set by value, so the shared constant it is built from stays unchanged. A command
// already in the base is simply not added twice.
std::set<int> with(std::set<int> base, std::initializer_list<int> more)
{
	base.insert(more);
	return base;
}

// The counterpart of with, again working on its own copy. Erasing a command that is not in the
// base does nothing, so a misspelt expectation here would pass silently as the plain base.
std::set<int> without(std::set<int> base, std::initializer_list<int> less)
{
	for (int command : less) base.erase(command);
	return base;
}

// One row of the table: an editor state and the menu it must produce. Both sets are exhaustive,
// since an item that is missing from them is expected to be disabled or unchecked, so a new menu
// command has to be added to the sets of the rows where it is available.
struct menu_case
{
	const char *name;
	menu_state_inputs inputs;
	std::set<int> enabled;
	std::set<int> checked;
	bool top_levels;
};

// The baseline the other rows vary: an open map with zoom possible both ways and the remaining
// inputs zero.
menu_state_inputs map_open(void)
{
	menu_state_inputs inputs = {};
	inputs.map_open = true;
	inputs.can_zoom_in = inputs.can_zoom_out = true;
	return inputs;
}

// Applies a change to a fresh baseline and returns it by value, so a row names just the inputs
// that differ and no row can affect another.
template <typename Change> menu_state_inputs map_open_with(Change change)
{
	menu_state_inputs inputs = map_open();
	change(&inputs);
	return inputs;
}

// Must stay below always_with_a_map and above menu_cases: these constants are built at run time in
// the order of their definition, and each is built from the one before.
const std::set<int> open_default = with(always_with_a_map, {_command_zoom_in, _command_zoom_out});

const menu_case menu_cases[] = {
	{"nothing open", {}, {_command_new_map, _command_open_map, _command_exit}, {}, false},
	// Leftovers from a closed map never show.
	{"nothing open with stale state", [] {
		 // map_open stays false while other flags are set, so the expected sets must equal those
		 // of the plain "nothing open" row.
		 menu_state_inputs inputs = {};
		 inputs.modified = inputs.connecting = inputs.observer_constrained = inputs.can_zoom_in = true;
		 return inputs;
	 }(), {_command_new_map, _command_open_map, _command_exit}, {}, false},
	{"map open", map_open(), open_default, {}, true},
	{"map modified", map_open_with([](menu_state_inputs *in) { in->modified = true; }), with(open_default, {_command_save_map}), {}, true},
	{"constrained observer", map_open_with([](menu_state_inputs *in) { in->observer_constrained = true; }), open_default,
		{_command_constrained_observer}, true},
	{"connector being built", map_open_with([](menu_state_inputs *in) { in->connecting = true; }), open_default, {_command_new_connector}, true},
	{"zoomed in fully", map_open_with([](menu_state_inputs *in) { in->can_zoom_in = false; }), without(open_default, {_command_zoom_in}), {},
		true},
	{"zoomed out fully", map_open_with([](menu_state_inputs *in) { in->can_zoom_out = false; }), without(open_default, {_command_zoom_out}),
		{}, true},
	// The selection's commands follow the selection; undo follows the
	// current painter, the tool preferences the current tool.
	{"objects and vertices selected", map_open_with([](menu_state_inputs *in) {
		 // Both kinds of selection are set at once, and the Height Painter is the tool, so one row
		 // covers the object commands, the vertex commands, undo and the tool preferences.
		 in->selected_objects = 3;
		 in->selected_vertices = 5;
		 in->model_selected = in->model_animation_selected = in->undo_available = true;
		 in->tool = _tool_height_painter;
	 }), with(open_default, {_command_duplicate, _command_set_height, _command_set_height_to_zero, _command_set_media_height,
			 _command_jitter_selected_vertices, _command_rotate_selected, _command_edit_marker, _command_undo, _command_tool_preferences,
			 _command_remove_connector_from_selection, _command_create_data_container, _command_create_squad, _command_set_model_location,
			 _command_compute_model_animation_shadows, _command_remove_model_animation_shadows}),
		{}, true},
	{"terrain stroke to undo", map_open_with([](menu_state_inputs *in) {
		 in->undo_available = true;
		 in->tool = _tool_terrain_painting;
	 }), with(open_default, {_command_undo}), {}, true},
	// The placing tools and the Height Painter have preferences; Terrain Painting has none.
	{"a placing tool", map_open_with([](menu_state_inputs *in) { in->tool = _tool_place_sound_source; }),
		with(open_default, {_command_tool_preferences}), {}, true},
	// Only the painters' tools undo.
	{"undo offered to another tool", map_open_with([](menu_state_inputs *in) {
		 // undo_available is true here but the tool is not a painter, so the expected set is the
		 // default without undo: both conditions are needed.
		 in->undo_available = true;
		 in->tool = _tool_select_vertex;
	 }), open_default, {}, true},
};

class menu_state_table : public ::testing::TestWithParam<menu_case>
{
};

TEST_P(menu_state_table, every_item_enabled_and_checked_as_the_state_says)
{
	const menu_case &row = GetParam();
	menu_state state;
	drevlund_menu_state_compute(&row.inputs, &state);
	// Guards the loop below, which would pass without checking anything if the table came back
	// empty.
	ASSERT_GT(state.item_count, 60);
	for (int index = 0; index < state.item_count; index++)
	{
		const menu_item_state &item = state.items[index];
		// A failure in the loop then reports the command number, as the expectations themselves do
		// not mention it.
		SCOPED_TRACE(item.command);
		// count gives 0 or 1 for a set, so this compares in both directions: an item wrongly
		// enabled fails just like one wrongly disabled.
		EXPECT_EQ(item.enabled, row.enabled.count(item.command) == 1);
		EXPECT_EQ(item.checked, row.checked.count(item.command) == 1);
		// Only two items carry a check mark at all.
		EXPECT_EQ(item.checkable, item.command == _command_constrained_observer || item.command == _command_new_connector);
	}
	// The first top-level menu stays usable without a map, since New, Open and Exit are available
	// then; the others follow the row's flag together.
	EXPECT_TRUE(state.top_level_enabled[0]);
	for (int position = 1; position < NUMBER_OF_MAIN_MENU_ENTRIES; position++) EXPECT_EQ(state.top_level_enabled[position], row.top_levels);
}

INSTANTIATE_TEST_SUITE_P(cases, menu_state_table, ::testing::ValuesIn(menu_cases),
	[](const ::testing::TestParamInfo<menu_case> &info) {
		std::string name = info.param.name;
		// Google Test accepts only letters, digits and underscores in these names, so "map open"
		// becomes map_open. A row name with other punctuation, or one that repeats an earlier
		// name, would break the registration.
		for (char &c : name) if (c == ' ') c = '_';
		return name;
	});

TEST(menu_state, every_command_number_has_one_item)
{
	menu_state_inputs inputs = map_open();
	menu_state state;
	drevlund_menu_state_compute(&inputs, &state);
	std::set<int> seen;
	// insert reports false in second when the number is already present, so a command listed twice
	// fails here.
	for (int index = 0; index < state.item_count; index++) EXPECT_TRUE(seen.insert(state.items[index].command).second);
	for (int command : {_command_new_map, _command_undo, _command_mesh_limits, _command_zoom_out, _command_remove_model_animation_shadows})
	{
		EXPECT_NE(drevlund_menu_state_item(&state, command), nullptr) << command;
	}
	// Tool commands and the number 0 have no item in this table, and the lookup answers with a
	// null pointer that callers must expect.
	EXPECT_EQ(drevlund_menu_state_item(&state, _command_first_tool), nullptr);
	EXPECT_EQ(drevlund_menu_state_item(&state, 0), nullptr);
}

TEST(dispatch, numbers_outside_the_table_and_inert_items_are_not_handled)
{
	drevlund_reset_globals();
	// The element type is spelt out because the list mixes plain integers with command constants,
	// from which the loop could not deduce one type.
	for (int command : std::initializer_list<int>{0, -1, 32770, 32774, _command_first_tool, _command_last_tool, 32890, 40000, _command_cut, _command_copy, _command_paste})
	{
		EXPECT_FALSE(drevlund_dispatch(command)) << command;
	}
}

TEST(dispatch, a_greyed_command_is_refused_without_work)
{
	drevlund_reset_globals();
	// With no map the Mesh commands are greyed: handled, nothing done.
	EXPECT_TRUE(drevlund_dispatch(_command_raise_mesh_edges));
	// True means that the number belongs to the table, not that work was done; a caller cannot use
	// the result to learn whether the command ran.
	EXPECT_TRUE(drevlund_dispatch(_command_zoom_in));
	EXPECT_EQ(drevlund_get_globals()->open_document_count, 0);
}

struct field_case
{
	const char *text;
	double value;
};

TEST(number_fields, the_leading_number_or_zero)
{
	// Leading blanks are skipped and trailing text is ignored, so "  -3.5 cells" gives -3.5. Text
	// without a finite number gives 0, which includes "nan", "inf" and 1e999, too large for a
	// double.
	const field_case cases[] = {{"12", 12}, {"  -3.5 cells", -3.5}, {"10.5", 10.5}, {"abc", 0}, {"", 0}, {"nan", 0}, {"inf", 0}, {"1e999", 0},
		{"+7", 7}};
	for (const field_case &row : cases)
	{
		SCOPED_TRACE(row.text);
		EXPECT_DOUBLE_EQ(number_field_value(row.text), row.value);
	}
	EXPECT_DOUBLE_EQ(number_field_value(nullptr), 0);
	// A thousand sevens would overflow a double and give 0 like 1e999. Cut to 256 characters the
	// number is about 7.8e255, still finite, so a positive result proves the cut.
	std::string long_text(1000, '7');
	EXPECT_GT(number_field_value(long_text.c_str()), 0); // read only up to 256 characters
}

TEST(number_fields, range_check_only_when_asked)
{
	// The bounds are -10 and 10 and both belong to the range, as the next two checks show; 10.5 is
	// the first value tried outside it.
	number_dialog_request request = {178, "", nullptr, 1, {{"", 0, false}}, true, -10, 10};
	EXPECT_TRUE(number_dialog_in_range(&request, -10));
	EXPECT_TRUE(number_dialog_in_range(&request, 10));
	EXPECT_FALSE(number_dialog_in_range(&request, 10.5));
	// With the check off the bounds stay in the request but are ignored, so even 1e9 passes.
	request.range_checked = false;
	EXPECT_TRUE(number_dialog_in_range(&request, 1e9));
	// No dialog installed: every question is answered with Cancel.
	EXPECT_FALSE(number_dialog_ask(&request));
}

TEST(mesh_limits, one_line_per_limit_in_order)
{
	std::string text = drevlund_mesh_limits_text();
	std::vector<std::string> lines;
	// Collects text up to each newline. A tail without a closing newline would be dropped, so the
	// count of 21 also requires that the last line ends with one.
	for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) lines.push_back(text.substr(start, end - start));
	ASSERT_EQ(lines.size(), 21u);
	// rfind with start 0 can match only at the beginning of the line, which makes it a prefix
	// test. The figures after the prefix are left open because they depend on the limits.
	EXPECT_EQ(lines[0].rfind("ambient sound definitions: ", 0), 0u);
	EXPECT_EQ(lines[8].rfind("map actions: ", 0), 0u);
	EXPECT_EQ(lines[9].rfind("mesh_effect definitions: ", 0), 0u);
	EXPECT_EQ(lines[10].rfind("models: ", 0), 0u);
	EXPECT_EQ(lines[19].rfind("objects: ", 0), 0u);
	// The last line is compared whole, its count of 0 included.
	EXPECT_EQ(lines[20], "MA params size: 0 / 70000");
}

} // namespace
