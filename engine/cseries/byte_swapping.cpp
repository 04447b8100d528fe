// byte_swapping.cpp: the description walk.
//
// A call walks its description once to check it and measure it, then once
// more over the first structure to flatten it into a short list of runs
// (kind, offset, count, stride). The runs are then applied to every
// structure in cache-sized blocks, so many small structures cost about what
// a hand-written loop costs. Descriptions too irregular to flatten into
// MAXIMUM_SWAP_RUNS runs are walked structure by structure instead.

#include "byte_swapping.h"

#include "cseries.h"

#include <cstring>

enum
{
	MAXIMUM_SWAP_RUNS = 32,
	SWAP_BLOCK_SIZE = 16384, // bytes of structures handled per pass of the runs
};

// Sizes saturate here, above every structure size, so nested counts cannot
// overflow the arithmetic.
static const int64_t SATURATED_SIZE = int64_t(1) << 31;

struct swap_run
{
	int32_t kind; // 2 or 4
	int32_t offset;
	int32_t count;
	int32_t stride;
};

struct description_walk
{
	const char *name;
	const byte_swap_code *codes;
	bool reporting; // only the first walk of a call writes log lines
	bool invalid;
	int64_t limit; // a field must end at or below this offset

	unsigned char *data; // fields are swapped here when set ...
	swap_run runs[MAXIMUM_SWAP_RUNS]; // ... and collected here otherwise
	int32_t run_count;
	bool runs_overflowed;
};

static int64_t saturated(int64_t size)
{
	return size < SATURATED_SIZE ? size : SATURATED_SIZE;
}

static inline void swap_2(unsigned char *p)
{
	uint16_t value;
	memcpy(&value, p, sizeof(value));
	value = __builtin_bswap16(value);
	memcpy(p, &value, sizeof(value));
}

static inline void swap_4(unsigned char *p)
{
	uint32_t value;
	memcpy(&value, p, sizeof(value));
	value = __builtin_bswap32(value);
	memcpy(p, &value, sizeof(value));
}

// Contiguous values get their own loop so the compiler can vectorise it.
template <int kind>
static void swap_strided(unsigned char *p, int64_t count, int64_t stride)
{
	if (stride == kind)
	{
		for (int64_t index = 0; index < count; index++) kind == 2 ? swap_2(p + index * kind) : swap_4(p + index * kind);
	}
	else
	{
		for (int64_t index = 0; index < count; index++, p += stride) kind == 2 ? swap_2(p) : swap_4(p);
	}
}

static void swap_values(unsigned char *p, int32_t kind, int64_t count, int64_t stride)
{
	if (kind == 2) swap_strided<2>(p, count, stride);
	else swap_strided<4>(p, count, stride);
}

static void add_run(description_walk *walk, int32_t kind, int32_t offset)
{
	if (walk->run_count)
	{
		swap_run *last = &walk->runs[walk->run_count - 1];
		if (last->kind == kind)
		{
			if (last->count == 1 && offset > last->offset)
			{
				last->stride = offset - last->offset;
				last->count = 2;
				return;
			}
			if (last->count > 1 && offset == last->offset + last->count * last->stride)
			{
				last->count++;
				return;
			}
		}
	}
	if (walk->run_count == MAXIMUM_SWAP_RUNS)
	{
		walk->runs_overflowed = true;
		return;
	}
	walk->runs[walk->run_count++] = {kind, offset, 1, kind};
}

static void visit_field(description_walk *walk, int32_t kind, int64_t offset)
{
	// Only reachable by a description cut short by an invalid code.
	if (offset + kind > walk->limit) return;
	if (walk->data)
	{
		kind == 2 ? swap_2(walk->data + offset) : swap_4(walk->data + offset);
	}
	else
	{
		add_run(walk, kind, static_cast<int32_t>(offset));
	}
}

static int32_t walk_array(description_walk *walk, int32_t position, int64_t offset, bool visiting, int64_t *size);

// Walks one element whose codes start at position. Returns the position
// after the element's end code, or NONE after an invalid code; *size is the
// bytes covered (up to the invalid code when there is one).
static int32_t walk_element(description_walk *walk, int32_t position, int64_t offset, bool visiting, int64_t *size)
{
	int64_t covered = 0;
	for (;;)
	{
		byte_swap_code code = walk->codes[position];
		switch (code)
		{
		case _end_bs_array:
			*size = covered;
			return position + 1;
		case _2byte:
		case _4byte:
			if (visiting) visit_field(walk, -code, offset + covered);
			covered = saturated(covered - code);
			position++;
			break;
		case _begin_bs_array:
		{
			int64_t nested_size = 0;
			int32_t next = walk_array(walk, position, offset + covered, visiting, &nested_size);
			covered = saturated(covered + nested_size);
			if (next == NONE)
			{
				*size = covered;
				return NONE;
			}
			position = next;
			break;
		}
		default:
			if (code > 0)
			{
				covered = saturated(covered + code);
				position++;
				break;
			}
			if (walk->reporting)
			{
				char explanation[GUARDED_FORMAT_BUFFER_SIZE];
				VHALT_TEXT(guarded_format(explanation, "bs @%p.#%d has invalid code #%d", static_cast<const void *>(walk->codes), position, code));
			}
			walk->invalid = true;
			*size = covered;
			return NONE;
		}
	}
}

// Walks the array whose begin code is at position. Measuring (not visiting)
// walks one element and multiplies.
static int32_t walk_array(description_walk *walk, int32_t position, int64_t offset, bool visiting, int64_t *size)
{
	int32_t array_size = walk->codes[position + 1];
	if (array_size < 0)
	{
		if (walk->reporting)
		{
			char explanation[GUARDED_FORMAT_BUFFER_SIZE];
			VASSERT(array_size>=0, guarded_format(explanation, "%s bs data @%p.#1 has invalid array size #%d",
				walk->name, static_cast<const void *>(walk->codes + position), array_size));
		}
		array_size = 0;
	}

	int64_t element_size = 0;
	int32_t end = walk_element(walk, position + 2, offset, visiting && array_size > 0, &element_size);
	if (end == NONE)
	{
		*size = element_size;
		return NONE;
	}
	if (visiting)
	{
		for (int32_t element = 1; element < array_size; element++)
		{
			int64_t ignored;
			walk_element(walk, position + 2, offset + element * element_size, true, &ignored);
		}
	}
	*size = saturated(element_size * array_size);
	return end;
}

// Checks and measures a description, writing its log lines. Returns false
// when nothing may be swapped; *size is what the description covers.
static bool measure_description(const char *name, const byte_swap_code *codes, int64_t *size, bool *invalid)
{
	char explanation[GUARDED_FORMAT_BUFFER_SIZE];
	*size = 0;
	*invalid = false;
	if (!VASSERT(codes[0]==_begin_bs_array, guarded_format(explanation, "%s bs data @%p.#0 has bad start #%d", name, static_cast<const void *>(codes), codes[0])))
	{
		return false;
	}
	description_walk walk = {};
	walk.name = name;
	walk.codes = codes;
	walk.reporting = true;
	walk_array(&walk, 0, 0, false, size);
	*invalid = walk.invalid;
	return true;
}

int32_t byte_swap_description_size(const char *name, const byte_swap_code *codes)
{
	if (!VCHECK(codes)) return NONE;
	int64_t size;
	bool invalid;
	if (!measure_description(name, codes, &size, &invalid) || invalid || size >= SATURATED_SIZE) return NONE;
	return static_cast<int32_t>(size);
}

void byte_swap_data(const char *name, void *data, int32_t structure_size, int32_t count, const byte_swap_code *codes)
{
	if (!data) return;
	if (!VCHECK(codes)) return;
	if (!VCHECK(count>=0 && structure_size>=0)) return;

	int64_t size;
	bool invalid;
	if (!measure_description(name, codes, &size, &invalid)) return;
	// A description longer than its structure would run into the next one
	// and, at the last, past the buffer.
	char explanation[GUARDED_FORMAT_BUFFER_SIZE];
	if (!VASSERT(size<=structure_size, guarded_format(explanation, "%s bs data @%p covers #%lld bytes, more than its structure's #%d",
		name, static_cast<const void *>(codes), static_cast<long long>(size), structure_size)))
	{
		return;
	}
	if (count == 0) return;

	description_walk walk = {};
	walk.name = name;
	walk.codes = codes;
	walk.limit = structure_size;
	int64_t ignored;
	walk_array(&walk, 0, 0, true, &ignored);

	unsigned char *bytes = static_cast<unsigned char *>(data);
	if (walk.runs_overflowed)
	{
		for (int32_t structure = 0; structure < count; structure++)
		{
			walk.data = bytes + static_cast<int64_t>(structure) * structure_size;
			walk_array(&walk, 0, 0, true, &ignored);
		}
		return;
	}

	int32_t block_count = structure_size > 0 && structure_size < SWAP_BLOCK_SIZE ? SWAP_BLOCK_SIZE / structure_size : 1;
	for (int32_t first = 0; first < count; first += block_count)
	{
		int32_t structures = count - first < block_count ? count - first : block_count;
		unsigned char *block = bytes + static_cast<int64_t>(first) * structure_size;
		for (int32_t index = 0; index < walk.run_count; index++)
		{
			const swap_run *run = &walk.runs[index];
			if (static_cast<int64_t>(run->count) * run->stride == structure_size)
			{
				// The run goes on in the next structure at the same stride.
				swap_values(block + run->offset, run->kind, static_cast<int64_t>(run->count) * structures, run->stride);
			}
			else if (run->count == 1)
			{
				swap_values(block + run->offset, run->kind, structures, structure_size);
			}
			else
			{
				for (int32_t structure = 0; structure < structures; structure++)
				{
					swap_values(block + static_cast<int64_t>(structure) * structure_size + run->offset, run->kind, run->count, run->stride);
				}
			}
		}
	}
}

void byte_swap_structures(const bs_definition *definition, void *data, int32_t count)
{
	if (!VCHECK(definition)) return;
	byte_swap_data(definition->name, data, definition->size, count, definition->codes);
}

void byte_swap_memory(const char *name, void *memory, int32_t count, byte_swap_code code)
{
	if (!VCHECK(memory)) return;
	if (!VCHECK(count>=0)) return;
	if (!VCHECK(code==_2byte || code==_4byte)) return;
	swap_values(static_cast<unsigned char *>(memory), -code, count, -code);
}
