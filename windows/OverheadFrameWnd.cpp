// OverheadFrameWnd.cpp: the overhead view's window.

#include "OverheadFrameWnd.h"

#include "library/keys.h"
#include "resource.h"

#include "overhead_view.h"

#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

enum
{
	OVERHEAD_VIEW_START_SIZE = 100,
	OVERHEAD_EMPTY_GREY = 128,
};

#define MAP_ACTION_POINTS_LEFT_OUT_FORMAT "%1 more points not shown"

static COverheadFrameWnd *the_overhead_window = nullptr;

static void service_resize(int32_t width, int32_t height)
{
	// The position stays; only the client area follows the scale.
	if (the_overhead_window) the_overhead_window->resize(width, height);
}

static void service_redraw(void)
{
	if (the_overhead_window) the_overhead_window->update();
}

static void service_desktop_size(int32_t *width, int32_t *height)
{
	if (QScreen *screen = QGuiApplication::primaryScreen())
	{
		*width = screen->geometry().width();
		*height = screen->geometry().height();
	}
}

static const overhead_view_services window_services = {service_resize, service_redraw, service_desktop_size};

COverheadFrameWnd::COverheadFrameWnd(QWidget *owner) : QWidget(owner, CAPTION_ONLY_WINDOW_FLAGS)
{
	setObjectName(QStringLiteral("overheadWindow"));
	setWindowTitle(QStringLiteral(OVERHEAD_VIEW_TITLE));
	// The paint covers the whole client area.
	setAttribute(Qt::WA_OpaquePaintEvent);
	// Its size follows the map once one is open.
	setGeometry(0, 0, OVERHEAD_VIEW_START_SIZE, OVERHEAD_VIEW_START_SIZE);
	the_overhead_window = this;
	overhead_view_install(&window_services);
}

COverheadFrameWnd::~COverheadFrameWnd()
{
	if (the_overhead_window == this)
	{
		the_overhead_window = nullptr;
		overhead_view_install(nullptr);
	}
}

void COverheadFrameWnd::paintEvent(QPaintEvent *)
{
	QPainter painter(this);
	int32_t width = 0, height = 0;
	const uint32_t *pixels = overhead_view_image(&width, &height);
	if (!pixels)
	{
		// Shown with no map (the "&Окна" command): nothing to draw.
		painter.fillRect(rect(), QColor(OVERHEAD_EMPTY_GREY, OVERHEAD_EMPTY_GREY, OVERHEAD_EMPTY_GREY));
		return;
	}
	QImage image(reinterpret_cast<const uchar *>(pixels), width, height, width * 4, QImage::Format_RGB32);
	painter.drawImage(0, 0, image);
	// A window larger than the picture shows grey beyond it.
	if (this->width() > width) painter.fillRect(width, 0, this->width() - width, this->height(), Qt::gray);
	if (this->height() > height) painter.fillRect(0, height, width, this->height() - height, Qt::gray);
	// A parameter with more points than the view keeps says so.
	if (int32_t left_out = overhead_view_map_action_points_left_out())
	{
		painter.setPen(Qt::white);
		painter.drawText(rect().adjusted(4, 4, -4, -4), Qt::AlignLeft | Qt::AlignBottom,
			QStringLiteral(MAP_ACTION_POINTS_LEFT_OUT_FORMAT).arg(left_out));
	}
}

void COverheadFrameWnd::mousePressEvent(QMouseEvent *event)
{
	if (event->button() != Qt::LeftButton) return;
	QPoint point = event->position().toPoint();
	// While the button is held the window keeps the mouse, which is the capture.
	overhead_view_press(point.x(), point.y(), modifier_set(event->modifiers(), event->buttons()));
}

void COverheadFrameWnd::mouseMoveEvent(QMouseEvent *event)
{
	if (!overhead_view_selecting()) return;
	QPoint point = event->position().toPoint();
	overhead_view_move(point.x(), point.y(), modifier_set(event->modifiers(), event->buttons()));
	overhead_view_recompose();
}

void COverheadFrameWnd::mouseReleaseEvent(QMouseEvent *event)
{
	if (event->button() != Qt::LeftButton) return;
	overhead_view_release();
}
