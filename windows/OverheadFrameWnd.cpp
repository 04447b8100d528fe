// OverheadFrameWnd.cpp: the overhead view's window.

#include "OverheadFrameWnd.h"

#include "resource.h"

enum
{
	OVERHEAD_VIEW_START_SIZE = 100,
};

COverheadFrameWnd::COverheadFrameWnd(QWidget *owner) : QWidget(owner, CAPTION_ONLY_WINDOW_FLAGS)
{
	setObjectName(QStringLiteral("overheadWindow"));
	setWindowTitle(QStringLiteral(OVERHEAD_VIEW_TITLE));
	// Its size follows the map once one is open.
	setGeometry(0, 0, OVERHEAD_VIEW_START_SIZE, OVERHEAD_VIEW_START_SIZE);
}
