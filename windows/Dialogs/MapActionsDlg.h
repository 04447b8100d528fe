// MapActionsDlg.h: the map actions window, a modeless dialog (161,
// "Действия Карты") created once at start-up from its template, owned by the
// main frame and shown while the Map Actions tool is current.
#pragma once

#include <QDialog>

class CMapActionsDlg : public QDialog
{
public:
	explicit CMapActionsDlg(QWidget *owner);

	// The control of the window's template by id, null for none.
	QWidget *control(int id) const;
};
