// MapActionsDlg.cpp: the map actions window.

#include "MapActionsDlg.h"

#include "library/resources.h"
#include "resource.h"

CMapActionsDlg::CMapActionsDlg(QWidget *owner) : QDialog(owner)
{
	setObjectName(QStringLiteral("mapActionsWindow"));
	build_dialog_from_template(this, IDD_MAP_ACTIONS);
	// The window is modeless whatever the template says: it lives beside the 3D view.
	setModal(false);
}

QWidget *CMapActionsDlg::control(int id) const
{
	return dialog_control(this, id);
}
