// keys.h: the editor's modifier set and virtual-key codes, made from Qt's
// key and button state.
//
// The tools compare key codes with the virtual-key codes of the editor's
// home platform (0x41 'A', 0x70 F1, 0xDB '['), so every key is reported by
// the physical key it sits on, as that platform does: Shift+= is the key
// 0xBB, the keypad's 0 is 0x60.
#pragma once

#include <Qt>
#include <cstdint>

enum modifier_bits : uint16_t
{
	_modifier_alt = 0x100,
	_modifier_shift = 0x200,
	_modifier_right_button = 0x800,
	_modifier_control = 0x1000,
};

uint16_t modifier_set(Qt::KeyboardModifiers keys, Qt::MouseButtons buttons);

// The modifier set from the physical state of the keys and buttons now, not
// from an event's own flags.
uint16_t current_modifier_set(void);

// The virtual-key code of a Qt key, 0 for keys that have none. The keypad
// modifier picks the keypad's codes for digits and operators.
int virtual_key_code(int qt_key, Qt::KeyboardModifiers modifiers);
