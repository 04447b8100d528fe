// data.cpp: data arrays.

#include "data.h"

#include "cseries/cseries.h"

#include <cstdlib>
#include <cstring>

// Stores records in fixed-size slots whose leading 16-bit identifier doubles as the in-use mark,
// and keeps a list of the active arrays. An array goes from data_create to data_activate or
// data_recount before elements can be added or fetched; a count of NONE marks it inactive. Adding
// and deleting keep three figures in step: the end of the used range, the number of used slots and
// a lower bound for the first free one. Scans depend on these to stay short, so code that writes
// identifiers directly must call data_recount afterwards.
struct data_module_globals
{
	data_array *cached_globals[MAXIMUM_NUMBER_OF_CACHED_GLOBALS];
	int16_t cached_globals_count;
};

static data_module_globals data_module = {};

// Slots have any even or odd size, so identifiers are read and written
// without assuming alignment.
static unsigned char *slot_address(const data_array *data, int32_t index)
{
	// The index is not checked here; callers keep it within [0, maximum_count).
	return static_cast<unsigned char *>(data->data) + static_cast<size_t>(index) * static_cast<size_t>(data->size);
}

static uint16_t slot_identifier(const void *header)
{
	uint16_t identifier;
	memcpy(&identifier, header, sizeof(identifier));
	return identifier;
}

static void set_slot_identifier(void *header, uint16_t identifier)
{
	memcpy(header, &identifier, sizeof(identifier));
}

#define SLOT_IS_USED(header) (slot_identifier(header)!=0)

// New elements take identifiers from 0x8000 to 0xFFFF, never 0.
static uint16_t advance_identifier(uint16_t identifier)
{
	return identifier == 0xFFFF ? static_cast<uint16_t>(FIRST_DATUM_IDENTIFIER) : static_cast<uint16_t>(identifier + 1);
}

// Slots at or above count are free, but count itself is only trusted up to
// the capacity.
static int32_t counted_slots(const data_array *data)
{
	// An inactive array has count NONE (-1) and so yields 0, which makes scans over it end at
	// once.
	if (data->count < 0) return 0;
	return data->count < data->maximum_count ? data->count : data->maximum_count;
}

void data_start(void)
{
	data_module = {};
}

void data_dispose(void)
{
	data_module = {};
}

int16_t data_active_array_count(void)
{
	return data_module.cached_globals_count;
}

data_array *data_active_array(int16_t position)
{
	if (position < 0 || position >= data_module.cached_globals_count) return nullptr;
	return data_module.cached_globals[position];
}

static void cache_globals(data_array *data)
{
	int16_t &cached_globals_count = data_module.cached_globals_count;
	if (!VCHECK(cached_globals_count<MAXIMUM_NUMBER_OF_CACHED_GLOBALS)) return;
	data_module.cached_globals[cached_globals_count++] = data;
}

static void uncache_globals(data_array *data)
{
	int16_t count = data_module.cached_globals_count;
	for (int16_t position = 0; position < count; position++)
	{
		if (data_module.cached_globals[position] != data) continue;
		// Closes the gap while keeping activation order: removing position 1 of 4 moves the last
		// two pointers down by one.
		memmove(&data_module.cached_globals[position], &data_module.cached_globals[position + 1],
			static_cast<size_t>(count - position - 1) * sizeof(data_array *));
		data_module.cached_globals_count--;
		return;
	}
}

bool data_create(data_array *data)
{
	if (!VCHECK(data)) return false;
	// The name field need not end inside its 16 bytes; measure it without
	// reading past the field, and cut it so later messages stay inside it.
	if (strnlen(data->name, DATUM_NAME_LENGTH) >= DATUM_NAME_LENGTH)
	{
		log_line(__FILE__, __LINE__, "assert: %s", "strlen(data->name)<DATUM_NAME_LENGTH");
		data->name[DATUM_NAME_LENGTH - 1] = 0;
	}
	// Creating over existing blocks would lose the only pointers to them.
	if (!VCHECK(!data->data && !data->globals)) return false;
	// A slot must at least have room for its 16-bit identifier.
	if (!VCHECK(data->maximum_count>=0 && data->size>=(int16_t)sizeof(uint16_t) && data->globals_size>=0)) return false;

	size_t data_size = static_cast<size_t>(data->maximum_count) * static_cast<size_t>(data->size);
	// A capacity of 0 still gets one byte, because a null data pointer means "not created" to the
	// other functions.
	data->data = calloc(data_size ? data_size : 1, 1);
	if (!data->data)
	{
		RECORD_ERROR(_error_out_of_memory, "couldn't allocate #%d bytes for %s data array.", static_cast<int>(data_size), data->name);
		return false;
	}
	if (data->globals_size)
	{
		data->globals = calloc(static_cast<size_t>(data->globals_size), 1);
		if (!data->globals)
		{
			RECORD_ERROR(_error_out_of_memory, "couldn't allocate #%d bytes for %s globals.", static_cast<int>(data->globals_size), data->name);
			return false;
		}
	}
	// Memory exists but the array is still inactive; datum_new refuses it until it is activated.
	data->count = NONE;
	data->first_free_index = 0;
	data->total_count = 0;
	data->next_identifier = FIRST_DATUM_IDENTIFIER;
	return true;
}

void data_free(data_array *data)
{
	if (!data) return;
	// Takes the array off the active list first, or data_active_array could hand out an array
	// whose memory is gone.
	if (data->count != NONE) data_deactivate(data);
	free(data->data);
	free(data->globals);
	// Null pointers also let data_create accept this header again.
	data->data = nullptr;
	data->globals = nullptr;
}

bool data_activate(data_array *data)
{
	if (!VCHECK(data)) return false;
	// Activating an active array would list it twice and drop its elements
	// behind its owner's back.
	if (!VCHECK(data->data && data->count==NONE)) return false;

	data->count = 0;
	data->total_count = 0;
	data->first_free_index = 0;
	data->next_identifier = FIRST_DATUM_IDENTIFIER;
	// Clearing the identifiers is enough to free the slots. The remaining bytes keep old contents
	// until datum_new zeroes the slot it hands out.
	for (int32_t index = 0; index < data->maximum_count; index++) set_slot_identifier(slot_address(data, index), 0);
	cache_globals(data);
	return true;
}

void data_deactivate(data_array *data)
{
	if (!VCHECK(data)) return;
	// The slots are left untouched, so their identifiers are still there for data_recount.
	// Repeating the call on an inactive array changes nothing, since it is no longer in the list.
	data->count = NONE;
	uncache_globals(data);
}

bool data_reactivate(data_array *data)
{
	// Must come first, because data_activate refuses an array that is already active.
	data_deactivate(data);
	return data_activate(data);
}

bool data_recount(data_array *data)
{
	if (!VCHECK(data && data->data)) return false;

	int16_t count = 0;
	int16_t total_count = 0;
	int16_t first_free_index = NONE;
	// Scans the full capacity, since the old count can't be relied on here. With slots 0 and 2
	// used out of 4, count becomes 3, total_count 2 and first_free_index 1.
	for (int32_t index = 0; index < data->maximum_count; index++)
	{
		if (SLOT_IS_USED(slot_address(data, index)))
		{
			count = static_cast<int16_t>(index + 1);
			total_count++;
		}
		else if (first_free_index == NONE)
		{
			first_free_index = static_cast<int16_t>(index);
		}
	}
	// An array that is already active is in the list, and adding it again would list it twice.
	if (data->count == NONE) cache_globals(data);
	data->count = count;
	// The other counts are derived as well, or a stale total from the last
	// map would break the header invariants.
	data->total_count = total_count;
	// A full array gets maximum_count, so the search in datum_new ends before it looks at a slot.
	data->first_free_index = first_free_index == NONE ? data->maximum_count : first_free_index;
	return true;
}

int16_t datum_new(data_array *data)
{
	if (!VCHECK(data)) return NONE;
	char explanation[GUARDED_FORMAT_BUFFER_SIZE];
	VASSERT(data->data && data->count!=NONE && data->first_free_index<=data->maximum_count && data->first_free_index>=0 && data->maximum_count>=0 && data->count<=data->maximum_count && data->total_count<=data->count,
		guarded_format(explanation, "%s data array @%p is bad", data->name, static_cast<void *>(data)));
	// Go on as far as memory allows: never scan outside the slots and never
	// turn an inactive array active from here.
	if (!data->data || data->count == NONE) return NONE;

	// No free slot lies below first_free_index, so the search can skip that part.
	int32_t start = data->first_free_index < 0 ? 0 : data->first_free_index;
	for (int32_t index = start; index < data->maximum_count; index++)
	{
		unsigned char *header = slot_address(data, index);
		if (SLOT_IS_USED(header)) continue;

		// Clears what an earlier occupant left behind; the identifier must be written after this,
		// or it would be wiped too.
		memset(header, 0, static_cast<size_t>(data->size));
		set_slot_identifier(header, data->next_identifier);
		data->next_identifier = advance_identifier(data->next_identifier);
		data->total_count++;
		// This is only a lower bound, and the next slot may be in use. With slots 0, 1 and 3 used,
		// the new element takes 2 and the bound becomes 3; the next call steps over 3 and takes 4
		// if the capacity allows.
		data->first_free_index = static_cast<int16_t>(index + 1);
		// Filling a hole below the highest used slot leaves count alone.
		if (index >= data->count) data->count = static_cast<int16_t>(index + 1);
		return static_cast<int16_t>(index);
	}
	return NONE;
}

// The checks every element access starts with; false when the slot cannot be
// reached at all.
static bool datum_index_is_reachable(data_array *data, int16_t index)
{
	char explanation[GUARDED_FORMAT_BUFFER_SIZE];
	if (!VCHECK(data)) return false;
	if (!VASSERT(data->data && data->count!=NONE, guarded_format(explanation, "%s data not allocated (0x%x) or count==NONE (%d)",
		data->name, static_cast<unsigned>(reinterpret_cast<uintptr_t>(data->data)), data->count)))
	{
		return false;
	}
	// The limit is the capacity, not count: a slot past count can be reached, and is then found
	// unused by its identifier.
	if (!VASSERT(index>=0 && index<data->maximum_count, guarded_format(explanation, "%s_index #%d not in [0,#%d)", data->name, index, data->maximum_count)))
	{
		return false;
	}
	return true;
}

void *datum_get(data_array *data, int16_t index)
{
	if (!datum_index_is_reachable(data, index)) return nullptr;
	unsigned char *header = slot_address(data, index);
	char explanation[GUARDED_FORMAT_BUFFER_SIZE];
	// An unused slot is logged but still returned, so callers that need a live element, such as
	// datum_delete, test the slot again.
	VASSERT(SLOT_IS_USED(header), guarded_format(explanation, "%s_index #%d (%p.#%d) is unused",
		data->name, index, static_cast<void *>(header), slot_identifier(header)));
	return header;
}

void *datum_try_and_get(data_array *data, int16_t index)
{
	if (!datum_index_is_reachable(data, index)) return nullptr;
	unsigned char *header = slot_address(data, index);
	return SLOT_IS_USED(header) ? header : nullptr;
}

void *datum_get_with_identifier(data_array *data, int16_t index, uint16_t identifier)
{
	if (!datum_index_is_reachable(data, index)) return nullptr;
	unsigned char *header = slot_address(data, index);
	// The in-use test comes first, so identifier 0 never matches a free slot.
	return SLOT_IS_USED(header) && slot_identifier(header) == identifier ? header : nullptr;
}

void datum_delete(data_array *data, int16_t index)
{
	unsigned char *header = static_cast<unsigned char *>(datum_get(data, index));
	// Deleting a free slot would drive total_count below the slots in use.
	if (!header || !SLOT_IS_USED(header)) return;

	// Only the identifier is cleared; the rest of the record stays readable until the slot is
	// reused.
	set_slot_identifier(header, 0);
	// Keeps the bound at or below the lowest free slot, which datum_new relies on to find this one
	// again.
	if (index < data->first_free_index) data->first_free_index = index;
	// Deleting the highest element pulls count back past free slots beneath it. With slots 0 and 3
	// used, deleting 3 takes count from 4 to 1.
	if (index == data->count - 1)
	{
		int32_t count = counted_slots(data) - 1;
		while (count > 0 && !SLOT_IS_USED(slot_address(data, count - 1))) count--;
		data->count = static_cast<int16_t>(count);
	}
	data->total_count--;
}

static int16_t index_with_identifier(const data_array *data, uint16_t identifier, int16_t excluded_index)
{
	int32_t count = counted_slots(data);
	for (int32_t index = 0; index < count; index++)
	{
		// The excluded slot lets an element be given the identifier it already has without
		// clashing with itself.
		if (index != excluded_index && slot_identifier(slot_address(data, index)) == identifier) return static_cast<int16_t>(index);
	}
	return NONE;
}

void *datum_set_identifier(data_array *data, int16_t index, uint16_t identifier)
{
	// Writing 0 would free the slot without adjusting the counts.
	if (identifier == 0) return nullptr;
	unsigned char *header = static_cast<unsigned char *>(datum_get(data, index));
	// A free slot given an identifier would be in use without being counted.
	if (!header || !SLOT_IS_USED(header)) return nullptr;

	int16_t other_index = index_with_identifier(data, identifier, index);
	if (other_index != NONE)
	{
		char explanation[GUARDED_FORMAT_BUFFER_SIZE];
		guarded_format(explanation, "%s index #%d already has identifier #%d (can't change #%d)", data->name, other_index, identifier, index);
		log_line(__FILE__, __LINE__, "vpause: %s", explanation);
		// Take the next identifier and move past it, so the next new element
		// does not receive the same one.
		identifier = data->next_identifier;
		data->next_identifier = advance_identifier(data->next_identifier);
		// The bound is sufficient: maximum_count is a 16-bit signed value, so at most 32767 slots
		// hold identifiers, fewer than the 0x8000 values tried.
		for (int32_t tries = 0; tries < 0x8000 && index_with_identifier(data, identifier, index) != NONE; tries++)
		{
			identifier = data->next_identifier;
			data->next_identifier = advance_identifier(data->next_identifier);
		}
	}
	set_slot_identifier(header, identifier);
	return header;
}

int16_t data_next_index(const data_array *data, int16_t index)
{
	if (!data || !data->data) return NONE;
	// Read afresh on each call, so a loop may delete the element it has just visited and carry on
	// from its index.
	int32_t count = counted_slots(data);
	for (int32_t next = index < 0 ? 0 : index + 1; next < count; next++)
	{
		if (SLOT_IS_USED(slot_address(data, next))) return static_cast<int16_t>(next);
	}
	return NONE;
}

void data_compact(data_array *data)
{
	if (!VCHECK(data && data->data && data->count!=NONE)) return;

	int32_t count = counted_slots(data);
	int32_t used = 0;
	for (int32_t index = 0; index < count; index++)
	{
		unsigned char *header = slot_address(data, index);
		if (!SLOT_IS_USED(header)) continue;
		// Order is kept, and used never exceeds index, so a record is copied only into a slot
		// already passed. With slots 0, 2 and 4 used, the records end up in 0, 1 and 2.
		if (index != used) memcpy(slot_address(data, used), header, static_cast<size_t>(data->size));
		used++;
	}
	// Wipes the tail, where the moved records' old copies would otherwise still count as used
	// under the same identifiers.
	if (count > used) memset(slot_address(data, used), 0, static_cast<size_t>(count - used) * static_cast<size_t>(data->size));
	data->count = static_cast<int16_t>(used);
	data->total_count = static_cast<int16_t>(used);
	// The slots below used are now filled, so the first free one is exactly here, or at the
	// capacity when the array is full.
	data->first_free_index = static_cast<int16_t>(used);
}

// One bit per 16-bit identifier, on the stack: bulk loads allocate nothing.
struct identifier_set
{
	uint32_t bits[0x10000 / 32];
	// The upper bits choose a 32-bit word and the low five a bit in it: 0x8001 is bit 1 of word
	// 1024. One set takes 8 KB of stack.
	bool has(uint16_t identifier) const { return bits[identifier >> 5] & (1u << (identifier & 31)); }
	void add(uint16_t identifier) { bits[identifier >> 5] |= 1u << (identifier & 31); }
};

// Renumbering in bulk loads wraps from 0xFFFF to 1.
static uint16_t advance_loaded_identifier(uint16_t identifier)
{
	identifier = static_cast<uint16_t>(identifier + 1);
	return identifier ? identifier : 1;
}

int16_t data_add_elements(data_array *data, const void *records, int16_t record_count)
{
	if (!VCHECK(data && data->data && data->count!=NONE)) return 0;
	if (!VCHECK(record_count>=0 && (records || record_count==0))) return 0;

	// Holds the identifiers of the loaded records, gathered before any renumbering so that a
	// replacement can't take one that a later record brings. The set below holds those the second
	// pass has already seen.
	identifier_set taken = {};
	identifier_set met = {};
	identifier_set loaded_slots = {}; // indices filled by this load
	int16_t added = 0;

	for (int32_t record = 0; record < record_count; record++)
	{
		// Finds the slot and updates the counts; the copy below then replaces the identifier it
		// assigned with the record's own.
		int16_t index = datum_new(data);
		if (index == NONE) break;
		unsigned char *header = slot_address(data, index);
		memcpy(header, static_cast<const unsigned char *>(records) + static_cast<size_t>(record) * static_cast<size_t>(data->size), static_cast<size_t>(data->size));
		taken.add(slot_identifier(header));
		loaded_slots.add(static_cast<uint16_t>(index));
		added++;
	}

	// A record stored with identifier 0 would sit counted in a free slot;
	// it is renumbered like a duplicate instead.
	met.add(0);
	// Compared as signed values, 0x8000 is the lowest and 0x7FFF the highest, so 1 ranks after
	// 0xFFFF. This matches the order in which advance_loaded_identifier wraps.
	int16_t largest = static_cast<int16_t>(FIRST_DATUM_IDENTIFIER);
	int32_t count = counted_slots(data);
	// Covers elements that were there before the load as well. Of two with the same identifier,
	// the one in the lower slot keeps it.
	for (int32_t index = 0; index < count; index++)
	{
		unsigned char *header = slot_address(data, index);
		uint16_t identifier = slot_identifier(header);
		// Skips slots that are really free, but lets a loaded record with identifier 0 through to
		// be renumbered.
		if (identifier == 0 && !loaded_slots.has(static_cast<uint16_t>(index))) continue;
		if (met.has(identifier))
		{
			// Records loaded as 5, 5, 6 become 5, 7, 6: the second 5 tries 6, finds it taken and
			// moves on to 7.
			do identifier = advance_loaded_identifier(identifier);
			while (taken.has(identifier) || met.has(identifier));
			taken.add(identifier);
			set_slot_identifier(header, identifier);
		}
		met.add(identifier);
		if (static_cast<int16_t>(identifier) > largest) largest = static_cast<int16_t>(identifier);
	}

	uint16_t next = static_cast<uint16_t>(largest);
	// Starts just past the largest and skips identifiers in use, so datum_new doesn't begin with a
	// duplicate. If 0x8000 and 0x8001 are in use, the next is 0x8002; after 0xFFFF it continues
	// from 1.
	do next = advance_loaded_identifier(next);
	while (taken.has(next) || met.has(next));
	data->next_identifier = next;
	return added;
}

// The block is zeroed only when data_create allocates it; activating the array again leaves its
// contents as they were.
void *data_globals(data_array *data)
{
	if (!VCHECK(data)) return nullptr;
	char explanation[GUARDED_FORMAT_BUFFER_SIZE];
	if (!VASSERT(data->globals, guarded_format(explanation, "%s data has no globals, genius", data->name))) return nullptr;
	return data->globals;
}
