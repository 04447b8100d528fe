// MapActionsDlg.cpp: the map actions window.

#include "MapActionsDlg.h"

#include "resource.h"

CMapActionsDlg::CMapActionsDlg(QWidget *owner) : QDialog(owner)
{
	setObjectName(QStringLiteral("mapActionsWindow"));
	setWindowTitle(QStringLiteral(MAP_ACTIONS_TITLE));
	setModal(false);
	resize(MAP_ACTIONS_DIALOG_WIDTH, MAP_ACTIONS_DIALOG_HEIGHT);
}
