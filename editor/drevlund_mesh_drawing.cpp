// drevlund_mesh_drawing.cpp: the marks over the 3D view.

#include "drevlund_mesh_drawing.h"

#include "drevlund_mesh_selection.h"
#include "drevlund_model_selection.h"
#include "drevlund_object_selection.h"
#include "drevlund_painters.h"
#include "drevlund_tools.h"
#include "map_action_marks.h"
#include "terrain_utils.h"

#include "console/console.h"
#include "cseries/cseries.h"
#include "markers.h"
#include "mesh.h"
#include "render/overlay.h"
#include "render/view.h"
#include "world/objects.h"

#include <algorithm>
#include <cmath>

// Draws the editor's marks over the finished 3D view and supplies the text shown with it. The
// marks on mesh triangles, objects and selected models come from walking the renderer's drawing
// list for the frame, while ghosts and facing arrows are built from world points.
// drevlund_draw_overlays is the entry point: it picks the marks by the current tool and draws them
// in a fixed order. Projected mesh points are kept in a static cache stamped with the frame
// number. Sound source labels and recent console lines are returned to the caller as data instead
// of being drawn.
enum
{
	HALF_OPACITY = 128, // of 256
	SUBMESH_POINTS = 32,
	FACING_ARROW_HEAD_TURN = 4096,
};

struct mark_colors
{
	uint16_t overlay, selected_vertex, label, selected_object, highlighted_object, rubber_band, connector, media;
};

// The values are matched to the fields of mark_colors by position alone, so a field added or moved
// there needs the same change here or the marks silently swap colours.
static mark_colors colors(void)
{
	return {render_overlay_color(255, 0, 0),   render_overlay_color(255, 255, 0), render_overlay_color(227, 28, 196),
		render_overlay_color(255, 255, 0), render_overlay_color(160, 160, 160), render_overlay_color(255, 255, 255),
		render_overlay_color(255, 0, 255), render_overlay_color(255, 0, 0)};
}

// A terrain type's fill in the terrain-filled view: its colour in the type
// table, at its overlay weight; none for a weight of 0.
static uint32_t terrain_tint(int16_t type)
{
	terrain_type_color_value color = terrain_type_color(type);
	// The shift brings a 16-bit channel down to the 8 bits the overlay colour takes: 0xE300
	// becomes 227.
	return render_overlay_tint(render_overlay_color(color.red >> 8, color.green >> 8, color.blue >> 8), terrain_type_overlay(type));
}

static world_point3d mesh_point(const mesh_cell *cells, int32_t width, int32_t height, int32_t column, int32_t row)
{
	int32_t c = std::clamp(column, 0, width - 1), r = std::clamp(row, 0, height - 1);
	// Only the height lookup is clamped, not the position. At column == width the point still lies
	// at width * WORLD_ONE and borrows the height of the last column.
	return {column * WORLD_ONE, row * WORLD_ONE, cells[static_cast<size_t>(r) * width + c].height};
}

// Each mesh point is projected once a frame, however many triangles share it.
struct projection_cache
{
	std::vector<render_overlay_point> points;
	std::vector<uint32_t> frames; // the frame each point was projected for
	std::vector<uint32_t> tints;  // per drawing-list entry
	const mesh_cell *cells;       // the grid the points belong to
};

static projection_cache cache;

// The caller must size the cache for this grid first and pass a frame other than 0. The reference
// points into cache.points, so it holds only until that vector is assigned again.
static const render_overlay_point &projected(const mesh_cell *cells, int32_t width, int32_t height, int32_t column, int32_t row, uint32_t frame)
{
	size_t index = static_cast<size_t>(std::clamp(row, 0, height - 1)) * width + std::clamp(column, 0, width - 1);
	if (cache.frames[index] != frame)
	{
		world_point3d point = mesh_point(cells, width, height, column, row);
		render_overlay_project(&point, &cache.points[index]);
		cache.frames[index] = frame;
	}
	return cache.points[index];
}

void drevlund_draw_mesh_overlay(int16_t wireframe_mode, const mesh_cell *cells, int32_t width, int32_t height)
{
	if (wireframe_mode == _wireframe_none) return;
	// Without a grid from the caller the loaded map's own cells are used, and the width and height
	// passed in are replaced with them.
	if (!cells)
	{
		cells = mesh_cells();
		width = mesh_width();
		height = mesh_height();
	}
	if (!cells || width <= 0 || height <= 0) return;
	int32_t count = 0;
	const render_drawing_entry *entries = render_drawing_list(&count);
	if (!entries) return;
	const mark_colors color = colors();
	bool marks = mesh_selection_any();
	uint32_t frame = render_overlay_frame_number() + 1; // 0 marks a point never projected
	size_t points = static_cast<size_t>(width) * height;
	// Starting over is needed only when the grid changes address or size. On other frames the new
	// frame number alone makes the old projections stale, so nothing has to be cleared.
	if (cache.points.size() != points || cache.cells != cells)
	{
		cache.cells = cells;
		cache.points.assign(points, render_overlay_point{});
		cache.frames.assign(points, 0);
	}

	bool filled = wireframe_mode == _wireframe_terrain_filled || wireframe_mode == _wireframe_reflection_filled;
	if (filled)
	{
		// The fills first, so that the edges stay clear over them.
		cache.tints.assign(static_cast<size_t>(count), 0);
		// The tints run parallel to the drawing list. Entries skipped here keep their 0, so an
		// index always means the same entry in both.
		for (int32_t index = 0; index < count; index++)
		{
			const render_drawing_entry &entry = entries[index];
			if (entry.kind != _render_entry_mesh_triangle || (entry.flags & (1u << _render_entry_not_drawn_bit))) continue;
			// The lowest column and row among the corners name the cell that holds the triangle:
			// corners (5,7), (6,7) and (6,8) give cell (5,7).
			int32_t column = std::clamp<int32_t>(std::min({entry.corners[0][0], entry.corners[1][0], entry.corners[2][0]}), 0, width - 1);
			int32_t row = std::clamp<int32_t>(std::min({entry.corners[0][1], entry.corners[1][1], entry.corners[2][1]}), 0, height - 1);
			const mesh_cell &cell = cells[static_cast<size_t>(row) * width + column];
			// Bit 0 of the code tells the two triangles of a cell apart. With a low flag byte of
			// 0x52, the primary half has terrain type 2 and the other half type 5.
			bool primary = entry.code & 1;
			if (wireframe_mode == _wireframe_terrain_filled)
			{
				// The terrain type of the triangle's own half of the cell.
				int16_t terrain = static_cast<int16_t>(primary ? cell.flags & 0x0F : (cell.flags >> 4) & 0x0F);
				// A connector mark wins over the terrain type and covers both halves of the cell.
				cache.tints[index] = (cell.flags & (1u << _cell_connector_mark_bit)) ? render_overlay_tint(color.connector, RENDER_OVERLAY_HALF_OPACITY)
																					   : terrain_tint(terrain);
			}
			else if (cell.flags & (1u << (primary ? _cell_primary_media_bit : _cell_secondary_media_bit)))
			{
				cache.tints[index] = render_overlay_tint(color.media, RENDER_OVERLAY_HALF_OPACITY);
			}
		}
		render_overlay_tint_entries(cache.tints.data(), count);
	}

	for (int32_t index = 0; index < count; index++)
	{
		const render_drawing_entry &entry = entries[index];
		if (entry.kind != _render_entry_mesh_triangle || (entry.flags & (1u << _render_entry_not_drawn_bit))) continue;
		const render_overlay_point *corners[3];
		// These pointers into the cache stay good through the loop because the cache is not
		// resized after the check above.
		for (int corner = 0; corner < 3; corner++) corners[corner] = &projected(cells, width, height, entry.corners[corner][0], entry.corners[corner][1], frame);

		// The reflection view shows its fills without edges, but the selected vertices below are
		// still drawn.
		for (int edge = 0; edge < 3 && wireframe_mode != _wireframe_reflection_filled; edge++)
		{
			// An edge is kept when it runs to a higher row, or along one row to a higher column:
			// (3,4) to (4,4) is drawn here, (4,4) to (3,4) is not.
			const int16_t *a = entry.corners[edge], *b = entry.corners[(edge + 1) % 3];
			// Neighbouring triangles share an edge the other way round: one of
			// them draws it.
			if (a[1] > b[1] || (a[1] == b[1] && a[0] > b[0])) continue;
			bool wanted = true;
			// The cells view leaves out the diagonals. The submesh view keeps only edges lying on
			// a multiple of 32, so one along column 64 shows and one along column 65 does not.
			// Other modes that reach this point draw both kinds.
			if (wireframe_mode == _wireframe_cells) wanted = a[0] == b[0] || a[1] == b[1];
			else if (wireframe_mode == _wireframe_submeshes) wanted = (a[0] == b[0] && a[0] % SUBMESH_POINTS == 0) || (a[1] == b[1] && a[1] % SUBMESH_POINTS == 0);
			if (wanted) render_overlay_projected_line(corners[edge], corners[(edge + 1) % 3], color.overlay);
		}

		if (!marks) continue;
		// A selected vertex shows as a star of strokes along its edges.
		for (int corner = 0; corner < 3; corner++)
		{
			if (!mesh_selection_is_selected(entry.corners[corner][0], entry.corners[corner][1])) continue;
			// Each triangle adds one stroke per selected corner, along the edge that leaves it.
			// The star comes from all the triangles around the vertex together.
			const render_overlay_point &from = *corners[corner], &to = *corners[(corner + 1) % 3];
			// Averaging is right for the depth as well, since inverse z changes linearly across
			// the screen. The midpoint counts as in front only if both ends do.
			render_overlay_point half = {(from.x + to.x) / 2, (from.y + to.y) / 2, (from.inverse_z + to.inverse_z) / 2, from.in_front && to.in_front};
			render_overlay_projected_line(&from, &half, color.selected_vertex);
		}
	}
}

static void draw_object_frames(void)
{
	int32_t count = 0;
	const render_drawing_entry *entries = render_drawing_list(&count);
	if (!entries) return;
	const mark_colors color = colors();
	for (int32_t index = 0; index < count; index++)
	{
		const render_drawing_entry &entry = entries[index];
		if (entry.kind != _render_entry_object || (entry.flags & (1u << _render_entry_not_drawn_bit))) continue;
		const world_object *object = world_object_get(entry.object_index);
		if (!object) continue;
		uint16_t frame_color;
		// Selection is tested first, so an object that is both selected and highlighted gets the
		// selected colour.
		if (object->editor_flags & _object_selected_flag) frame_color = color.selected_object;
		else if (object->editor_flags & static_cast<uint32_t>(_object_highlighted_flag)) frame_color = color.highlighted_object;
		else continue;
		// For an object entry the first two corners hold screen positions, left top and right
		// bottom, not mesh columns and rows.
		render_overlay_screen_frame(entry.corners[0][0] - 1, entry.corners[0][1] - 1, entry.corners[1][0], entry.corners[1][1], frame_color);
	}
}

// A line over the ground from a to b, in pieces that follow its heights.
static void draw_ground_line(const world_point3d &a, const world_point3d &b, uint16_t color)
{
	enum { PIECES = 8, LIFT = 8 };
	world_point3d from = {a.x, a.y, mesh_height_at(a.x, a.y, _mesh_height_surface) + LIFT};
	for (int piece = 1; piece <= PIECES; piece++)
	{
		// Multiplying before dividing makes the last piece end exactly on b. Over a distance of
		// 100 the steps are 12, 25, 37 and so on up to 100, where adding 100 / 8 eight times would
		// stop at 96.
		world_point3d to = {a.x + (b.x - a.x) * piece / PIECES, a.y + (b.y - a.y) * piece / PIECES, 0};
		to.z = mesh_height_at(to.x, to.y, _mesh_height_surface) + LIFT;
		render_overlay_world_line(&from, &to, color);
		from = to;
	}
}

// Turns are fractions of a full circle, so 0.25 points along positive y. The z is left at 0
// because draw_ground_line takes its heights from the mesh.
static world_point3d point_toward(const world_point3d &from, double turns, int32_t length)
{
	double radians = turns * 2.0 * M_PI;
	return {from.x + static_cast<int32_t>(std::lround(length * std::cos(radians))), from.y + static_cast<int32_t>(std::lround(length * std::sin(radians))), 0};
}

static void draw_facing_arrow(const world_point3d &anchor, angle facing, uint16_t color)
{
	double turns = facing / double(NUMBER_OF_ANGLES);
	world_point3d tip = point_toward(anchor, turns, FACING_ARROW_LENGTH);
	draw_ground_line(anchor, tip, color);
	// Half a turn added to the facing points from the tip back along the shaft. The two head
	// strokes open from there by the same angle on either side.
	double back = turns + 0.5, side = double(FACING_ARROW_HEAD_TURN) / double(NUMBER_OF_ANGLES);
	draw_ground_line(tip, point_toward(tip, back + side, FACING_ARROW_HEAD_LENGTH), color);
	draw_ground_line(tip, point_toward(tip, back - side, FACING_ARROW_HEAD_LENGTH), color);
}

// The selected model (or model animation) shows tinted, so that a click
// on it is seen to have chosen it.
static void draw_selected_model(void)
{
	int16_t selected = model_selected_object();
	if (selected == NONE) return;
	int32_t count = 0;
	const render_drawing_entry *entries = render_drawing_list(&count);
	if (!entries || count <= 0) return;
	// Static so that its memory is reused from frame to frame; the assign below clears the old
	// tints.
	static std::vector<uint32_t> tints;
	tints.assign(static_cast<size_t>(count), 0);
	bool any = false;
	for (int32_t index = 0; index < count; index++)
	{
		if (entries[index].kind != _render_entry_model_triangle || entries[index].object_index != selected) continue;
		tints[static_cast<size_t>(index)] = 0x10000u | colors().selected_object;
		any = true;
	}
	// Nothing is sent when the selected object has no triangle in this frame's list, for instance
	// when it is out of view.
	if (any) render_overlay_tint_entries(tints.data(), count);
}

// The ghost of the current placing tool: its box turned with it, yellow
// where it fits and grey where it does not, and its facing arrow.
static void draw_ghost(int16_t marker_type)
{
	const model_ghost *ghost = model_ghost_get(marker_type);
	const render_view_data *view = render_last_view();
	if (!ghost->has_position || !view) return;
	const model_footprint &footprint = ghost->footprint;
	uint16_t color = ghost->valid ? colors().selected_object : render_overlay_color(128, 128, 128);
	if (footprint.has_geometry)
	{
		world_point3d floor[4], roof[4];
		for (int corner = 0; corner < 4; corner++)
		{
			// The footprint corners are already world positions in x and y, while its minimum and
			// maximum z are offsets from the ghost's own height.
			floor[corner] = {footprint.corners[corner].x, footprint.corners[corner].y, ghost->position.z + footprint.minimum.z};
			roof[corner] = {footprint.corners[corner].x, footprint.corners[corner].y, ghost->position.z + footprint.maximum.z};
		}
		auto near_enough = [view](const world_point3d &point) {
			// The differences are taken in double because their squares could overflow 32-bit
			// integers.
			double dx = double(point.x) - view->position.x, dy = double(point.y) - view->position.y, dz = double(point.z) - view->position.z;
			return std::sqrt(dx * dx + dy * dy + dz * dz) < MAXIMUM_LABEL_DISTANCE - 1;
		};
		auto edge = [&](const world_point3d &a, const world_point3d &b) {
			// An edge with either end too far away is left out whole; it is not cut at the limit.
			if (near_enough(a) && near_enough(b)) render_overlay_world_line(&a, &b, color);
		};
		for (int corner = 0; corner < 4; corner++)
		{
			edge(floor[corner], floor[(corner + 1) % 4]);
			edge(roof[corner], roof[(corner + 1) % 4]);
			edge(floor[corner], roof[corner]);
		}
	}
	world_point3d anchor = ghost->position;
	// An animation's arrow starts at the middle of its box, halfway between the opposite corners 0
	// and 2. A plain model's arrow starts at the ghost's position.
	if (marker_type == _marker_model_animation && footprint.has_geometry)
	{
		anchor.x = (footprint.corners[0].x + footprint.corners[2].x) / 2;
		anchor.y = (footprint.corners[0].y + footprint.corners[2].y) / 2;
	}
	draw_facing_arrow(anchor, static_cast<angle>(ghost->facing + 0x8000), colors().label);
}

void drevlund_draw_overlays(void)
{
	if (!render_last_view() || !mesh_is_loaded()) return;
	const mesh_tool_view_settings *settings = drevlund_tool_view_settings(drevlund_current_tool());
	// The order matters where marks overlap: the mesh overlay goes first, so object frames, ghosts
	// and arrows land over it, and the rubber band comes last.
	if (settings) drevlund_draw_mesh_overlay(settings->wireframe_mode);
	drevlund_draw_brush_outlines();
	draw_object_frames();
	if (settings && settings->show_models) draw_selected_model();
	if (drevlund_current_tool() == _tool_map_actions) map_action_marks_draw(colors().label);
	if (drevlund_current_tool() == _tool_place_model) draw_ghost(_marker_model);
	if (drevlund_current_tool() == _tool_place_model_animation) draw_ghost(_marker_model_animation);

	const mesh_tool_interaction *state = drevlund_tool_interaction();
	if (state->drag_started && state->drag_kind == _drag_facing && state->has_anchor) draw_facing_arrow(state->anchor, state->facing, colors().label);

	int left, top, right, bottom;
	if (drevlund_tool_rubber_band(&left, &top, &right, &bottom)) render_overlay_screen_frame(left, top, right, bottom, colors().rubber_band);
}

// Labels -----------------------------------------------------------------------------------

std::vector<view_label> drevlund_view_labels(void)
{
	std::vector<view_label> labels;
	const render_view_data *view = render_last_view();
	if (!view || !mesh_is_loaded() || drevlund_current_tool() != _tool_place_sound_source) return labels;
	marker_iterator iterator;
	marker_iterator_new(&iterator, _marker_sound_source, NONE, NONE);
	while (const marker_data *marker = marker_iterator_next(&iterator))
	{
		// Distance is measured over the ground only, so the height of the camera does not hide a
		// label, unlike the ghost's edges, which use all three axes.
		double dx = double(marker->location.x) - view->position.x, dy = double(marker->location.y) - view->position.y;
		if (!(std::hypot(dx, dy) < MAXIMUM_LABEL_DISTANCE)) continue;
		float x, y;
		if (!render_project_point(&marker->location, &x, &y)) continue;
		const marker_palette_entry *entry = marker_palette_entry_at(_marker_sound_source, marker->palette_index);
		if (!entry || entry->definition == static_cast<tag>(NONE)) continue;
		uint32_t code = static_cast<uint32_t>(entry->definition);
		std::string text;
		// A tag packs four characters with the first in the top byte, so 0x61626364 reads "abcd".
		for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>((code >> shift) & 0xFF);
		// The box is centred on the projected point. Its colour repeats the label colour in
		// colors(), and the two must be changed together to match.
		labels.push_back({static_cast<int>(std::lround(x)) - VIEW_LABEL_WIDTH / 2, static_cast<int>(std::lround(y)) - VIEW_LABEL_HEIGHT / 2,
			VIEW_LABEL_WIDTH, VIEW_LABEL_HEIGHT, text, 227, 28, 196});
	}
	return labels;
}

// Console ------------------------------------------------------------------------------------

struct console_watch
{
	uint32_t seen_prints;
	uint32_t times[MAXIMUM_CONSOLE_LINES]; // print clock of each kept line, oldest first
	// Entries of times in use; they stand for the newest lines of the console.
	int16_t kept;
};

static console_watch console_watch_state;

// Works out which lines are new from the growth of the print count since the last call and stamps
// them with this call's clock. Lines printed between two calls therefore share one time, and their
// age counts from the call that first saw them.
std::vector<std::string> drevlund_console_shown_lines(uint32_t clock)
{
	console_watch &watch = console_watch_state;
	uint32_t prints = console_print_count();
	int16_t lines = console_line_count();
	if (prints < watch.seen_prints || lines < watch.kept)
	{
		// The console was cleared or started again: only later lines are new.
		watch = {};
		watch.seen_prints = prints;
	}
	uint32_t fresh = std::min<uint32_t>(prints - watch.seen_prints, MAXIMUM_CONSOLE_LINES);
	for (uint32_t line = 0; line < fresh; line++)
	{
		// When the table is full the oldest time moves out, keeping the rest in print order.
		if (watch.kept == MAXIMUM_CONSOLE_LINES)
		{
			std::copy(watch.times + 1, watch.times + MAXIMUM_CONSOLE_LINES, watch.times);
			watch.kept--;
		}
		watch.times[watch.kept++] = clock;
	}
	watch.seen_prints = prints;

	std::vector<std::string> shown;
	int16_t first = static_cast<int16_t>(lines - watch.kept);
	for (int16_t line = 0; line < watch.kept; line++)
	{
		// Unsigned subtraction gives the right age even after the clock wraps: a line stamped
		// 0xFFFFFFFB is 10 ticks old at clock 5.
		if (clock - watch.times[line] >= CONSOLE_LINE_SHOW_TICKS) continue;
		if (const char *text = console_get_line(static_cast<int16_t>(first + line))) shown.push_back(text);
	}
	// Cutting from the front leaves the newest lines when more are recent than may be shown.
	if (shown.size() > MAXIMUM_SHOWN_CONSOLE_LINES) shown.erase(shown.begin(), shown.end() - MAXIMUM_SHOWN_CONSOLE_LINES);
	return shown;
}
