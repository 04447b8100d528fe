// TerrainWnd.h: the terrain types window, a caption-only frame titled
// "Terrain Types", owned by the main frame; shown while a map is open and the
// tool is Terrain Painting. It lists the 16 terrain types, each a swatch and
// a name on a row 12 pixels high, with the current painting type's name
// highlighted; a click on a paintable row makes its type current.
#pragma once

#include <QImage>
#include <QWidget>

class CTerrainWnd : public QWidget
{
public:
	explicit CTerrainWnd(QWidget *owner);

	// The prepared list, without the highlight.
	const QImage &picture() const { return list_picture; }

protected:
	void paintEvent(QPaintEvent *event) override;
	void mousePressEvent(QMouseEvent *event) override;

private:
	QImage list_picture;
};
