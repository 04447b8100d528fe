// OverheadFrameWnd.h: the overhead view, a caption-only frame titled
// "Overhead View", owned by the main frame, created hidden at start-up and
// shown while a map is open.
#pragma once

#include <QWidget>

// The frame style of the editor's caption-only windows: a caption and
// nothing else (no system menu, sizing border or boxes).
#define CAPTION_ONLY_WINDOW_FLAGS (Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)

class COverheadFrameWnd : public QWidget
{
public:
	explicit COverheadFrameWnd(QWidget *owner);
};
