// map_action_marks.cpp: the Map Actions tool's marks over the 3D view.
#include "map_action_marks.h"

#include "map_actions_window.h"
#include "overhead_view.h"

#include "render/overlay.h"
#include "render/view.h"

#include <cmath>

// Hands the marks of the tool's current list to the overhead view, then draws those near and in
// front of the camera over the last rendered view. The overhead list is cleared and refilled on
// each call, and its points are joined only in mode 3. That mode also picks crosses over diamonds.
void map_action_marks_draw(uint16_t color)
{
	overhead_view_clear_map_action_points();
	int16_t mode = map_actions_window_tool_mode();
	overhead_view_set_join_points(mode == 3);
	const render_view_data *view = render_last_view();
	for (const map_action_mark &mark : map_actions_window_marks())
	{
		overhead_view_add_map_action_point(mark.position.x, mark.position.y);
		if (!view) continue;
		// The difference is taken in double, so the range of the coordinates' own type doesn't
		// limit it.
		double dx = double(mark.position.x) - view->position.x, dy = double(mark.position.y) - view->position.y;
		if (std::hypot(dx, dy) >= MAP_ACTION_MARK_DISTANCE) continue;
		render_overlay_point point;
		render_overlay_project(&mark.position, &point);
		if (!point.in_front) continue;
		float x = point.x, y = point.y;
		if (mode == 3)
		{
			const float half = MAP_ACTION_CROSS_HALF_SIZE;
			render_overlay_screen_line(x - half, y - half, x + half, y + half, color);
			render_overlay_screen_line(x - half, y + half, x + half, y - half, color);
		}
		else
		{
			const float across = MAP_ACTION_DIAMOND_HALF_WIDTH, down = MAP_ACTION_DIAMOND_HALF_HEIGHT;
			// Around (100, 100) the corners are (90, 100), (100, 85), (110, 100) and (100, 115).
			render_overlay_screen_line(x - across, y, x, y - down, color);
			render_overlay_screen_line(x, y - down, x + across, y, color);
			render_overlay_screen_line(x + across, y, x, y + down, color);
			render_overlay_screen_line(x, y + down, x - across, y, color);
		}
		render_overlay_screen_number(mark.element + 1, static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y)), color);
	}
}
