// TerrainWnd.cpp: the terrain types window.

#include "TerrainWnd.h"

#include "OverheadFrameWnd.h"
#include "resource.h"

enum
{
	TERRAIN_TYPE_COUNT = 16,
	TERRAIN_ROW_HEIGHT = 12,
	TERRAIN_START_WIDTH = 160,
};

CTerrainWnd::CTerrainWnd(QWidget *owner) : QWidget(owner, CAPTION_ONLY_WINDOW_FLAGS)
{
	setObjectName(QStringLiteral("terrainWindow"));
	setWindowTitle(QStringLiteral(TERRAIN_TYPES_TITLE));
	// One row per terrain type; the width follows the names once drawn.
	resize(TERRAIN_START_WIDTH, TERRAIN_TYPE_COUNT * TERRAIN_ROW_HEIGHT);
}
