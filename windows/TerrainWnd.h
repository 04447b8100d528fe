// TerrainWnd.h: the terrain types window, a caption-only frame titled
// "Terrain Types", owned by the main frame; shown while a map is open and the
// tool is Terrain Painting.
#pragma once

#include <QWidget>

class CTerrainWnd : public QWidget
{
public:
	explicit CTerrainWnd(QWidget *owner);
};
