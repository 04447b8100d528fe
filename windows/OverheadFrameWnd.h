// OverheadFrameWnd.h: the overhead view, a caption-only frame titled
// "Overhead View", owned by the main frame, created hidden at start-up and
// shown while a map is open. It shows the overhead view's display image
// and hands it the mouse; its client area follows the view's scale.
#pragma once

#include <QWidget>

// The frame style of the editor's caption-only windows: a caption and
// nothing else (no system menu, sizing border or boxes).
#define CAPTION_ONLY_WINDOW_FLAGS (Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)

class COverheadFrameWnd : public QWidget
{
public:
	// Installs itself as the overhead view's window.
	explicit COverheadFrameWnd(QWidget *owner);
	~COverheadFrameWnd() override;

protected:
	void paintEvent(QPaintEvent *event) override;
	void mousePressEvent(QMouseEvent *event) override;
	void mouseMoveEvent(QMouseEvent *event) override;
	void mouseReleaseEvent(QMouseEvent *event) override;
};
