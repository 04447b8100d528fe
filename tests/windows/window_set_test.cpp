// Tests of the window set: showing without activation, hiding, bringing a
// window back, and the caption of the two views.

#include "window_set.h"

#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>

namespace {

class window_set_test : public ::testing::Test
{
protected:
	std::unique_ptr<QWidget> screen;
	std::unique_ptr<QWidget> overhead;
	std::unique_ptr<QWidget> palette;

	void SetUp() override
	{
		test_application();
		screen = std::make_unique<QWidget>();
		overhead = std::make_unique<QWidget>();
		palette = std::make_unique<QWidget>();
		editor_window_set(_screen_window, screen.get());
		editor_window_set(_overhead_window, overhead.get());
		editor_window_set(_tools_window, palette.get());
		editor_window_services_install(true);
	}

	void TearDown() override
	{
		editor_window_services_install(false);
	}
};

TEST_F(window_set_test, windows_are_forgotten_when_they_go)
{
	EXPECT_EQ(editor_window_get(_overhead_window), overhead.get());
	overhead.reset();
	EXPECT_EQ(editor_window_get(_overhead_window), nullptr);
	// Operations on a window that is gone do nothing.
	editor_show_window(_overhead_window);
	editor_set_windows_caption("Drevlund");
	EXPECT_EQ(screen->windowTitle(), QStringLiteral("Drevlund"));
}

TEST_F(window_set_test, show_shows_and_hide_hides)
{
	editor_show_window(_overhead_window);
	process_events();
	EXPECT_TRUE(overhead->isVisible());
	// The attribute asked the platform not to activate it (the offscreen
	// platform activates every window anyway) and is put back afterwards.
	EXPECT_FALSE(overhead->testAttribute(Qt::WA_ShowWithoutActivating));
	editor_hide_window(_overhead_window);
	EXPECT_FALSE(overhead->isVisible());
	editor_hide_window(_overhead_window);
	EXPECT_FALSE(overhead->isVisible());
}

TEST_F(window_set_test, bringing_back_shows_a_hidden_or_minimised_window_normally)
{
	editor_bring_back_window(_tools_window);
	process_events();
	EXPECT_TRUE(palette->isVisible());

	screen->showMinimized();
	process_events();
	editor_bring_back_window(_screen_window);
	process_events();
	EXPECT_TRUE(screen->isVisible());
	EXPECT_FALSE(screen->isMinimized());
}

TEST_F(window_set_test, the_caption_goes_to_both_views)
{
	editor_set_windows_caption("mesh:river");
	EXPECT_EQ(screen->windowTitle(), QStringLiteral("mesh:river"));
	EXPECT_EQ(overhead->windowTitle(), QStringLiteral("mesh:river"));
	EXPECT_EQ(palette->windowTitle(), QString());
}

} // namespace
