// MapActionsDlg.h: the map actions window, a modeless dialog (161,
// "Действия Карты") created once at start-up from its template, owned by the
// main frame and shown while the Map Actions tool is current. What its
// buttons do is the editor's (map_actions_window); this class shows the
// lists, routes the clicks and supplies the small dialogs.
#pragma once

#include <QDialog>

class QListWidget;

class CMapActionsDlg : public QDialog
{
public:
	explicit CMapActionsDlg(QWidget *owner);
	~CMapActionsDlg() override;

	// The control of the window's template by id, null for none.
	QWidget *control(int id) const;
	// Rebuilds the lists from the map's actions and the window's selection.
	void refresh();

protected:
	void resizeEvent(QResizeEvent *event) override;
	void showEvent(QShowEvent *event) override;

private:
	void run(int command);
	void lay_out(int width, int height);

	QListWidget *actions = nullptr;
	QListWidget *parameters = nullptr;
	QListWidget *elements = nullptr;
	bool refreshing = false;
};
