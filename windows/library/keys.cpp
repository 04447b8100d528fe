// keys.cpp: modifier sets and virtual-key codes.

#include "keys.h"

#include <QGuiApplication>

// Translates Qt's key and button state into the editor's modifier bits and virtual-key codes.
// Modifiers are combined bit by bit, either from the flags a caller passes or from the state at
// the moment of the call. Key codes are found by the keypad's rules first, then by offset within
// the runs of letters, digits and function keys, and last by a search of a table.
uint16_t modifier_set(Qt::KeyboardModifiers keys, Qt::MouseButtons buttons)
{
	uint16_t set = 0;
	if (keys & Qt::AltModifier) set |= _modifier_alt;
	if (keys & Qt::ShiftModifier) set |= _modifier_shift;
	if (keys & Qt::ControlModifier) set |= _modifier_control;
	// The other mouse buttons leave no bit. Shift with the right button gives 0x200 | 0x800 =
	// 0xA00.
	if (buttons & Qt::RightButton) set |= _modifier_right_button;
	return set;
}

uint16_t current_modifier_set(void)
{
	// queryKeyboardModifiers asks the window system, where keyboardModifiers would give the state
	// as of the events already received.
	return modifier_set(QGuiApplication::queryKeyboardModifiers(), QGuiApplication::mouseButtons());
}

namespace {

// One pair of a lookup table. No Qt key appears twice within a table, so the order of its rows
// does not matter; a second row for the same key would never be reached.
struct key_row
{
	int qt_key;
	int code;
};

// Keys whose code is not their character's. Shifted characters are reported
// as the key they are typed on (United States layout).
const key_row key_table[] = {
	{Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09}, {Qt::Key_Backtab, 0x09}, {Qt::Key_Clear, 0x0C},
	{Qt::Key_Return, 0x0D}, {Qt::Key_Enter, 0x0D}, {Qt::Key_Shift, 0x10}, {Qt::Key_Control, 0x11},
	{Qt::Key_Alt, 0x12}, {Qt::Key_AltGr, 0x12}, {Qt::Key_Pause, 0x13}, {Qt::Key_CapsLock, 0x14},
	{Qt::Key_Escape, 0x1B}, {Qt::Key_Space, 0x20}, {Qt::Key_PageUp, 0x21}, {Qt::Key_PageDown, 0x22},
	{Qt::Key_End, 0x23}, {Qt::Key_Home, 0x24}, {Qt::Key_Left, 0x25}, {Qt::Key_Up, 0x26},
	{Qt::Key_Right, 0x27}, {Qt::Key_Down, 0x28}, {Qt::Key_Select, 0x29}, {Qt::Key_Print, 0x2A},
	{Qt::Key_Execute, 0x2B}, {Qt::Key_SysReq, 0x2C}, {Qt::Key_Insert, 0x2D}, {Qt::Key_Delete, 0x2E},
	{Qt::Key_Help, 0x2F}, {Qt::Key_Meta, 0x5B}, {Qt::Key_Super_L, 0x5B}, {Qt::Key_Super_R, 0x5C},
	{Qt::Key_Menu, 0x5D}, {Qt::Key_NumLock, 0x90}, {Qt::Key_ScrollLock, 0x91},
	{Qt::Key_Exclam, '1'}, {Qt::Key_At, '2'}, {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'},
	{Qt::Key_Percent, '5'}, {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'}, {Qt::Key_Asterisk, '8'},
	{Qt::Key_ParenLeft, '9'}, {Qt::Key_ParenRight, '0'},
	{Qt::Key_Semicolon, 0xBA}, {Qt::Key_Colon, 0xBA}, {Qt::Key_Equal, 0xBB}, {Qt::Key_Plus, 0xBB},
	{Qt::Key_Comma, 0xBC}, {Qt::Key_Less, 0xBC}, {Qt::Key_Minus, 0xBD}, {Qt::Key_Underscore, 0xBD},
	{Qt::Key_Period, 0xBE}, {Qt::Key_Greater, 0xBE}, {Qt::Key_Slash, 0xBF}, {Qt::Key_Question, 0xBF},
	{Qt::Key_QuoteLeft, 0xC0}, {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BracketLeft, 0xDB}, {Qt::Key_BraceLeft, 0xDB},
	{Qt::Key_Backslash, 0xDC}, {Qt::Key_Bar, 0xDC}, {Qt::Key_BracketRight, 0xDD}, {Qt::Key_BraceRight, 0xDD},
	{Qt::Key_Apostrophe, 0xDE}, {Qt::Key_QuoteDbl, 0xDE},
};

// The keypad's own codes. With Num Lock off its keys report the navigation
// keys (Insert, End, ...), which take their ordinary codes.
const key_row keypad_table[] = {
	{Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B}, {Qt::Key_Minus, 0x6D}, {Qt::Key_Period, 0x6E},
	{Qt::Key_Comma, 0x6E}, {Qt::Key_Slash, 0x6F},
};

} // namespace

int virtual_key_code(int qt_key, Qt::KeyboardModifiers modifiers)
{
	// This must come before the general ranges, because Qt reports the same key value for both
	// places: 5 on the keypad gives 0x60 + 5 = 0x65, on the main row '0' + 5 = 0x35. Keypad keys
	// not matched here go on to the ordinary rules.
	if (modifiers & Qt::KeypadModifier)
	{
		if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return 0x60 + (qt_key - Qt::Key_0);
		for (const key_row &row : keypad_table)
		{
			if (row.qt_key == qt_key) return row.code;
		}
		if (qt_key == Qt::Key_Enter) return 0x0D;
	}
	if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return 'A' + (qt_key - Qt::Key_A);
	if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return '0' + (qt_key - Qt::Key_0);
	// Relies on Qt numbering F1 to F24 without gaps: F5 gives 0x70 + 4 = 0x74.
	if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) return 0x70 + (qt_key - Qt::Key_F1);
	for (const key_row &row : key_table)
	{
		if (row.qt_key == qt_key) return row.code;
	}
	return 0;
}
