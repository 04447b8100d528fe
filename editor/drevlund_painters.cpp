// drevlund_painters.cpp: the painters behind the Height Painter and Terrain
// Painting tools, their keys and the Undo of their strokes.

#include "drevlund_painters.h"

#include "drevlund_commands.h"
#include "drevlund_documents.h"
#include "drevlund_preferences.h"
#include "height_painter.h"
#include "terrain_painter.h"
#include "terrain_utils.h"
#include "terrain_window.h"

#include "console/console.h"
#include "render/overlay.h"
#include "render/pick.h"
#include "mesh.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// Drives the height and terrain painters: mouse samples become strokes, fills or single painted
// triangles, keys change the settings, and the brush outline is drawn where the cursor meets the
// ground. Control enters through drevlund_painter_services, where begin creates the painter,
// stroke takes the samples, stroke_end closes the stroke and end disposes of the painter. These
// functions share the small painters state, which tells the first sample of a stroke from the
// later ones. Settings live in the preferences record and are viewed in place as the painters' own
// structures, so a changed setting is handed on to whichever painter is active.
static_assert(offsetof(drevlund_preferences, height_merge_strokes) == 12 && offsetof(drevlund_preferences, terrain_merge_strokes) == 60,
	"the painters' settings lie in the record as the painters lay them out");
// The accessors below cast the address of a field in the record to a painter's structure, so a
// field moved on one side would make them read the wrong settings. Only one later field of each
// structure is compared; a change to the others needs the same care.
static_assert(offsetof(drevlund_preferences, height_filter_parameters) - offsetof(drevlund_preferences, height_merge_strokes) ==
	offsetof(height_painter_preferences, filter_parameters));
static_assert(offsetof(drevlund_preferences, terrain_radius) - offsetof(drevlund_preferences, terrain_merge_strokes) ==
	offsetof(terrain_painter_preferences, radius));

// Steps and bounds of the settings keys.
const float RADIUS_STEP = 0.25f, MINIMUM_RADIUS = 0.25f;
const float FEATHER_STEP = 0.25f;
const float RAISE_RATE_STEP = 1.0f / 120.0f;
const float ELEVATION_STEP = 0.25f;
// Also the floor of the filter effect rate, so the keys cannot bring that rate down to 0.
const float FILTER_RATE_STEP = 1.0f / 30.0f;
const float PARAMETER_STEP = 0.25f;
// Only the decrease key uses this floor; the increase key is held by MAXIMUM_SMOOTHING_RADIUS.
const float MINIMUM_SMOOTHING_KEY_RADIUS = 2.01f;
const float NOISE_STEP = 0.2f;
const float ZERO_SKIP = 0.0001f; // a step that lands this near 0 takes one more

// Indexed by filter_kind, so the order must follow the filter kinds. F1 to F4 choose entries 0 to
// 3.
static const char *const filter_messages[NUMBER_OF_HEIGHT_FILTERS] = {
	"Filter Tool: Elevation Adjustment", "Filter Tool: Absolute Elevation", "Filter Tool: Smooth", "Filter Tool: Noise"};

// The press of a terrain stroke decides between the fill (Shift) and the
// brush; a fill paints nothing more until the button comes up.
struct painters_globals
{
	// Becomes true once the first sample of a stroke has been handled. Until then a sample counts
	// as the press, and while it is true Undo is refused.
	bool stroke_open;
	bool filled;
};
static painters_globals painters;

// The result points into the record itself, so a key that writes through it changes the
// preferences directly. Null passes through as null.
height_painter_preferences *drevlund_height_painter_settings(drevlund_preferences *preferences)
{
	return preferences ? reinterpret_cast<height_painter_preferences *>(&preferences->height_merge_strokes) : nullptr;
}

terrain_painter_preferences *drevlund_terrain_painter_settings(drevlund_preferences *preferences)
{
	return preferences ? reinterpret_cast<terrain_painter_preferences *>(&preferences->terrain_merge_strokes) : nullptr;
}

// A painter that is not active is passed over; begin gives it the settings when it is created.
void drevlund_painters_settings_changed(void)
{
	drevlund_preferences *preferences = drevlund_preferences_load();
	if (height_painter_active()) height_painter_set_preferences(drevlund_height_painter_settings(preferences));
	if (terrain_painter_active()) terrain_painter_set_preferences(drevlund_terrain_painter_settings(preferences));
}

static const char *tool_name(int tool)
{
	// The first character of the tooltip is skipped, so a tooltip must not be empty.
	return mesh_tool_table[tool].tooltip + 1;
}

// Tool switch ----------------------------------------------------------------------------------

static void begin(int tool)
{
	// A stroke left open by the previous tool would make the next press look like a later sample.
	painters = {};
	drevlund_preferences *preferences = drevlund_preferences_load();
	bool created = tool == _tool_height_painter ? height_painter_new() : terrain_painter_new();
	// The tool stays chosen without its painter. painter_exists then turns its strokes away.
	if (!created)
	{
		console_print_line("%s: not enough memory for the painter; it paints nothing.", tool_name(tool));
		return;
	}
	if (tool == _tool_height_painter) height_painter_set_preferences(drevlund_height_painter_settings(preferences));
	else terrain_painter_set_preferences(drevlund_terrain_painter_settings(preferences));
}

static void end(int tool)
{
	painters = {};
	// The active test covers a begin that could not create its painter.
	if (tool == _tool_height_painter && height_painter_active()) height_painter_dispose();
	if (tool == _tool_terrain_painting && terrain_painter_active()) terrain_painter_dispose();
	drevlund_update_menu_state();
}

// Samples --------------------------------------------------------------------------------------

static painter_point mesh_units(const world_point2d *point)
{
	// One mesh cell becomes 1.0, the unit of the radius and feather settings: a point at one and a
	// half times WORLD_ONE gives 1.5.
	const float one = static_cast<float>(WORLD_ONE);
	return {static_cast<float>(point->x) / one, static_cast<float>(point->y) / one};
}

static bool painter_exists(int tool)
{
	bool exists = tool == _tool_height_painter ? height_painter_active() : terrain_painter_active();
	// stroke opens the stroke only after its first sample, so the message appears once per press
	// and not for each sample of a drag.
	if (!exists && !painters.stroke_open) console_print_line("%s: the painter could not be created; it paints nothing.", tool_name(tool));
	return exists;
}

// A press with Shift fills, the right button paints the single triangle under the point, and
// anything else goes to the brush. The first two work without the terrain painter, which is why
// its existence is tested only after them.
static void terrain_sample(const world_point2d *point, bool shift, bool right_button, uint32_t ticks, bool press)
{
	if (press && shift)
	{
		// Everything but the clicked triangle's type stops the fill.
		int16_t clicked = mesh_terrain_type(point->x, point->y);
		// The shift turns world units into cell numbers for the fill.
		flood_fill_terrain(point->x >> WORLD_ONE_BITS, point->y >> WORLD_ONE_BITS, flood_fill_walls_for(clicked));
		painters.filled = true;
		drevlund_set_modified(true);
		return;
	}
	// While the button is held after a fill, further samples do nothing, even if Shift has been
	// let go.
	if (painters.filled) return;
	if (right_button)
	{
		// The map counts as modified only when the call reports true.
		if (paint_terrain_triangle(point)) drevlund_set_modified(true);
		return;
	}
	if (!painter_exists(_tool_terrain_painting)) return;
	terrain_painter_stroke(mesh_units(point), static_cast<int32_t>(ticks));
	drevlund_set_modified(true);
}

static void stroke(int tool, const world_point2d *point, bool shift, bool right_button, uint32_t ticks)
{
	// Must be read before stroke_open is set below, or no sample would ever count as the press.
	bool press = !painters.stroke_open;
	if (tool == _tool_height_painter)
	{
		if (painter_exists(tool))
		{
			height_painter_stroke(shift, mesh_units(point), static_cast<int32_t>(ticks));
			drevlund_set_modified(true);
		}
	}
	else if (tool == _tool_terrain_painting)
	{
		terrain_sample(point, shift, right_button, ticks, press);
	}
	painters.stroke_open = true;
	// The menu is refreshed once per stroke, at the press, and not for each sample.
	if (press) drevlund_update_menu_state();
}

static void stroke_end(int tool)
{
	if (tool == _tool_height_painter && height_painter_active()) height_painter_end_stroke();
	if (tool == _tool_terrain_painting && terrain_painter_active()) terrain_painter_end_stroke();
	// Clears both the open stroke and the fill mark, so the next sample is a press again and may
	// choose anew between fill and brush.
	painters = {};
	drevlund_update_menu_state();
}

// Undo -------------------------------------------------------------------------------------------

static int16_t undo_state(int tool)
{
	if (tool == _tool_height_painter) return height_painter_undo_state();
	if (tool == _tool_terrain_painting) return terrain_painter_undo_state();
	// The other tools keep no strokes here, so Undo has nothing to offer while one of them is
	// current.
	return _painter_undo_nothing;
}

bool drevlund_painter_undo_available(void)
{
	return undo_state(drevlund_current_tool()) != _painter_undo_nothing;
}

bool drevlund_painter_undo(void)
{
	int tool = drevlund_current_tool();
	// Read before the undo runs, because the message afterwards must tell what was done, and the
	// same command both undoes and redoes.
	int16_t state = undo_state(tool);
	// A stroke under way is finished before it is undone.
	if (state == _painter_undo_nothing || painters.stroke_open)
	{
		console_print_line(state == _painter_undo_nothing ? "Nothing to undo." : "Let go of the mouse button first.");
		return false;
	}
	if (tool == _tool_height_painter) height_painter_undo();
	else terrain_painter_undo();
	console_print_line(state == _painter_undo_redo ? "Redone the last stroke." : "Undone the last stroke.");
	drevlund_set_modified(true);
	drevlund_update_menu_state();
	return true;
}

// Keys -------------------------------------------------------------------------------------------

// value ± step, stepping once more over 0.
static float step_over_zero(float value, float step)
{
	value += step;
	// Float steps may miss 0 by a hair, hence the tolerance. From 0.25 a step of -0.25 lands on 0
	// and is taken again, giving -0.25.
	if (std::fabs(value) < ZERO_SKIP) value += step;
	return value;
}

// The last step is cut short at the floor: a radius of 0.4 with step and floor 0.25 goes to 0.25,
// not 0.15. A value already below the floor is left as it is, not raised.
static void decrease_with_floor(float *value, float step, float floor, const char *format)
{
	// Already at its least (float steps may stop a hair above it): nothing changes, nothing is said.
	if (*value <= floor + ZERO_SKIP) return;
	*value = std::max(*value - step, floor);
	console_print_line(format, *value);
}

// Sets no upper limit; a caller that needs one must test before calling, as parameter_key does for
// the smoothing radius.
static void increase(float *value, float step, const char *format)
{
	*value += step;
	console_print_line(format, *value);
}

// One pair of keys changes a different value for each height tool: the raise rate, which skips 0,
// the flatten elevation, which may pass through 0 and below, or the filter effect rate.
static void rate_key(height_painter_preferences *p, bool up)
{
	switch (p->height_tool)
	{
	case _height_tool_raise:
		p->raise_rate = step_over_zero(p->raise_rate, up ? RAISE_RATE_STEP : -RAISE_RATE_STEP);
		console_print_line(up ? "Increased raise rate to %.3f" : "Decreased raise rate to %.3f", p->raise_rate);
		break;
	case _height_tool_flatten:
		p->elevation += up ? ELEVATION_STEP : -ELEVATION_STEP;
		console_print_line(up ? "Increased elevation to %.3f" : "Decreased elevation to %.3f", p->elevation);
		break;
	// Takes the filter tool and also a stored height_tool outside the known values.
	default:
		if (up) increase(&p->filter_effect_rate, FILTER_RATE_STEP, "Increased filter effect rate to %.3f");
		else decrease_with_floor(&p->filter_effect_rate, FILTER_RATE_STEP, FILTER_RATE_STEP, "Decreased filter effect rate to %.3f");
		break;
	}
}

static void parameter_key(height_painter_preferences *p, bool up)
{
	// The kind comes from stored preferences and indexes an array, so a value out of range is
	// pulled to the nearest filter.
	int16_t kind = std::clamp<int16_t>(p->filter_kind, 0, NUMBER_OF_HEIGHT_FILTERS - 1);
	float *value = &p->filter_parameters[kind];
	switch (kind)
	{
	case _filter_elevation_adjustment:
		*value = step_over_zero(*value, up ? PARAMETER_STEP : -PARAMETER_STEP);
		console_print_line(up ? "Increased elevation adjustment to %.3f" : "Decreased elevation adjustment to %.3f", *value);
		break;
	case _filter_absolute_elevation:
		*value += up ? PARAMETER_STEP : -PARAMETER_STEP;
		console_print_line(up ? "Increased absolute elevation to %.3f" : "Decreased absolute elevation to %.3f", *value);
		break;
	case _filter_smooth:
		if (!up)
		{
			// The last step down may be a short one: 2.2 goes to 2.01, not 1.95.
			decrease_with_floor(value, PARAMETER_STEP, MINIMUM_SMOOTHING_KEY_RADIUS, "Decreased smoothing radius to %.3f");
		}
		else if (*value + PARAMETER_STEP > MAXIMUM_SMOOTHING_RADIUS)
		{
			console_print_line("The smoothing radius cannot go above %.3f", MAXIMUM_SMOOTHING_RADIUS);
		}
		else
		{
			increase(value, PARAMETER_STEP, "Increased smoothing radius to %.3f");
		}
		break;
	default:
		// The step is also the floor, so the noise keys stop at 0.2.
		if (up) increase(value, NOISE_STEP, "Increased noise to %.3f");
		else decrease_with_floor(value, NOISE_STEP, NOISE_STEP, "Decreased noise to %.3f");
		break;
	}
}

// Any shape other than the circle becomes the circle, so an unknown stored value is put right by
// one press.
static void brush_shape_key(int16_t *shape)
{
	*shape = *shape == _brush_circle ? static_cast<int16_t>(_brush_square) : static_cast<int16_t>(_brush_circle);
	console_print_line("%s", *shape == _brush_circle ? "Circle Brush" : "Square Brush");
}

static void radius_key(float *radius, bool up)
{
	if (up) increase(radius, RADIUS_STEP, "Increased brush radius to %.3f");
	else decrease_with_floor(radius, RADIUS_STEP, MINIMUM_RADIUS, "Decreased brush radius to %.3f");
}

static bool height_key(height_painter_preferences *p, int key_code)
{
	switch (key_code)
	{
	// The distance from F1 is the filter kind, so F3 gives 2 and picks the smooth filter's
	// message. This needs the four key codes to follow one another.
	case _tool_key_f1:
	case _tool_key_f1 + 1:
	case _tool_key_f1 + 2:
	case _tool_key_f1 + 3:
		p->height_tool = _height_tool_filter;
		p->filter_kind = static_cast<int16_t>(key_code - _tool_key_f1);
		console_print_line("%s", filter_messages[p->filter_kind]);
		return true;
	case _tool_key_f1 + 6: // F7
		// The stored tool is brought into range before 1 is added, and the remainder takes the
		// last tool back to tool 0.
		p->height_tool = static_cast<int16_t>((std::clamp<int16_t>(p->height_tool, 0, NUMBER_OF_HEIGHT_TOOLS - 1) + 1) % NUMBER_OF_HEIGHT_TOOLS);
		if (p->height_tool == _height_tool_raise) console_print_line("Raise Tool");
		else if (p->height_tool == _height_tool_flatten) console_print_line("Flatten Tool");
		else console_print_line("%s", filter_messages[std::clamp<int16_t>(p->filter_kind, 0, NUMBER_OF_HEIGHT_FILTERS - 1)]);
		return true;
	case _tool_key_f1 + 7: brush_shape_key(&p->brush_shape); return true;
	case _tool_key_f1 + 8: radius_key(&p->radius, false); return true;
	case _tool_key_f1 + 9: radius_key(&p->radius, true); return true;
	// Feather may reach 0, unlike the radius, and the outer outline is then not drawn.
	case _tool_key_f1 + 10: decrease_with_floor(&p->feather, FEATHER_STEP, 0.0f, "Decreased brush feather to %.3f"); return true;
	case _tool_key_f12: increase(&p->feather, FEATHER_STEP, "Increased brush feather to %.3f"); return true;
	case _tool_key_decrease_rate: rate_key(p, false); return true;
	case _tool_key_increase_rate: rate_key(p, true); return true;
	case _tool_key_decrease_parameter: parameter_key(p, false); return true;
	case _tool_key_increase_parameter: parameter_key(p, true); return true;
	default: return false;
	}
}

// F8 to F10 do the same as in height_key; the other keys are left unused, so key reports false for
// them.
static bool terrain_key(terrain_painter_preferences *p, int key_code)
{
	switch (key_code)
	{
	case _tool_key_f1 + 7: brush_shape_key(&p->brush_shape); return true;
	case _tool_key_f1 + 8: radius_key(&p->radius, false); return true;
	case _tool_key_f1 + 9: radius_key(&p->radius, true); return true;
	default: return false;
	}
}

static bool key(int tool, int key_code, uint16_t)
{
	if (key_code == _tool_key_delete)
	{
		// The key counts as used even when there was nothing to undo, and no settings are loaded
		// for it.
		drevlund_painter_undo();
		return true;
	}
	drevlund_preferences *preferences = drevlund_preferences_load();
	if (!preferences) return false;
	bool used = tool == _tool_height_painter ? height_key(drevlund_height_painter_settings(preferences), key_code)
											 : terrain_key(drevlund_terrain_painter_settings(preferences), key_code);
	// The settings were changed in the record, and the active painter is given them at once so the
	// next sample uses them.
	if (used) drevlund_painters_settings_changed();
	return used;
}

// The entries are matched by position, so their order must be that of the members of
// painter_services.
const painter_services drevlund_painter_services = {begin, end, stroke, stroke_end, key};

// Outlines -----------------------------------------------------------------------------------------

enum
{
	MINIMUM_OUTLINE_SEGMENTS = 16,
};

// A world point on the ground, false off the map.
static bool ground_point(double x, double y, world_point3d *point)
{
	int32_t width = mesh_width(), height = mesh_height();
	// The range is tested on the doubles, before the casts, so a point far off the map cannot
	// overflow world_distance. The last row and column of points are themselves outside, since the
	// upper bounds are not included.
	if (x < 0 || y < 0 || x >= static_cast<double>(width - 1) * WORLD_ONE || y >= static_cast<double>(height - 1) * WORLD_ONE) return false;
	point->x = static_cast<world_distance>(x);
	point->y = static_cast<world_distance>(y);
	point->z = mesh_height_at(point->x, point->y, _mesh_height_ground);
	return true;
}

// The outline of radius (mesh units) around center in the brush's shape;
// a segment shows only when both its ends lie on the ground.
static void draw_outline(const world_point3d *center, int16_t shape, float radius)
{
	double r = static_cast<double>(radius) * WORLD_ONE;
	// Written as a negation so that a NaN radius is turned away along with zero and negative ones.
	if (!(r > 0)) return;
	uint16_t yellow = render_overlay_color(255, 255, 0);
	std::vector<world_point3d> corners;
	std::vector<bool> on_ground;
	// Both lists grow together. A point off the map still adds a zero corner, which keeps the
	// indices in step and breaks the outline there instead of joining its neighbours.
	auto add = [&](double x, double y) {
		world_point3d point = {};
		on_ground.push_back(ground_point(x, y, &point));
		corners.push_back(point);
	};
	if (shape == _brush_square)
	{
		// About one segment per mesh unit of side, at least 16: radius 20 gives 40 per side,
		// radius 3 would give 6 and gets 16. The cap is applied before the cast, so a huge radius
		// cannot overflow the integer.
		int32_t per_side = std::max<int32_t>(MINIMUM_OUTLINE_SEGMENTS, static_cast<int32_t>(std::min(r * 2 / WORLD_ONE, 4096.0)));
		// Each row holds a start and an end corner in multiples of r. Every side begins where the
		// one before ended, so the steps leave out the end point and no corner is added twice.
		const double sides[4][4] = {{-1, -1, 1, -1}, {1, -1, 1, 1}, {1, 1, -1, 1}, {-1, 1, -1, -1}};
		for (const auto &side : sides)
		{
			for (int32_t step = 0; step < per_side; step++)
			{
				double t = static_cast<double>(step) / per_side;
				add(center->x + r * (side[0] + (side[2] - side[0]) * t), center->y + r * (side[1] + (side[3] - side[1]) * t));
			}
		}
	}
	else
	{
		// 6 times the radius is close to the circumference, so segments are about one mesh unit
		// long: radius 10 gives 60, while radius 2 would give 12 and gets 16.
		int32_t segments = std::max<int32_t>(MINIMUM_OUTLINE_SEGMENTS, static_cast<int32_t>(std::min(r * 6 / WORLD_ONE, 16384.0)));
		for (int32_t step = 0; step < segments; step++)
		{
			double angle = 2 * 3.14159265358979323846 * step / segments;
			add(center->x + r * std::cos(angle), center->y + r * std::sin(angle));
		}
	}
	for (size_t index = 0; index < corners.size(); index++)
	{
		// The remainder joins the last corner to the first and closes the outline.
		size_t next = (index + 1) % corners.size();
		if (on_ground[index] && on_ground[next]) render_overlay_world_line(&corners[index], &corners[next], yellow);
	}
}

void drevlund_draw_brush_outlines(void)
{
	int tool = drevlund_current_tool();
	const mesh_tool_interaction *state = drevlund_tool_interaction();
	if ((tool != _tool_height_painter && tool != _tool_terrain_painting) || !state->cursor_inside) return;
	pick_begin_point(static_cast<int16_t>(state->cursor_x), static_cast<int16_t>(state->cursor_y), _pick_surface_point);
	pick_result hit;
	// With no ground under the cursor there is no centre to draw around.
	if (pick_next(&hit) != _pick_surface_point) return;
	world_point3d center = hit.point;
	if (tool == _tool_height_painter)
	{
		// The settings are taken from the painter, not the record, so the outline shows the brush
		// that really paints.
		const height_painter_preferences *p = height_painter_get_preferences();
		if (!p) return;
		draw_outline(&center, p->brush_shape, p->radius);
		// The outer line marks where the feather ends: radius 2 with feather 0.5 draws a second
		// outline at 2.5.
		if (p->feather > 0) draw_outline(&center, p->brush_shape, p->radius + p->feather);
	}
	else
	{
		const terrain_painter_preferences *p = terrain_painter_get_preferences();
		if (p) draw_outline(&center, p->brush_shape, p->radius);
	}
}
