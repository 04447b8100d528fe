// byte_swapping.h: conversion of stored structures between disk order
// (big-endian) and memory order by byte-swapping descriptions.
//
// A description is a list of 16-bit codes that says, field by field, which
// bytes form 16-bit values, which form 32-bit values and which are left
// alone. It always starts with _begin_bs_array and a count (normally 1) and
// ends with _end_bs_array; arrays nest to any depth:
//
//   _begin_bs_array, n   the codes up to the matching end describe one
//                        element, applied n times (n >= 0)
//   _end_bs_array        ends the innermost open array
//   _2byte               a 16-bit field: its two bytes are exchanged
//   _4byte               a 32-bit field: its four bytes are reversed
//   n > 0                n bytes left as they are
//
// Swapping is its own inverse: one call converts either way. Writers convert
// a buffer to disk order, write it and convert it back.
#pragma once

#include <cstdint>

typedef int16_t byte_swap_code;

enum : byte_swap_code
{
	_begin_bs_array = -100,
	_end_bs_array = -101,
	_2byte = -2,
	_4byte = -4,
};

// One stored structure: a name for messages, its size in bytes (which the
// description covers exactly) and its description.
struct bs_definition
{
	const char *name;
	int32_t size;
	const byte_swap_code *codes;
};

// Applies the description to count structures laid structure_size bytes
// apart from data. Null data does nothing. A description that covers more
// than structure_size bytes, or starts with anything but _begin_bs_array,
// swaps nothing; an invalid code ends the walk there (all logged).
void byte_swap_data(const char *name, void *data, int32_t structure_size, int32_t count, const byte_swap_code *codes);

// The same for a definition: count structures of definition->size bytes.
void byte_swap_structures(const bs_definition *definition, void *data, int32_t count);

// Reverses count consecutive 16-bit (_2byte) or 32-bit (_4byte) values.
void byte_swap_memory(const char *name, void *memory, int32_t count, byte_swap_code code);

// The number of bytes a description covers, or NONE when it is invalid
// (logged as byte_swap_data would).
int32_t byte_swap_description_size(const char *name, const byte_swap_code *codes);
