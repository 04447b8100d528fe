// HeightRangeDlg.h: dialog 155, the map height range of the map pictures:
// the lower and upper bound in mesh units.
#pragma once

#include <QDialog>

class QLineEdit;

enum
{
	IDD_HEIGHT_RANGE = 155,
	IDC_HEIGHT_RANGE_LOWER = 1058,
	IDC_HEIGHT_RANGE_UPPER = 1059,
};

class CHeightRangeDlg : public QDialog
{
public:
	CHeightRangeDlg(QWidget *owner, double lower, double upper);

	QLineEdit *lower_edit() const { return lower_field; }
	QLineEdit *upper_edit() const { return upper_field; }
	// The numbers after OK.
	double lower() const { return lower_value; }
	double upper() const { return upper_value; }

	// OK: takes both fields when they hold numbers; a box says otherwise.
	void accept() override;

private:
	QLineEdit *lower_field = nullptr;
	QLineEdit *upper_field = nullptr;
	double lower_value = 0, upper_value = 0;
};

// The service installed at start-up; the dialog is owned by owner.
struct height_range_dialog_services;
const height_range_dialog_services *qt_height_range_dialog_services(QWidget *owner);
