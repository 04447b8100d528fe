// model_tools_test.cpp: the Place Model and Place Model Animation tools
// with their ghosts, moving and turning the selected model, its typed
// location, its permutation chooser, and removing connectors from the
// selection; the placing and moving also through real mouse events.

#include "mesh_tools_fixture.h"

#include "drevlund_connectors.h"
#include "drevlund_model_selection.h"
#include "observer.h"

#include <array>

namespace
{

// The location dialog answers from a queue of (x, y, z); empty cancels.
std::deque<std::array<double, 3>> location_answers;
// Plays the user in the location dialog: false means cancelled. It fills three fields at most,
// fewer if the request has fewer, and then uses up the answer, so a second dialog needs a second
// entry in the queue.
bool scripted_location(number_dialog_request *request)
{
	if (location_answers.empty()) return false;
	for (int field = 0; field < 3 && field < request->field_count; field++) request->fields[field].value = location_answers.front()[field];
	location_answers.pop_front();
	return true;
}

class model_tools_test : public mesh_tools_test
{
protected:
	void SetUp() override
	{
		mesh_tools_test::SetUp();
		// The queue is a global, so an answer left over from one test would be typed into a dialog
		// of the next.
		location_answers.clear();
		// Without "Constrain to Grid" unless a test asks for it.
		set_constrained(false);
	}

	static void set_constrained(bool constrained)
	{
		// Changes one bit of the loaded preferences and leaves the other flags as they are. A
		// failed ASSERT here returns from this helper alone; the calling test goes on.
		drevlund_preferences *preferences = drevlund_preferences_load();
		ASSERT_NE(preferences, nullptr);
		if (constrained) preferences->model_tool_flags |= MODEL_TOOL_CONSTRAIN_TO_GRID_FLAG;
		else preferences->model_tool_flags &= ~MODEL_TOOL_CONSTRAIN_TO_GRID_FLAG;
	}

	// Takes whichever model marker the iterator yields first, or null when the map has none. Tests
	// that place a second model find their hut again by its identifier instead.
	static const marker_data *first_hut()
	{
		marker_iterator iterator;
		marker_iterator_new(&iterator, _marker_model, NONE, NONE);
		return marker_iterator_next(&iterator);
	}

	const marker_data *look_at_hut()
	{
		const marker_data *hut = first_hut();
		if (!hut) return nullptr;
		observer_look_at(hut->location.x, hut->location.y);
		// A new frame is drawn after the camera has moved, so that the projections and picks that
		// follow belong to the new view.
		render();
		return hut;
	}

	static QPoint screen_of(world_point3d point)
	{
		float x = 0, y = 0;
		EXPECT_TRUE(render_project_point(&point, &x, &y));
		// The fractions are cut off, so the pixel can lie up to one to the left of or above the
		// exact projection. Points picked from it are therefore compared with a small tolerance.
		return QPoint(static_cast<int>(x), static_cast<int>(y));
	}

	static QPoint roof_of(const marker_data *hut)
	{
		world_point3d roof = hut->location;
		roof.z += 448;
		return screen_of(roof);
	}

	// The ground under a view point.
	static bool ground_under(QPoint point, world_point3d *ground)
	{
		// Asks for surface points alone, so a model standing in the way is not what comes back. On
		// a miss the caller's point stays untouched.
		pick_begin_point(static_cast<int16_t>(point.x()), static_cast<int16_t>(point.y()), _pick_surface_point);
		pick_result hit;
		if (pick_next(&hit) != _pick_surface_point) return false;
		*ground = hit.point;
		return true;
	}

	// Hovers the cursor over a view point (a world step's hover).
	void hover(QPoint point)
	{
		drevlund_tool_set_cursor(point.x(), point.y(), true);
		drevlund_tool_hover(clock);
		// Moves the shared test clock on, so that two hovers in a row don't happen at the same
		// time.
		clock += MESH_TOOL_HOVER_TICKS;
	}

	// A view point where the current tool's ghost fits (valid) or not.
	QPoint ghost_point(int16_t type, bool valid)
	{
		// Tries up to 81 points at tenths of the view, row by row from the top; in a view 640 wide
		// the columns are 64, 128 and so on up to 576. A try is a real hover, so on success the
		// ghost is left standing at the returned point and callers read its position from there.
		// If nothing fits, the test is marked as failed and a null point is returned.
		const render_view_data *view = render_last_view();
		for (int row = 1; row < 10; row++)
		{
			for (int column = 1; column < 10; column++)
			{
				QPoint point(view->width * column / 10, view->height * row / 10);
				world_point3d ground;
				// Points over the sky or off the map have no ground and are skipped before the
				// hover, which would otherwise test a ghost without a place.
				if (!ground_under(point, &ground)) continue;
				hover(point);
				const model_ghost *ghost = model_ghost_get(type);
				if (ghost->has_position && ghost->valid == valid) return point;
			}
		}
		ADD_FAILURE() << "no place where the ghost is " << (valid ? "valid" : "invalid");
		return QPoint();
	}

	// A view point over the ground where the selected hut fits, away from it.
	QPoint free_spot_for(const marker_data *hut)
	{
		// Unlike ghost_point this doesn't hover: it computes the footprint the hut would have at
		// the point, with its present facing, and leaves the tool's state alone. It can thus be
		// called between selecting the hut and dragging it.
		const world_object *object = world_object_get(hut->object_index);
		const render_view_data *view = render_last_view();
		for (int row = 9; row > 0; row--)
		{
			for (int column = 1; column < 10; column++)
			{
				QPoint point(view->width * column / 10, view->height * row / 10);
				world_point3d ground;
				if (!ground_under(point, &ground)) continue;
				// Skips a point only when it is near on both axes. A point three cells away in x
				// and none in y is accepted, because one axis is far enough.
				if (std::abs(ground.x - hut->location.x) < 2 * WORLD_ONE && std::abs(ground.y - hut->location.y) < 2 * WORLD_ONE) continue;
				world_point2d at = {ground.x, ground.y};
				model_footprint footprint;
				model_footprint_at(_marker_model, object->definition_index, &at, object->facing, &footprint);
				// The hut still stands on the map during the search, so its own index goes along
				// with the footprint to be checked.
				if (model_footprint_free(&footprint, hut->object_index)) return point;
			}
		}
		ADD_FAILURE() << "no free ground for the hut";
		return QPoint();
	}

	// A drag from a model: a press on a model starts its drag later than
	// others, so the drag steps come after that longer deadline.
	void model_drag(uint16_t modifiers, QPoint from, QPoint to)
	{
		drevlund_tool_press(clock, modifiers, from.x(), from.y());
		// Waits out the longer deadline before the first drag step; a step before it would still
		// count as part of the press.
		clock += 2 * MESH_TOOL_PRESS_TICKS;
		drevlund_tool_drag(clock++, modifiers, to.x(), to.y());
		drevlund_tool_drag(clock++, modifiers, to.x(), to.y());
		// The release carries no modifiers, so whether the drag moves or turns the model has to be
		// settled by the press and the drag steps.
		drevlund_tool_release(clock, 0);
		clock += 100;
	}

	// Preview: a click on the hut's roof selects it.
	void select_hut(const marker_data *hut)
	{
		// Choosing Preview drops an earlier selection, so what is selected afterwards comes from
		// this click. The hut's roof must be in view, which is why callers look at it first.
		drevlund_select_tool(_tool_preview);
		click(0, roof_of(hut));
		ASSERT_TRUE(model_selected());
		ASSERT_EQ(model_selected_object(), hut->object_index);
	}
};

TEST_F(model_tools_test, the_model_ghost_follows_the_cursor_and_a_click_places_the_model)
{
	ASSERT_NE(look_at_hut(), nullptr);
	drevlund_select_tool(_tool_place_model);
	ASSERT_EQ(drevlund_tool_option_position(_tool_place_model), 1);
	const model_ghost *ghost = model_ghost_get(_marker_model);
	// Choosing the tool gives the ghost a facing but no place; the first hover over ground
	// provides that.
	EXPECT_FALSE(ghost->has_position);
	EXPECT_EQ(ghost->facing, MODEL_GHOST_START_FACING);

	QPoint spot = ghost_point(_marker_model, true);
	world_point3d ground;
	ASSERT_TRUE(ground_under(spot, &ground));
	EXPECT_TRUE(ghost->footprint.has_geometry);
	EXPECT_NEAR(ghost->position.x, ground.x, 1);
	EXPECT_NEAR(ghost->position.y, ground.y, 1);
	// The hut is 640 units wide: it stands on the cells around its middle.
	EXPECT_GE(ghost->footprint.cells.size(), 1u);
	EXPECT_LE(ghost->footprint.cells.size(), 4u);

	// The ghost is drawn over the view: the frame changes where it stands.
	auto frame_pixels = [] {
		// Copies the pixels, since the next render draws into the same buffer. A row is measured
		// in bytes and a pixel takes two: 480 rows of 1280 bytes are 480 * 1280 / 2 = 307200
		// pixels.
		const drevlund_view_buffer &view = drevlund_get_globals()->view;
		return std::vector<uint16_t>(view.pixels, view.pixels + static_cast<size_t>(view.height) * view.row_bytes / 2);
	};
	// Takes the ghost out of the picture for the first frame. The hover then brings it back with
	// the camera unchanged, so a difference between the two frames comes from the ghost.
	model_ghost_reset_position(_marker_model);
	render();
	std::vector<uint16_t> plain = frame_pixels();
	hover(spot);
	render();
	EXPECT_NE(plain, frame_pixels());

	int32_t huts = marker_count_of_type(_marker_model);
	// Copied before the click, because the pointer leads to the tool's live ghost and later hovers
	// change it.
	world_point3d expected = ghost->position;
	drevlund_set_modified(false);
	click(0, spot);
	ASSERT_EQ(marker_count_of_type(_marker_model), huts + 1);
	EXPECT_TRUE(drevlund_is_modified());
	ASSERT_TRUE(model_selected()) << "the new model is selected";
	const world_object *placed = world_object_get(model_selected_object());
	ASSERT_NE(placed, nullptr);
	// A placed model is both a world object and a marker that refers to it, so the position is
	// checked in both.
	const marker_data *marker = marker_find_by_object(_marker_model, model_selected_object());
	ASSERT_NE(marker, nullptr);
	EXPECT_EQ(marker->location.x, expected.x);
	EXPECT_EQ(marker->location.y, expected.y);
	EXPECT_EQ(marker->location.z, expected.z);
	EXPECT_EQ(marker->facing, MODEL_GHOST_START_FACING);
	EXPECT_EQ(placed->position.x, expected.x);

	// The same place is taken now: the ghost turns invalid and a click
	// places nothing, saying why.
	hover(spot);
	EXPECT_FALSE(ghost->valid);
	click(0, spot);
	EXPECT_EQ(marker_count_of_type(_marker_model), huts + 1);
	EXPECT_NE(last_console_line().find("does not fit here"), std::string::npos) << last_console_line();
}

TEST_F(model_tools_test, the_ghost_turns_with_the_arrow_keys_and_snaps_with_constrain_to_grid)
{
	ASSERT_NE(look_at_hut(), nullptr);
	struct row
	{
		bool constrained;
		int key;
		angle expected;
	};
	// The casts wrap a sum or difference that leaves the range of an angle, just as the stored
	// facing wraps.
	const row rows[] = {
		{false, _tool_key_left, static_cast<angle>(MODEL_GHOST_START_FACING + MODEL_GHOST_STEP)},
		{false, _tool_key_right, static_cast<angle>(MODEL_GHOST_START_FACING - MODEL_GHOST_STEP)},
		{true, _tool_key_left, static_cast<angle>(MODEL_GHOST_START_FACING + MODEL_GHOST_QUARTER_TURN)},
		{true, _tool_key_right, static_cast<angle>(MODEL_GHOST_START_FACING - MODEL_GHOST_QUARTER_TURN)},
	};
	for (const row &row : rows)
	{
		SCOPED_TRACE(testing::Message() << row.constrained << " " << row.key);
		// Set before the tool is chosen, so that the reset ghost, the key and the hovers work
		// under the same setting.
		set_constrained(row.constrained);
		drevlund_select_tool(_tool_place_model); // resets the ghost
		drevlund_tool_key(row.key, 0);
		const model_ghost *ghost = model_ghost_get(_marker_model);
		EXPECT_EQ(ghost->facing, row.expected);
		// Called for its side effect: the reset ghost has no position, and this leaves it on a
		// valid place whose coordinates the grid check reads.
		QPoint spot = ghost_point(_marker_model, true);
		if (row.constrained)
		{
			EXPECT_EQ(ghost->position.x % WORLD_ONE, 0);
			EXPECT_EQ(ghost->position.y % WORLD_ONE, 0);
		}
		(void)spot;
	}
}

TEST_F(model_tools_test, a_model_cannot_be_placed_on_another_model_or_without_a_definition)
{
	const marker_data *hut = look_at_hut();
	ASSERT_NE(hut, nullptr);
	drevlund_select_tool(_tool_place_model);
	int32_t huts = marker_count_of_type(_marker_model);
	QPoint on_hut = screen_of(hut->location);
	hover(on_hut);
	const model_ghost *ghost = model_ghost_get(_marker_model);
	ASSERT_TRUE(ghost->has_position);
	EXPECT_FALSE(ghost->valid);
	// Shows that the place is refused because of the other model and not because the ghost hangs
	// over the map's edge.
	EXPECT_TRUE(ghost->footprint.inside_map);

	// A palette without model animations: the tool says why.
	while (marker_palette_entry *entry = marker_palette_entry_at(_marker_model_animation, 0)) ASSERT_TRUE(marker_palette_delete(entry, 0));
	// The entries were deleted straight from the palette, so the tools are told before one of them
	// is chosen.
	drevlund_tools_palette_changed();
	drevlund_select_tool(_tool_place_model_animation);
	int32_t animations = marker_count_of_type(_marker_model_animation);
	world_point3d ground;
	QPoint spot = ground_point(0.5, 0.8);
	ASSERT_TRUE(ground_under(spot, &ground));
	click(0, spot);
	EXPECT_EQ(marker_count_of_type(_marker_model_animation), animations);
	EXPECT_NE(last_console_line().find("no model animation to place"), std::string::npos) << last_console_line();
	EXPECT_FALSE(model_ghost_get(_marker_model_animation)->has_position);
	// The click must not have placed a model in place of the missing animation either.
	EXPECT_EQ(marker_count_of_type(_marker_model), huts);
}

TEST_F(model_tools_test, a_model_animation_is_placed_from_its_ghost)
{
	if (marker_palette_count_of_type(_marker_model_animation) == 0) GTEST_SKIP() << "the sample map's palette has no model animation";
	ASSERT_NE(look_at_hut(), nullptr);
	drevlund_select_tool(_tool_place_model_animation);
	const model_ghost *ghost = model_ghost_get(_marker_model_animation);
	EXPECT_EQ(ghost->facing, MODEL_ANIMATION_GHOST_START_FACING);
	QPoint spot = ghost_point(_marker_model_animation, true);
	EXPECT_TRUE(ghost->footprint.has_geometry) << "drawn from its model's geometry";
	world_point3d expected = ghost->position;
	// The height is looked up at the ghost's own x and y. The picked ground point may differ by a
	// unit, so an exact comparison with it could fail.
	EXPECT_EQ(expected.z, mesh_height_at(expected.x, expected.y, _mesh_height_ground));
	int32_t animations = marker_count_of_type(_marker_model_animation);
	click(0, spot);
	ASSERT_EQ(marker_count_of_type(_marker_model_animation), animations + 1);
	EXPECT_TRUE(model_animation_selected());
	const marker_data *marker = marker_find_by_object(_marker_model_animation, model_selected_object());
	ASSERT_NE(marker, nullptr);
	EXPECT_EQ(marker->location.x, expected.x);
	EXPECT_EQ(marker->location.y, expected.y);
	EXPECT_EQ(marker->location.z, expected.z);
	EXPECT_EQ(marker->facing, MODEL_ANIMATION_GHOST_START_FACING);
	EXPECT_EQ(marker->tilt, MARKER_TOOL_MODEL_ANIMATION_TILT);
}

TEST_F(model_tools_test, a_selected_model_moves_with_control_or_the_right_button_and_keeps_its_marker)
{
	// Both ways run on the same map, so the second round starts where the first one left the hut.
	// That is why the hut is looked at, selected and given a new target in each round.
	for (uint16_t modifiers : {control, static_cast<uint16_t>(_tool_modifier_right_button)})
	{
		SCOPED_TRACE(modifiers);
		const marker_data *hut = look_at_hut();
		ASSERT_NE(hut, nullptr);
		// Kept as values, since the marker is looked up anew after the drag. The same identifier
		// with the same object shows that the model was moved, not deleted and placed again.
		int16_t identifier = hut->identifier, object = hut->object_index;
		angle facing = hut->facing;
		select_hut(hut);
		QPoint target = free_spot_for(hut);
		world_point3d ground;
		ASSERT_TRUE(ground_under(target, &ground));
		drevlund_set_modified(false);
		model_drag(modifiers, roof_of(hut), target);

		const marker_data *moved = marker_find_by_identifier(_marker_model, identifier);
		ASSERT_NE(moved, nullptr) << "the marker is the same one";
		EXPECT_EQ(moved->object_index, object);
		EXPECT_NEAR(moved->location.x, ground.x, 2);
		EXPECT_NEAR(moved->location.y, ground.y, 2);
		EXPECT_EQ(moved->facing, facing);
		EXPECT_EQ(world_object_get(object)->position.x, moved->location.x);
		EXPECT_TRUE(drevlund_is_modified());
		EXPECT_EQ(model_selected_object(), object);
	}
}

TEST_F(model_tools_test, a_model_does_not_move_onto_another_model)
{
	const marker_data *hut = look_at_hut();
	ASSERT_NE(hut, nullptr);
	int16_t identifier = hut->identifier;
	world_point3d start = hut->location;
	// A second hut beside the first.
	drevlund_select_tool(_tool_place_model);
	QPoint spot = ghost_point(_marker_model, true);
	click(0, spot);
	// Placing a model selects it, so the selection leads to the second hut, whichever order the
	// markers are in.
	const world_object *second = world_object_get(model_selected_object());
	ASSERT_NE(second, nullptr);
	world_point3d second_at = second->position;
	// The second hut has to be in the drawn frame before the view is clicked again.
	render();

	hut = marker_find_by_identifier(_marker_model, identifier);
	select_hut(hut);
	model_drag(control, roof_of(hut), screen_of(second_at));
	hut = marker_find_by_identifier(_marker_model, identifier);
	// The drag ends in the middle of the second hut, where the footprints overlap, so the first
	// must be back at or still on its exact starting place.
	EXPECT_EQ(hut->location.x, start.x);
	EXPECT_EQ(hut->location.y, start.y);
}

TEST_F(model_tools_test, a_plain_drag_turns_the_selected_model_to_face_the_cursor)
{
	for (bool constrained : {false, true})
	{
		SCOPED_TRACE(constrained);
		set_constrained(constrained);
		const marker_data *hut = look_at_hut();
		ASSERT_NE(hut, nullptr);
		int16_t identifier = hut->identifier;
		world_point3d at = hut->location;
		select_hut(hut);
		QPoint target = free_spot_for(hut);
		world_point3d ground;
		ASSERT_TRUE(ground_under(target, &ground));
		model_drag(0, roof_of(hut), target);

		hut = marker_find_by_identifier(_marker_model, identifier);
		ASSERT_NE(hut, nullptr);
		EXPECT_EQ(hut->location.x, at.x) << "turning leaves it in place";
		// Turns the direction into angle units, 65536 to a full turn. Straight along +y atan2
		// gives a quarter turn, 16384; along -y it gives -16384, which the mask below makes 49152.
		double toward = std::atan2(double(ground.y - at.y), double(ground.x - at.x)) / (2 * M_PI) * 65536.0;
		int32_t expected = static_cast<int32_t>(std::lround(toward)) & 0xFFFF;
		// Rounds to the nearest quarter turn by adding half of one before the division. 10000
		// becomes 18192 / 16384 = 1, so 16384; 60000 becomes 4 quarters, 65536, which the mask
		// wraps to 0.
		if (constrained) expected = ((expected + 0x2000) / 0x4000 * 0x4000) & 0xFFFF;
		// The cast to 16 bits measures the short way round the circle: a facing of 65535 against
		// an expected 1 differs by 65534, which becomes -2, so the distance is 2.
		int32_t difference = std::abs(static_cast<int16_t>(hut->facing - expected));
		EXPECT_LE(difference, constrained ? 0 : 2) << hut->facing << " " << expected;
		EXPECT_EQ(world_object_get(hut->object_index)->facing, hut->facing);
		// The release must have ended the drag, or the next round would start in the middle of it.
		EXPECT_EQ(drevlund_tool_interaction()->drag_kind, _drag_none);
	}
}

TEST_F(model_tools_test, the_selected_model_is_drawn_tinted)
{
	const marker_data *hut = look_at_hut();
	ASSERT_NE(hut, nullptr);
	QPoint roof = roof_of(hut);
	// A reference, so the lambda below reads the pixels of the latest frame and not of the one
	// drawn when it was made.
	const drevlund_view_buffer &view = drevlund_get_globals()->view;
	auto pixel = [&view](QPoint point) { return view.pixels[static_cast<size_t>(point.y()) * view.row_bytes / 2 + point.x()]; };
	uint16_t plain = pixel(roof);
	select_hut(hut);
	render();
	EXPECT_NE(pixel(roof), plain);
	drevlund_select_tool(_tool_preview); // clears the selection
	render();
	// The same pixel has its old value back, so the change came from the selection and not from
	// the camera or the click.
	EXPECT_EQ(pixel(roof), plain);
}

TEST_F(model_tools_test, alt_drag_on_a_model_says_it_has_one_permutation)
{
	const marker_data *hut = look_at_hut();
	ASSERT_NE(hut, nullptr);
	angle facing = hut->facing;
	world_point3d at = hut->location;
	int16_t identifier = hut->identifier;
	select_hut(hut);
	// Cleared after the selection, so that a set flag could only come from the drag.
	drevlund_set_modified(false);
	model_drag(alt, roof_of(hut), free_spot_for(hut));
	EXPECT_NE(last_console_line().find("one permutation only"), std::string::npos) << last_console_line();
	hut = marker_find_by_identifier(_marker_model, identifier);
	EXPECT_EQ(hut->facing, facing);
	EXPECT_EQ(hut->location.x, at.x);
	EXPECT_FALSE(drevlund_is_modified());
}

TEST_F(model_tools_test, the_typed_model_location_with_its_refusals)
{
	number_dialogs_install(scripted_location);
	const marker_data *hut = look_at_hut();
	ASSERT_NE(hut, nullptr);
	int16_t identifier = hut->identifier;
	world_point3d start = hut->location;
	drevlund_update_menu_state();
	EXPECT_FALSE(enabled(_command_set_model_location));
	select_hut(hut);
	drevlund_update_menu_state();
	EXPECT_TRUE(enabled(_command_set_model_location));

	double width = mesh_width(), height = mesh_height();
	// A spot no model stands on: one cell right of the map's left edge.
	double free_x = 2, free_y = 2;
	// One attempt at the dialog. For a cancelled one the typed values are ignored; box is a part
	// of the expected message, or null when no message box may appear.
	struct row
	{
		const char *name;
		bool cancel;
		std::array<double, 3> typed;
		bool moves;
		const char *box;
	};
	// Typed values count in cells, not world units. An x equal to the map's width is already
	// refused, while 0.1 passes the range check and fails later because of the hut's footprint,
	// hence its different message.
	const row rows[] = {
		{"cancel", true, {0, 0, 0}, false, nullptr},
		{"x below the map", false, {-1, free_y, 0}, false, "X must lie between"},
		{"x beyond the map", false, {width, free_y, 0}, false, "X must lie between"},
		{"y beyond the map", false, {free_x, height + 3, 0}, false, "Y must lie between"},
		{"z too high", false, {free_x, free_y, 11}, false, "Z must lie between"},
		{"on the map's edge the hut hangs over", false, {0.1, free_y, 0}, false, "outside the map"},
		{"a free place", false, {free_x, free_y, 1.5}, true, nullptr},
	};
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.name);
		hut = marker_find_by_identifier(_marker_model, identifier);
		ASSERT_NE(hut, nullptr);
		// Selected again in each round, because a successful move clears the selection and the
		// command needs one.
		select_hut(hut);
		world_point3d before = hut->location;
		drevlund_set_modified(false);
		boxes.clear();
		// A cancelled round leaves the queue empty, which makes scripted_location return false;
		// earlier rounds have used up their own answers.
		if (!row.cancel) location_answers = {row.typed};
		frame->on_command(_command_set_model_location);
		hut = marker_find_by_identifier(_marker_model, identifier);
		ASSERT_NE(hut, nullptr);
		if (row.moves)
		{
			// The location is stored in whole world units, so the expected value is scaled by
			// WORLD_ONE and rounded in the same way for x, y and z.
			EXPECT_EQ(hut->location.x, static_cast<int32_t>(std::lround(row.typed[0] * double(WORLD_ONE))));
			EXPECT_EQ(hut->location.y, static_cast<int32_t>(std::lround(row.typed[1] * double(WORLD_ONE))));
			EXPECT_EQ(hut->location.z, static_cast<int32_t>(std::lround(row.typed[2] * double(WORLD_ONE))));
			EXPECT_EQ(world_object_get(hut->object_index)->position.z, hut->location.z);
			EXPECT_TRUE(drevlund_is_modified());
			EXPECT_FALSE(model_selected()) << "the selection is cleared";
			EXPECT_TRUE(boxes.empty());
		}
		else
		{
			EXPECT_EQ(hut->location.x, before.x);
			EXPECT_EQ(hut->location.y, before.y);
			EXPECT_EQ(hut->location.z, before.z);
			EXPECT_FALSE(drevlund_is_modified());
			if (row.box)
			{
				ASSERT_EQ(boxes.size(), 1u);
				EXPECT_NE(boxes[0].find(row.box), std::string::npos) << boxes[0];
			}
			else
			{
				EXPECT_TRUE(boxes.empty());
			}
		}
		// The camera follows the hut, so that select_hut finds its roof in view in the next round.
		observer_look_at(hut->location.x, hut->location.y);
		render();
	}
	(void)start;
	// The installed dialog function stays in force until it is replaced, so this test's own is
	// taken out again at the end.
	number_dialogs_install(scripted_value);
}

TEST_F(model_tools_test, removing_the_connectors_of_the_selection)
{
	drevlund_update_menu_state();
	EXPECT_FALSE(enabled(_command_remove_connector_from_selection));
	// A connector through two scenery posts.
	std::vector<int16_t> scenery;
	// Passing NONE starts the walk over the world's objects, and NONE comes back at its end. It
	// stops early once two posts are found.
	for (int16_t index = world_object_next(NONE); index != NONE && scenery.size() < 2; index = world_object_next(index))
	{
		if (object_marker_type(index) == _marker_scenery) scenery.push_back(index);
	}
	ASSERT_EQ(scenery.size(), 2u);
	ASSERT_TRUE(drevlund_connector_start());
	for (int16_t post : scenery) ASSERT_TRUE(drevlund_connector_add_post(post));
	// A connector may be refused here, depending on the two posts. The test accepts both outcomes
	// and branches on this result further down.
	bool kept = drevlund_connector_finish();
	int16_t connectors = drevlund_connectors_get()->count;

	// Selects one of the two posts, which is why the message below counts one removed post.
	object_select(scenery[0]);
	drevlund_update_menu_state();
	EXPECT_TRUE(enabled(_command_remove_connector_from_selection));
	drevlund_set_modified(false);
	frame->on_command(_command_remove_connector_from_selection);
	if (kept)
	{
		EXPECT_NE(last_console_line().find("Removed 1 selected post"), std::string::npos) << last_console_line();
		EXPECT_TRUE(drevlund_is_modified());
		// Again: nothing left to remove, and it says so.
		drevlund_set_modified(false);
		frame->on_command(_command_remove_connector_from_selection);
	}
	// Reached on both paths: after the second command if the connector was kept, or after the
	// first if there was none. Either way the last command found nothing to remove and must leave
	// the map unmodified.
	EXPECT_NE(last_console_line().find("None of the selected objects"), std::string::npos) << last_console_line();
	EXPECT_FALSE(drevlund_is_modified());
	(void)connectors;
}

// Real events ---------------------------------------------------------------------------------

class model_tools_events_test : public model_tools_test
{
protected:
	QWindow *window() const { return frame->windowHandle(); }
	// Test points are in the view's coordinates while the events go to the frame's window, so the
	// view's offset inside the frame is added.
	QPoint in_window(QPoint view_point) const { return frame->view()->mapTo(frame.get(), view_point); }

	void press(QPoint point, Qt::KeyboardModifiers keys = Qt::NoModifier)
	{
		QTest::mousePress(window(), Qt::LeftButton, keys, in_window(point));
		process_events();
	}
	void release(QPoint point, Qt::KeyboardModifiers keys = Qt::NoModifier)
	{
		QTest::mouseRelease(window(), Qt::LeftButton, keys, in_window(point));
		process_events();
	}
	void move(QPoint point)
	{
		QTest::mouseMove(window(), in_window(point));
		// The event alone doesn't move the real cursor, so it is put on the same point for code
		// that asks for the cursor's position.
		QCursor::setPos(frame->view()->mapToGlobal(point));
		process_events();
	}
};

TEST_F(model_tools_events_test, place_a_model_from_the_options_bar_and_move_it_with_control_drag)
{
	ASSERT_NE(look_at_hut(), nullptr);
	frame->activateWindow();
	frame->tools_palette()->button(_tool_place_model)->click();
	process_events();
	ASSERT_EQ(drevlund_current_tool(), _tool_place_model);
	QComboBox *models = frame->tool_options_bar()->tool_list(_tool_place_model);
	ASSERT_NE(models, nullptr);
	ASSERT_GT(models->count(), 0);
	models->setCurrentIndex(0);
	// setCurrentIndex doesn't emit activated, which Qt keeps for a choice by the user, so the
	// signal is sent by hand.
	emit models->activated(0);

	QPoint spot = ghost_point(_marker_model, true);
	move(spot);
	// The hover step is called directly, as no main loop runs here to do it; the ghost must be at
	// the spot before the press.
	drevlund_tool_hover(clock);
	ASSERT_TRUE(model_ghost_get(_marker_model)->valid);
	int32_t huts = marker_count_of_type(_marker_model);
	press(spot);
	release(spot);
	ASSERT_EQ(marker_count_of_type(_marker_model), huts + 1);
	int16_t placed = model_selected_object();
	ASSERT_NE(placed, NONE);
	const marker_data *marker = marker_find_by_object(_marker_model, placed);
	ASSERT_NE(marker, nullptr);
	int16_t identifier = marker->identifier;
	world_point3d at = marker->location;

	// Preview, the new model's roof, a Control drag to free ground.
	frame->tools_palette()->button(_tool_preview)->click();
	process_events();
	// Draws the new model without the ghost before its roof is projected and pressed.
	render();
	world_point3d roof = at;
	roof.z += 448;
	QPoint from = screen_of(roof);
	QPoint to = free_spot_for(marker_find_by_identifier(_marker_model, identifier));
	world_point3d ground;
	ASSERT_TRUE(ground_under(to, &ground));
	press(from, Qt::ControlModifier);
	ASSERT_EQ(model_selected_object(), placed);
	// Real events are timed by the editor's own clock and not by the test's, so the deadline has
	// to pass in real time before the drag step can start a drag.
	uint32_t deadline = drevlund_tool_interaction()->press_deadline;
	while (editor_clock() < deadline) QThread::msleep(5);
	// The main loop's drag step reads the cursor and the held keys (a move
	// event would carry no Control).
	QCursor::setPos(frame->view()->mapToGlobal(to));
	frame->drag();
	release(to, Qt::ControlModifier);

	// Looked up by identifier to show that the marker placed above is the one that moved; two
	// units of tolerance cover the rounding to whole pixels.
	marker = marker_find_by_identifier(_marker_model, identifier);
	ASSERT_NE(marker, nullptr);
	EXPECT_NEAR(marker->location.x, ground.x, 2);
	EXPECT_NEAR(marker->location.y, ground.y, 2);
	EXPECT_TRUE(drevlund_is_modified());
}

} // namespace
