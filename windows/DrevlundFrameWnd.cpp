// DrevlundFrameWnd.cpp: the main frame and its 3D view.

#include "DrevlundFrameWnd.h"

#include "ToolOptionsBar.h"
#include "ToolsPalette.h"
#include "library/command_menu.h"
#include "library/keys.h"
#include "library/message_pump.h"
#include "library/resources.h"
#include "resource.h"
#include "view_input.h"
#include "view_tools.h"
#include "window_set.h"

#include "drevlund.h"
#include "drevlund_commands.h"
#include "drevlund_mesh_drawing.h"
#include "drevlund_tools.h"
#include "editor_windows.h"
#include "error_manager.h"
#include "fonts.h"
#include "input/action_queue.h"
#include "render/interface.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <chrono>

namespace {

// The client area of the frame: what the renderer draws and the mouse and
// keys of the 3D view act on.
class CDrevlundViewWnd : public QWidget
{
public:
	explicit CDrevlundViewWnd(CDrevlundFrameWnd *frame) : QWidget(frame), frame(frame)
	{
		setObjectName(QStringLiteral("view"));
		// The paint covers the whole client area: nothing is erased first.
		setAttribute(Qt::WA_OpaquePaintEvent);
		setAttribute(Qt::WA_NoSystemBackground);
		setFocusPolicy(Qt::StrongFocus);
		setMouseTracking(true);
		setMinimumSize(1, 1);
	}

protected:
	void paintEvent(QPaintEvent *event) override { frame->view_paint(event); }
	void resizeEvent(QResizeEvent *) override { frame->resize_view(); }
	void mousePressEvent(QMouseEvent *event) override { frame->view_mouse_press(event); }
	void mouseReleaseEvent(QMouseEvent *event) override { frame->view_mouse_release(event); }
	void mouseDoubleClickEvent(QMouseEvent *event) override { frame->view_mouse_double_click(event); }
	void keyPressEvent(QKeyEvent *event) override { frame->view_key_press(event); }
	void keyReleaseEvent(QKeyEvent *event) override { frame->view_key_release(event); }
	void mouseMoveEvent(QMouseEvent *event) override { frame->view_mouse_move(event); }
	void wheelEvent(QWheelEvent *event) override { frame->view_wheel(event); }
	void focusOutEvent(QFocusEvent *event) override
	{
		// Releases that happen elsewhere never reach the view. This also
		// comes while the frame is being destroyed, so the frame is not asked.
		view_input_clear();
		QWidget::focusOutEvent(event);
	}

private:
	CDrevlundFrameWnd *frame;
};

CDrevlundFrameWnd *the_screen_window = nullptr;

bool map_open(void)
{
	return drevlund_get_globals()->open_document_count > 0;
}

int64_t milliseconds_now(void)
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The tool messages of the last few seconds over the top left of the view,
// in the console font's size and the interface's text colour.
void draw_console_lines(QPainter *painter, const QRect &area)
{
	std::vector<std::string> lines = drevlund_console_shown_lines(drevlund_editor_clock());
	if (lines.empty()) return;
	int pixel_height = 12;
	QColor text_color(255, 255, 255);
	if (const interface_definition *interface = interface_get())
	{
		if (const font_definition *font = font_get_definition(interface->font_index))
		{
			if (font->height > 4 && font->height < 64) pixel_height = font->height;
		}
		// 5-5-5 screen colour.
		uint16_t color = interface->colors[0];
		if (color) text_color = QColor(((color >> 10) & 31) * 255 / 31, ((color >> 5) & 31) * 255 / 31, (color & 31) * 255 / 31);
	}
	QFont font(QStringLiteral("Monospace"));
	font.setStyleHint(QFont::TypeWriter);
	font.setPixelSize(pixel_height);
	painter->setFont(font);
	int y = area.top() + 4;
	for (const std::string &line : lines)
	{
		y += pixel_height + 2;
		QString text = QString::fromUtf8(line.c_str());
		painter->setPen(Qt::black);
		painter->drawText(area.left() + 7, y + 1, text);
		painter->setPen(text_color);
		painter->drawText(area.left() + 6, y, text);
	}
}

} // namespace

CDrevlundFrameWnd::CDrevlundFrameWnd()
{
	setObjectName(QStringLiteral("screenWindow"));
	setWindowTitle(QStringLiteral(DREVLUND_CAPTION));
	view_window = new CDrevlundViewWnd(this);
	setCentralWidget(view_window);
	setFocusProxy(view_window);

	options_bar = new CToolOptionsBar(this);

	the_screen_window = this;
	editor_window_set(_screen_window, this);
	editor_window_set(_scenery_window, options_bar);

	active = QGuiApplication::applicationState() == Qt::ApplicationActive;
	// The input layer may have been suspended before this frame existed.
	input_suspended = ::input_devices_suspended();
	connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
		active = state == Qt::ApplicationActive;
		if (!active) set_input_suspended(true);
	});
}

CDrevlundFrameWnd::~CDrevlundFrameWnd()
{
	if (the_screen_window == this)
	{
		the_screen_window = nullptr;
		// The image goes with the frame: the renderer must not draw into it.
		drevlund_set_view_buffer(nullptr, 0, 0, 0);
		view_input_clear();
	}
}

CDrevlundFrameWnd *CDrevlundFrameWnd::screen_window()
{
	return the_screen_window;
}

void CDrevlundFrameWnd::load_menu_and_accelerators()
{
	if (main_menu) return;
	const menu_resource_entry *menu = menu_resource(IDR_MAINFRAME_MENU);
	if (!VASSERT(menu, "the main menu is not installed")) return;
	main_menu = new command_menu(menuBar(), menu->rows, menu->row_count, [this](int command) { on_command(command); });
	// The menu state is brought up to date whenever a menu is about to open.
	for (int position = 0; position < main_menu->top_level_count(); position++)
	{
		connect(main_menu->top_level_menu(position), &QMenu::aboutToShow, this, [] { drevlund_update_menu_state(); });
	}
	command_menu::install_menu_state_services(main_menu);
}

void CDrevlundFrameWnd::create_tools_palette()
{
	if (palette) return;
	palette = new CToolsPalette(this, [this](int command) { on_command(command); });
	editor_window_set(_tools_window, palette);
}

void CDrevlundFrameWnd::route_command(int command)
{
	if (drevlund_dispatch(command)) return;
	// What the dispatcher leaves: the palette's tool range.
	if (command >= _command_first_tool && command <= _command_last_tool)
	{
		const view_tool_handlers *tools = view_tools();
		if (tools->palette_button) tools->palette_button(command - _command_first_tool);
		// The tool decides which windows show and part of the menu.
		if (map_open()) editor_windows_follow_tool(tools->current_tool ? tools->current_tool() : _tool_preview);
		drevlund_update_menu_state();
	}
}

void CDrevlundFrameWnd::on_command(int command)
{
	if (message_pump *pump = message_pump::current())
	{
		pump->run_command([this, command] { route_command(command); });
	}
	else
	{
		route_command(command);
	}
}

void CDrevlundFrameWnd::closeEvent(QCloseEvent *event)
{
	// The frame is destroyed at exit only; closing it is the Exit command.
	event->ignore();
	on_command(_command_exit);
}

void CDrevlundFrameWnd::resize_view()
{
	QSize size = view_window->size();
	if (drevlund_get_globals()->startup_complete)
	{
		stored_view_size = size;
		// RGB16 is the 5-6-5 format (masks 0xF800, 0x07E0, 0x001F), rows top
		// down, each padded to 4 bytes.
		image = size.isEmpty() ? QImage() : QImage(size, QImage::Format_RGB16);
		bitmap = {};
		if (!image.isNull())
		{
			// A new image holds whatever its memory held; grey until drawn.
			image.fill(QColor(NO_MAP_GREY, NO_MAP_GREY, NO_MAP_GREY));
			bitmap.width = image.width();
			bitmap.height = image.height();
			bitmap.row_bytes = static_cast<int>(image.bytesPerLine());
			bitmap.pixels = reinterpret_cast<uint16_t *>(image.bits());
		}
		drevlund_set_view_buffer(bitmap.pixels, bitmap.width, bitmap.height, bitmap.row_bytes);
	}
	if (map_open())
	{
		// Drawn at the new size at once, also when no tick has elapsed yet.
		if (drevlund_world_step() == 0) drevlund_render_view(0);
		view_window->update();
	}
}

void CDrevlundFrameWnd::view_paint(QPaintEvent *)
{
	QPainter painter(view_window);
	if (map_open())
	{
		// Without an image nothing is copied.
		if (!image.isNull()) painter.drawImage(0, 0, image);
		for (const view_label &label : drevlund_view_labels())
		{
			painter.setPen(QColor(label.red, label.green, label.blue));
			painter.drawText(QRect(label.left, label.top, label.width, label.height), Qt::AlignCenter, QString::fromStdString(label.text));
		}
		draw_console_lines(&painter, view_window->rect());
	}
	else
	{
		painter.fillRect(view_window->rect(), QColor(NO_MAP_GREY, NO_MAP_GREY, NO_MAP_GREY));
	}
}

void CDrevlundFrameWnd::view_mouse_press(QMouseEvent *event)
{
	if (!map_open()) return;
	if (event->button() == Qt::MiddleButton)
	{
		view_input_middle_button(true, qRound(event->position().x()), milliseconds_now());
		return;
	}
	if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
	const view_tool_handlers *tools = view_tools();
	QPoint point = event->position().toPoint();
	if (tools->press) tools->press(editor_clock(), current_modifier_set(), point.x(), point.y());
	// Qt keeps sending the view the mouse while a button is held, which is
	// the capture; the flag says that a press began in the view.
	captured = true;
}

void CDrevlundFrameWnd::view_mouse_release(QMouseEvent *event)
{
	if (!map_open()) return;
	if (event->button() == Qt::MiddleButton)
	{
		view_input_middle_button(false, qRound(event->position().x()), milliseconds_now());
		return;
	}
	if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
	// Releasing either button ends the drag, even with the other held.
	if (!captured) return;
	const view_tool_handlers *tools = view_tools();
	if (tools->release) tools->release(0);
	captured = false;
}

void CDrevlundFrameWnd::view_mouse_double_click(QMouseEvent *event)
{
	if (!map_open()) return;
	if (event->button() != Qt::LeftButton) return;
	const view_tool_handlers *tools = view_tools();
	QPoint point = event->position().toPoint();
	if (tools->double_click) tools->double_click(current_modifier_set(), point.x(), point.y());
}

void CDrevlundFrameWnd::view_key_press(QKeyEvent *event)
{
	if (!map_open()) return;
	const view_tool_handlers *tools = view_tools();
	int key_code = virtual_key_code(event->key(), event->modifiers()) & 0xFF;
	if (key_code && !event->isAutoRepeat()) view_input_key(key_code, true, milliseconds_now());
	if (tools->key && key_code) tools->key(key_code, current_modifier_set());
	event->ignore();
}

void CDrevlundFrameWnd::view_key_release(QKeyEvent *event)
{
	// A release with no map still lets go: the map may have closed while
	// the key was down.
	int key_code = virtual_key_code(event->key(), event->modifiers()) & 0xFF;
	if (key_code && !event->isAutoRepeat()) view_input_key(key_code, false, milliseconds_now());
	event->ignore();
}

void CDrevlundFrameWnd::view_mouse_move(QMouseEvent *event)
{
	if (!map_open()) return;
	QPoint cursor = event->position().toPoint();
	drevlund_tool_set_cursor(cursor.x(), cursor.y(), view_window->rect().contains(cursor));
	if (event->buttons() & Qt::MiddleButton) view_input_mouse_move(qRound(event->position().x()), milliseconds_now());
}

void CDrevlundFrameWnd::view_wheel(QWheelEvent *event)
{
	if (!map_open())
	{
		event->ignore();
		return;
	}
	view_input_wheel(event->angleDelta().y(), milliseconds_now());
	event->accept();
}


void CDrevlundFrameWnd::drag()
{
	if (!captured) return;
	if (!(QGuiApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton))) return;
	const view_tool_handlers *tools = view_tools();
	QPoint point = view_window->mapFromGlobal(QCursor::pos());
	if (tools->drag) tools->drag(current_modifier_set(), point.x(), point.y());
}

void CDrevlundFrameWnd::set_input_suspended(bool suspended)
{
	// The input layer acts only when the state changes.
	if (input_suspended == suspended) return;
	input_suspended = suspended;
	if (suspended)
	{
		input_devices_suspend();
		view_input_clear();
	}
	else
	{
		input_devices_resume();
	}
}

void CDrevlundFrameWnd::update_input_focus()
{
	QWidget *active_window = QApplication::activeWindow();
	bool ours = active_window && (active_window == this || active_window == editor_window_get(_overhead_window));
	set_input_suspended(!(active && ours));
	view_input_update(milliseconds_now());
}
