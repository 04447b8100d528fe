// TerrainWnd.cpp: the terrain types window.

#include "TerrainWnd.h"

#include "OverheadFrameWnd.h"
#include "resource.h"

#include "terrain_utils.h"
#include "terrain_window.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

// Draws the whole terrain list once, in the constructor, into an image that each paint copies to
// the window. Only the inversion of the current type's name is added at paint time, so a change of
// type needs a repaint and not a new picture. Picture, highlight and click share one geometry, in
// which a type's row starts at its number times the row height.
enum
{
	TERRAIN_SWATCH_WIDTH = 30,
	TERRAIN_TEXT_LEFT = 35,
};

static QString row_text(int16_t type)
{
	// The two trailing spaces count in the measured width, which leaves a gap after the longest
	// name.
	return QString::fromUtf8(terrain_type_name(type)) + QStringLiteral("  ");
}

CTerrainWnd::CTerrainWnd(QWidget *owner) : QWidget(owner, CAPTION_ONLY_WINDOW_FLAGS)
{
	setObjectName(QStringLiteral("terrainWindow"));
	setWindowTitle(QStringLiteral(TERRAIN_TYPES_TITLE));

	QFont font = QApplication::font();
	QFontMetrics metrics(font);
	int widest = 0;
	// Measures with the font that later draws, so the widest row fits without clipping.
	for (int16_t type = 0; type < MAXIMUM_NUMBER_OF_TERRAIN_TYPES; type++) widest = std::max(widest, metrics.horizontalAdvance(row_text(type)));
	int width = TERRAIN_TEXT_LEFT + widest, height = MAXIMUM_NUMBER_OF_TERRAIN_TYPES * TERRAIN_WINDOW_ROW_HEIGHT;

	list_picture = QImage(width, height, QImage::Format_RGB32);
	list_picture.fill(Qt::white);
	QPainter painter(&list_picture);
	painter.setFont(font);
	painter.setPen(Qt::black);
	for (int16_t type = 0; type < MAXIMUM_NUMBER_OF_TERRAIN_TYPES; type++)
	{
		int top = type * TERRAIN_WINDOW_ROW_HEIGHT;
		painter.drawText(QRect(TERRAIN_TEXT_LEFT, top, width - TERRAIN_TEXT_LEFT, TERRAIN_WINDOW_ROW_HEIGHT), Qt::AlignLeft | Qt::AlignVCenter,
			row_text(type));
		terrain_swatch_color swatch = terrain_window_swatch_color(type);
		painter.fillRect(QRect(0, top, TERRAIN_SWATCH_WIDTH, TERRAIN_WINDOW_ROW_HEIGHT), QColor(swatch.red, swatch.green, swatch.blue));
	}
	painter.end();
	// The client area is exactly the list.
	setFixedSize(width, height);
}

void CTerrainWnd::paintEvent(QPaintEvent *)
{
	QPainter painter(this);
	painter.drawImage(0, 0, list_picture);
	// The current type's name shows inverted; its swatch does not.
	int top = get_current_terrain_type() * TERRAIN_WINDOW_ROW_HEIGHT;
	// XOR with white flips each colour channel: black text (0) becomes 255 and the white ground
	// becomes 0.
	painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
	painter.fillRect(QRect(TERRAIN_TEXT_LEFT, top, list_picture.width() - TERRAIN_TEXT_LEFT, TERRAIN_WINDOW_ROW_HEIGHT), Qt::white);
}

void CTerrainWnd::mousePressEvent(QMouseEvent *event)
{
	if (event->button() != Qt::LeftButton) return;
	// Only the height matters, so a click on the swatch counts like one on the name.
	if (terrain_window_click(static_cast<int32_t>(event->position().y()))) update();
}
