// Tests of the modifier set and the virtual-key codes.

#include "library/keys.h"

#include <gtest/gtest.h>

namespace {

// Each modifier owns one bit, so a combination is their sum: Alt 0x100 + Shift 0x200 + Ctrl 0x1000
// + right button 0x800 = 0x1B00. The left button in that row adds nothing, as its own row with 0
// shows.
TEST(modifier_set, one_bit_per_key_and_the_right_button)
{
	struct row { Qt::KeyboardModifiers keys; Qt::MouseButtons buttons; uint16_t expected; };
	const row rows[] = {
		{Qt::NoModifier, Qt::NoButton, 0},
		{Qt::AltModifier, Qt::NoButton, 0x100},
		{Qt::ShiftModifier, Qt::NoButton, 0x200},
		{Qt::NoModifier, Qt::RightButton, 0x800},
		{Qt::ControlModifier, Qt::NoButton, 0x1000},
		{Qt::NoModifier, Qt::LeftButton, 0},
		{Qt::NoModifier, Qt::MiddleButton, 0},
		{Qt::MetaModifier | Qt::KeypadModifier, Qt::NoButton, 0},
		{Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier, Qt::LeftButton | Qt::RightButton, 0x1B00},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.expected);
		EXPECT_EQ(modifier_set(r.keys, r.buttons), r.expected);
	}
}

// Expects the code of the physical key, not of the character typed: Key_Exclam with Shift gives
// 0x31, the same as Key_1, and backtick and tilde share 0xC0. The modifiers matter because Qt
// reuses key values for the keypad: Key_Plus is 0xBB with Shift but 0x6B with KeypadModifier.
TEST(virtual_key_code, keys_report_the_key_they_sit_on)
{
	struct row { int key; Qt::KeyboardModifiers modifiers; int expected; const char *name; };
	// Runs of keys are checked near their ends: F1 is 0x70, so F12 is 0x70 + 11 = 0x7B, and keypad
	// 9 is 0x60 + 9 = 0x69. Keypad Insert keeps the plain Insert code, and an unknown key gives 0.
	const row rows[] = {
		{Qt::Key_A, Qt::NoModifier, 0x41, "A"},
		{Qt::Key_H, Qt::ShiftModifier, 0x48, "Shift+H"},
		{Qt::Key_L, Qt::AltModifier, 0x4C, "Alt+L"},
		{Qt::Key_Z, Qt::NoModifier, 0x5A, "Z"},
		{Qt::Key_0, Qt::NoModifier, 0x30, "0"},
		{Qt::Key_1, Qt::AltModifier, 0x31, "Alt+1"},
		{Qt::Key_6, Qt::AltModifier, 0x36, "Alt+6"},
		{Qt::Key_Exclam, Qt::ShiftModifier, 0x31, "Shift+1"},
		{Qt::Key_F1, Qt::NoModifier, 0x70, "F1"},
		{Qt::Key_F12, Qt::NoModifier, 0x7B, "F12"},
		{Qt::Key_Space, Qt::NoModifier, 0x20, "Space"},
		{Qt::Key_Left, Qt::NoModifier, 0x25, "Left"},
		{Qt::Key_Up, Qt::NoModifier, 0x26, "Up"},
		{Qt::Key_Right, Qt::NoModifier, 0x27, "Right"},
		{Qt::Key_Down, Qt::NoModifier, 0x28, "Down"},
		{Qt::Key_Delete, Qt::NoModifier, 0x2E, "Delete"},
		{Qt::Key_Insert, Qt::NoModifier, 0x2D, "Insert"},
		{Qt::Key_Escape, Qt::NoModifier, 0x1B, "Escape"},
		{Qt::Key_Return, Qt::NoModifier, 0x0D, "Return"},
		{Qt::Key_QuoteLeft, Qt::NoModifier, 0xC0, "backtick"},
		{Qt::Key_AsciiTilde, Qt::ShiftModifier, 0xC0, "tilde"},
		{Qt::Key_Minus, Qt::NoModifier, 0xBD, "-"},
		{Qt::Key_Equal, Qt::NoModifier, 0xBB, "="},
		{Qt::Key_Plus, Qt::ShiftModifier, 0xBB, "Shift+="},
		{Qt::Key_BracketLeft, Qt::NoModifier, 0xDB, "["},
		{Qt::Key_BracketRight, Qt::NoModifier, 0xDD, "]"},
		{Qt::Key_BraceLeft, Qt::ShiftModifier, 0xDB, "{"},
		{Qt::Key_0, Qt::KeypadModifier, 0x60, "keypad 0"},
		{Qt::Key_9, Qt::KeypadModifier, 0x69, "keypad 9"},
		{Qt::Key_Plus, Qt::KeypadModifier, 0x6B, "keypad +"},
		{Qt::Key_Minus, Qt::KeypadModifier, 0x6D, "keypad -"},
		{Qt::Key_Insert, Qt::KeypadModifier, 0x2D, "keypad 0 without Num Lock"},
		{Qt::Key_Enter, Qt::KeypadModifier, 0x0D, "keypad Enter"},
		{Qt::Key_Shift, Qt::ShiftModifier, 0x10, "Shift alone"},
		{Qt::Key_unknown, Qt::NoModifier, 0, "unknown"},
	};
	for (const row &r : rows)
	{
		// Traced by name because the expected code is not unique: Alt+1 and Shift+1 both expect
		// 0x31.
		SCOPED_TRACE(r.name);
		EXPECT_EQ(virtual_key_code(r.key, r.modifiers), r.expected);
	}
}

} // namespace
