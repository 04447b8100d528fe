// cseries.cpp: shared text helpers.

#include "cseries.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Formats into a local array first, so the arguments may point into buffer itself: its old text
// stays intact until the result is known.
char *guarded_format(char buffer[GUARDED_FORMAT_BUFFER_SIZE], const char *format, ...)
{
	char whole[GUARDED_FORMAT_BUFFER_SIZE];
	va_list arguments;
	va_start(arguments, format);
	int length = vsnprintf(whole, sizeof(whole), format, arguments);
	va_end(arguments);

	// A negative length is a formatting error and gets the same fallback text. The longest result
	// kept is 254 characters, one fewer than the array could hold.
	if (length < 0 || length >= GUARDED_FORMAT_BUFFER_SIZE - 1)
	{
		strcpy(buffer, "string too long");
	}
	else
	{
		memcpy(buffer, whole, static_cast<size_t>(length) + 1);
	}
	return buffer;
}

// destination needs limit + 1 bytes, since the NUL is written after up to limit characters. The
// cast matters because tolower is undefined for negative char values.
static void lower_copy(char *destination, const char *source, size_t limit)
{
	size_t index = 0;
	for (; index < limit && source[index]; index++)
	{
		destination[index] = static_cast<char>(tolower(static_cast<unsigned char>(source[index])));
	}
	destination[index] = 0;
}

int compare_names(const char *a, const char *b)
{
	// Works on the full names, so two equal names longer than 63 characters match here before
	// anything is cut.
	if (strcmp(a, b) == 0 || strcasecmp(a, b) == 0) return 0;

	char lower_a[MAXIMUM_COMPARED_NAME_LENGTH + 1];
	char lower_b[MAXIMUM_COMPARED_NAME_LENGTH + 1];
	lower_copy(lower_a, a, MAXIMUM_COMPARED_NAME_LENGTH);
	lower_copy(lower_b, b, MAXIMUM_COMPARED_NAME_LENGTH);
	for (int index = 0; index <= MAXIMUM_COMPARED_NAME_LENGTH; index++)
	{
		unsigned char ca = static_cast<unsigned char>(lower_a[index]);
		unsigned char cb = static_cast<unsigned char>(lower_b[index]);
		if (ca != cb) return ca < cb ? -1 : 1;
		// The bytes after the NUL were never written, so the loop must not go past it.
		if (!ca) break;
	}
	return 0;
}

static void swap_elements(unsigned char *a, unsigned char *b, int size)
{
	for (int index = 0; index < size; index++)
	{
		unsigned char t = a[index];
		a[index] = b[index];
		b[index] = t;
	}
}

// Restores the max-heap below start, where the children of i are 2i + 1 and 2i + 2. end is
// exclusive: elements from there on are already sorted and must not be touched.
static void sift_down(unsigned char *base, int start, int end, int size, sort_comparison comparison)
{
	int root = start;
	for (;;)
	{
		int child = 2 * root + 1;
		if (child >= end) break;
		if (child + 1 < end && comparison(base + child * size, base + (child + 1) * size) < 0) child++;
		if (comparison(base + root * size, base + child * size) >= 0) break;
		swap_elements(base + root * size, base + child * size, size);
		root = child;
	}
}

void heap_sort(void *base, int count, int element_size, sort_comparison comparison)
{
	if (!VCHECK(count >= 0 && element_size > 0 && comparison)) return;
	unsigned char *bytes = static_cast<unsigned char *>(base);
	// Starts at the last element with a child: for count 5 that is index 1, whose children are 3
	// and 4. Counts 0 and 1 skip both loops.
	for (int start = count / 2 - 1; start >= 0; start--) sift_down(bytes, start, count, element_size, comparison);
	for (int end = count - 1; end > 0; end--)
	{
		// The root is the largest left, so it takes the last place and the heap shrinks by one.
		swap_elements(bytes, bytes + end * element_size, element_size);
		sift_down(bytes, 0, end, element_size, comparison);
	}
}

char *four_character_code_text(tag code, char text[FOUR_CHARACTER_CODE_TEXT_SIZE])
{
	char *next = text;
	for (int shift = 24; shift >= 0; shift -= 8)
	{
		unsigned char c = static_cast<unsigned char>(code >> shift);
		// The backslash is escaped too, so that four_character_code_parse reads the text back to
		// the same code.
		if (c >= 0x20 && c < 0x7F && c != '\\') *next++ = static_cast<char>(c);
		else next += snprintf(next, 5, "\\x%02x", c);
	}
	*next = 0;
	return text;
}

static int hex_value(char c)
{
	if (c >= '0' && c <= '9') return c - '0';
	if (c >= 'a' && c <= 'f') return c - 'a' + 10;
	if (c >= 'A' && c <= 'F') return c - 'A' + 10;
	return NONE;
}

// Shifts bytes in from the right, so the first character ends in the high byte: "ab" gives
// 0x61622020 after padding. *code is written only on success.
bool four_character_code_parse(const char *text, tag *code)
{
	uint32_t value = 0;
	int count = 0;

	if (!text || !*text) return false;
	for (const char *next = text; *next; count++)
	{
		if (count == 4) return false;
		unsigned char c;
		if (next[0] == '\\' && next[1] == '\\')
		{
			c = '\\';
			next += 2;
		}
		else if (next[0] == '\\' && next[1] == 'x')
		{
			// Each digit is tested for the NUL before the next is read, so a text ending in the
			// middle of an escape is never read past its end.
			int high = next[2] ? hex_value(next[2]) : NONE;
			int low = high != NONE && next[3] ? hex_value(next[3]) : NONE;
			if (low == NONE) return false;
			c = static_cast<unsigned char>(high * 16 + low);
			next += 4;
		}
		else if (next[0] == '\\')
		{
			return false;
		}
		else
		{
			c = static_cast<unsigned char>(*next++);
		}
		value = (value << 8) | c;
	}
	// Codes made from short names end in spaces.
	for (; count < 4; count++) value = (value << 8) | ' ';
	*code = value;
	return true;
}
