// DrevlundFrameWnd.h: the main frame, which is the 3D view. The renderer
// draws each frame into an off-screen 16-bit image the size of the view's
// client area and the frame puts it on the screen; the frame owns the menu,
// the accelerators, the tools palette and the tool options bar and routes
// the view's mouse and keys to the current tool.
#pragma once

#include <QImage>
#include <QMainWindow>

#include <cstdint>
#include <memory>

class command_menu;
class CToolOptionsBar;
class CToolsPalette;

// The engine's description of the view image, through which the renderer
// draws: row_bytes is (width × 2 + 3) rounded down to a multiple of 4.
struct view_bitmap
{
	int width;
	int height;
	int row_bytes;
	uint16_t *pixels; // null when there is no image
};

// Grey of the 3D view while no map is open.
enum
{
	NO_MAP_GREY = 128,
};

class CDrevlundFrameWnd : public QMainWindow
{
public:
	// Creation: the view, the tool options bar (hidden, owned by the frame),
	// and the frame recorded as the 3D view's window.
	CDrevlundFrameWnd();
	~CDrevlundFrameWnd() override;

	// The 3D view's window ("screenWindow"), null when there is none.
	static CDrevlundFrameWnd *screen_window();

	// Loads the accelerators and the main menu.
	void load_menu_and_accelerators();
	command_menu *menu() const { return main_menu; }

	// Builds the tools palette in its own small frame, at the default place
	// until the window positions are restored.
	void create_tools_palette();
	CToolsPalette *tools_palette() const { return palette; }
	CToolOptionsBar *tool_options_bar() const { return options_bar; }

	// A command from the menu, an accelerator, the palette or the close
	// button: the dispatcher first, then the tool range. Commands go through
	// the message pump, so each is followed by a world step.
	void on_command(int command);

	QWidget *view() const { return view_window; }
	QSize view_size() const { return stored_view_size; }
	const view_bitmap &view_image_bitmap() const { return bitmap; }
	const QImage &view_image() const { return image; }

	// On every size change of the view: once start-up has completed, keep the
	// size and rebuild the image; with a map open, run one world step so the
	// view shows the new size at once.
	void resize_view();

	bool mouse_captured() const { return captured; }
	bool application_active() const { return active; }

	// The main loop's input-focus step: the input devices run while the
	// application is active and its active window is the 3D view or the
	// overhead view, and are suspended otherwise (no action held). It also
	// lets the wheel's and the drag's holds expire.
	void update_input_focus();
	bool input_devices_suspended() const { return input_suspended; }

	// The main loop's drag step: while the view holds the mouse capture and
	// the left or right button is down, the current tool's drag handler gets
	// the cursor in view coordinates and the modifier set.
	void drag();

	// Messages of the view.
	void view_mouse_press(QMouseEvent *event);
	void view_mouse_release(QMouseEvent *event);
	void view_mouse_double_click(QMouseEvent *event);
	void view_key_press(QKeyEvent *event);
	void view_key_release(QKeyEvent *event);
	void view_mouse_move(QMouseEvent *event);
	void view_wheel(QWheelEvent *event);
	void view_paint(QPaintEvent *event);

protected:
	void closeEvent(QCloseEvent *event) override;

private:
	void set_input_suspended(bool suspended);
	void route_command(int command);

	QWidget *view_window = nullptr;
	CToolOptionsBar *options_bar = nullptr;
	CToolsPalette *palette = nullptr;
	command_menu *main_menu = nullptr;

	QSize stored_view_size;
	QImage image;
	view_bitmap bitmap = {};

	bool captured = false;
	bool active = false;
	bool input_suspended = false;
};
