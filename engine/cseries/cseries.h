// cseries.h: what every module shares: NONE, four-character codes, and the
// text helpers (guarded format, name comparison, sorting).
#pragma once

#include "../error_manager.h"

#include <cstddef>
#include <cstdint>

enum
{
	NONE = -1,
	GUARDED_FORMAT_BUFFER_SIZE = 256,
	MAXIMUM_COMPARED_NAME_LENGTH = 63,
};

typedef uint32_t tag; // a four-character code, first character in the high byte

#define FOUR_CHARACTER_CODE(a, b, c, d) \
	((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) | \
	 (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(d)))

enum
{
	FOUR_CHARACTER_CODE_TEXT_SIZE = 17, // four "\xNN" escapes and the NUL
};

// The code as its four characters ("mesh", ".256"); a byte that is not
// printable, or a backslash, is written as "\xNN" (NONE is "\xff\xff\xff\xff").
char *four_character_code_text(tag code, char text[FOUR_CHARACTER_CODE_TEXT_SIZE]);
// One to four characters (shorter texts are padded with spaces, as codes
// made from short names are), with "\xNN" and "\\" escapes. False for
// anything else.
bool four_character_code_parse(const char *text, tag *code);

// Flag words: bits are named by their index (`_name_bit`).
#ifndef FLAG
#define FLAG(bit) (1u << (bit))
#define TEST_FLAG(flags, bit) (((flags) & FLAG(bit)) != 0)
#define SET_FLAG(flags, bit, value) ((value) ? ((flags) |= FLAG(bit)) : ((flags) &= ~FLAG(bit)))
// Whether flags uses no bit at or above count.
#define VALID_FLAGS(flags, count) ((static_cast<uint32_t>(flags) & ~(FLAG(count) - 1u)) == 0)
#endif

// Formats into a 256-byte buffer only when the result is shorter than 255
// characters; otherwise the buffer receives "string too long". Returns buffer.
char *guarded_format(char buffer[GUARDED_FORMAT_BUFFER_SIZE], const char *format, ...) VAEL_PRINTF(2, 3);

// 0 when the names are equal exactly or after lower-casing; otherwise -1 or 1
// from the first difference of their lower-cased first 63 characters.
int compare_names(const char *a, const char *b);

typedef int (*sort_comparison)(const void *a, const void *b);

// In-place heap sort; equal elements keep no particular order.
void heap_sort(void *base, int count, int element_size, sort_comparison comparison);
