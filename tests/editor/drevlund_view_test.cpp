// drevlund_view_test.cpp: the 3D view's drawing buffer as the front end
// hands it over, and the render that needs both a buffer and a map.
#include "drevlund.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{

// Captures the log and resets the editor's globals on both sides of each test, since the view
// buffer lives in those globals and would otherwise carry over.
class drevlund_view_test : public log_capture_test
{
protected:
	void SetUp() override
	{
		log_capture_test::SetUp();
		drevlund_reset_globals();
	}
	void TearDown() override
	{
		// The globals may still hold a pointer to a pixel that was local to the test body and is
		// gone by now.
		drevlund_reset_globals();
		log_capture_test::TearDown();
	}
};

struct buffer_row
{
	const char *name;
	bool pixels;
	int32_t width, height, row_bytes;
	bool kept;
	const char *log; // a line that must be written, or null for none
};

// A row must hold width * 2 bytes and have an even length: 320 pixels need 640, so 638 is refused,
// and 7 bytes are enough for 3 pixels but odd. Absent pixels and empty sizes are refused silently,
// while impossible ones leave a line in the log.
const buffer_row buffer_rows[] = {
	{"ordinary", true, 320, 240, 640, true, nullptr},
	{"padded rows", true, 3, 2, 8, true, nullptr},
	{"one pixel", true, 1, 1, 4, true, nullptr},
	{"largest", true, INT16_MAX, 1, INT16_MAX * 2, true, nullptr},
	{"no pixels", false, 320, 240, 640, false, nullptr},
	{"no width", true, 0, 240, 640, false, nullptr},
	{"negative height", true, 320, -1, 640, false, nullptr},
	{"rows one pixel short", true, 320, 240, 638, false, ".*vassert: the view's rows cannot hold its width.*"},
	{"odd row bytes", true, 3, 2, 7, false, ".*vassert: the view's rows cannot hold its width.*"},
	{"too wide", true, INT16_MAX + 1, 1, (INT16_MAX + 1) * 2, false, ".*vassert: the view is too large to render.*"},
	{"too high", true, 1, INT16_MAX + 1, 4, false, ".*vassert: the view is too large to render.*"},
};

TEST_F(drevlund_view_test, only_a_buffer_the_renderer_can_draw_into_is_kept)
{
	// One pixel backs every row, even the one 32767 wide. That works only because setting a buffer
	// records it without drawing.
	uint16_t pixel = 0;
	for (const buffer_row &row : buffer_rows)
	{
		SCOPED_TRACE(row.name);
		clear_log();
		// A good buffer first, so a refused one is seen to replace it.
		drevlund_set_view_buffer(&pixel, 1, 1, 4);
		drevlund_set_view_buffer(row.pixels ? &pixel : nullptr, row.width, row.height, row.row_bytes);
		const drevlund_view_buffer &view = drevlund_get_globals()->view;
		if (row.kept)
		{
			EXPECT_EQ(view.pixels, &pixel);
			EXPECT_EQ(view.width, row.width);
			EXPECT_EQ(view.height, row.height);
			EXPECT_EQ(view.row_bytes, row.row_bytes);
		}
		else
		{
			EXPECT_EQ(view.pixels, nullptr);
		}
		// Rows without a pattern must leave the log empty, so a quiet refusal that starts to log
		// fails as well.
		if (row.log) EXPECT_EQ(count_lines_matching(row.log), 1);
		else EXPECT_TRUE(log_lines().empty());
	}
}

TEST_F(drevlund_view_test, nothing_is_rendered_without_a_map_or_a_buffer)
{
	std::vector<uint16_t> pixels(16 * 8, 0x1234);
	drevlund_set_view_buffer(pixels.data(), 16, 8, 32);
	// The reset left the document count at 0, so here there is a buffer but no map. The second
	// half turns this round.
	EXPECT_FALSE(drevlund_render_view(1));

	drevlund_get_globals()->open_document_count = 1;
	drevlund_set_view_buffer(nullptr, 0, 0, 0);
	EXPECT_FALSE(drevlund_render_view(1));
	for (uint16_t pixel : pixels) ASSERT_EQ(pixel, 0x1234);
}

} // namespace
