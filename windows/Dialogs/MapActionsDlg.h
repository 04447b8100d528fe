// MapActionsDlg.h: the map actions window, a modeless dialog (161,
// "Действия Карты") created once at start-up, owned by the main frame and
// shown while the Map Actions tool is current.
#pragma once

#include <QDialog>

class CMapActionsDlg : public QDialog
{
public:
	explicit CMapActionsDlg(QWidget *owner);
};

// The dialog's own size, which it keeps until a size has been saved.
enum
{
	MAP_ACTIONS_DIALOG_WIDTH = 560,
	MAP_ACTIONS_DIALOG_HEIGHT = 360,
};
