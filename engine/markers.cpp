// markers.cpp: markers and the marker palette.
#include "markers.h"

#include "data.h"
#include "definitions.h"
#include "error_manager.h"
#include "tag_files/tag_groups.h"
#include "world/local_projectiles.h"
#include "world/objects.h"
#include "world/world_definitions.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#define PLACEHOLDER_OBJECT_DEFINITION FOUR_CHARACTER_CODE('b', 'a', 's', 'c')

// Permutations of the placeholder object by what it stands for.
enum
{
	// These values index the placeholder definition's sequences in place_placeholder, so their
	// order has to match the order of the sequences there.
	_placeholder_observer,
	_placeholder_sound_source,
	_placeholder_local_projectile_group,
};

// The codes must follow the field order of the record in memory, because the swap works on the
// struct in place. A field added or moved there needs the same change here.
const byte_swap_code marker_palette_entry_codes[] = {_begin_bs_array, 1, _2byte, _2byte, _4byte, _2byte, 2, _4byte, 12, 4, _end_bs_array};
const byte_swap_code marker_codes[] = {_begin_bs_array, 1, _4byte, _2byte, _2byte, _2byte, _2byte, _4byte, _4byte, _4byte, _2byte, _2byte,
	_2byte, _2byte, _2byte, _2byte, MARKER_USER_DATA_SIZE, 8, 4, _end_bs_array};
// In the old layout the type is at byte 4, the definition at byte 8 after two skipped bytes, and
// the location block runs from byte 12 to 36. convert_old_marker copies from these same offsets.
const byte_swap_code old_marker_codes[] = {_begin_bs_array, 1, _4byte, _2byte, 2, _4byte, _4byte, _4byte, _4byte, _2byte, _2byte, _2byte,
	_2byte, _2byte, _2byte, 28, _end_bs_array};
// User data that starts with one 16-bit word; the other 14 bytes are left as they are.
static const byte_swap_code word_user_data_codes[] = {_begin_bs_array, 1, _2byte, 14, _end_bs_array};

typedef void (*marker_prepare_procedure)(marker_palette_entry *entry);
// Returns the index of the new object, or NONE. The entry can be null, and the procedure decides
// what that means for its type.
typedef int16_t (*marker_place_procedure)(marker_data *marker, marker_palette_entry *entry);
typedef void (*marker_remove_procedure)(marker_data *marker);

// One row of behaviour per marker type. A null prepare, place or remove makes the calling function
// skip that step, and a group tag of NONE means the type needs no definition to be placed. Null
// user_data_codes leave the user data unswapped.
struct marker_type_definition
{
	tag group_tag;
	char name[MARKER_TYPE_NAME_LENGTH + 1];
	marker_prepare_procedure prepare;
	marker_place_procedure place;
	marker_remove_procedure remove;
	const byte_swap_code *user_data_codes;
};

static void prepare_nothing(marker_palette_entry *entry);
static void prepare_definition(marker_palette_entry *entry);
static int16_t place_observer(marker_data *marker, marker_palette_entry *entry);
static int16_t place_scenery(marker_data *marker, marker_palette_entry *entry);
static int16_t place_unit(marker_data *marker, marker_palette_entry *entry);
static int16_t place_sound_source(marker_data *marker, marker_palette_entry *entry);
static int16_t place_model(marker_data *marker, marker_palette_entry *entry);
static int16_t place_projectile(marker_data *marker, marker_palette_entry *entry);
static int16_t place_local_projectile_group(marker_data *marker, marker_palette_entry *entry);
static int16_t place_model_animation(marker_data *marker, marker_palette_entry *entry);
static void remove_object(marker_data *marker);
static void remove_local_projectile_group(marker_data *marker);

// Indexed by marker type, which is also the number stored in map files, so the unused rows have to
// stay to keep the later types in place.
static const marker_type_definition marker_types[NUMBER_OF_MARKER_TYPES] = {
	{static_cast<tag>(NONE), "Observer", prepare_nothing, place_observer, remove_object, nullptr},
	{SCENERY_DEFINITION_GROUP_TAG, "Scenery", prepare_definition, place_scenery, remove_object, nullptr},
	{static_cast<tag>(NONE), "Unused", nullptr, nullptr, nullptr, nullptr},
	{UNIT_DEFINITION_GROUP_TAG, "Unit", prepare_definition, place_unit, remove_object, nullptr},
	{static_cast<tag>(NONE), "Unused", nullptr, nullptr, nullptr, nullptr},
	{AMBIENT_SOUND_DEFINITION_GROUP_TAG, "Sound Source", prepare_definition, place_sound_source, remove_object, word_user_data_codes},
	{MODEL_DEFINITION_GROUP_TAG, "Model", prepare_definition, place_model, remove_object, word_user_data_codes},
	{static_cast<tag>(NONE), "Unused", nullptr, nullptr, nullptr, nullptr},
	{static_cast<tag>(NONE), "Unused", nullptr, nullptr, nullptr, nullptr},
	{PROJECTILE_DEFINITION_GROUP_TAG, "projectile", prepare_definition, place_projectile, remove_object, nullptr},
	{LOCAL_PROJECTILE_GROUP_DEFINITION_GROUP_TAG, "local projectile group", prepare_definition, place_local_projectile_group,
		remove_local_projectile_group, nullptr},
	{MODEL_ANIMATION_DEFINITION_GROUP_TAG, "model animation", prepare_definition, place_model_animation, remove_object, nullptr},
};

// The state shared by the functions here. A marker refers to its entry by type and palette_index,
// where the index counts only entries of that type, so inserting or erasing an entry in the middle
// would change what later markers of that type refer to. Pointers into either vector last only
// until it grows, shrinks or is sorted.
static struct
{
	std::vector<marker_palette_entry> palette;
	std::vector<marker_data> markers;
	int16_t placeholder_definition_index; // 'basc', NONE until resolved
	bool placeholder_looked_up;           // resolved once per map, missing or not
	int32_t dropped_on_load;              // markers without a palette entry the last load left out
} marker_globals;

static bool valid_type(int32_t type)
{
	return type >= 0 && type < NUMBER_OF_MARKER_TYPES;
}

// Lifecycle ----------------------------------------------------------------------

void markers_start(void)
{
	// Static storage begins as zeros, and 0 is a usable definition index, so the placeholder index
	// has to be set to NONE explicitly.
	marker_globals.palette.clear();
	marker_globals.markers.clear();
	marker_globals.placeholder_definition_index = NONE;
	marker_globals.placeholder_looked_up = false;
}

// The first identifier from *counter on that the type does not use; 0 when
// none is left.
static int16_t next_free_identifier(int16_t type, int32_t *counter)
{
	for (; *counter <= INT16_MAX; (*counter)++)
	{
		// The counter moves past the identifier returned, so a further call with the same counter
		// goes on after it.
		if (!marker_find_by_identifier(type, static_cast<int16_t>(*counter))) return static_cast<int16_t>((*counter)++);
	}
	return 0;
}

// Clears what belongs to the previous run of the map and numbers the markers whose identifier is
// 0. This has to come before markers_place_all, because place_object copies the marker's
// identifier into the placement.
void markers_new_map(void)
{
	for (marker_palette_entry &entry : marker_globals.palette)
	{
		// place_object adds to this count for each object it creates, so a map placed again must
		// start from zero.
		entry.count = 0;
		entry.definition_index = NONE;
	}
	marker_globals.placeholder_definition_index = NONE;
	marker_globals.placeholder_looked_up = false;
	for (int16_t type = 0; type < NUMBER_OF_MARKER_TYPES; type++)
	{
		// Numbers skip identifiers already in use, so a type never holds two
		// equal ones.
		std::vector<bool> used(INT16_MAX + 1, false);
		for (const marker_data &marker : marker_globals.markers)
		{
			// The test for > 0 keeps negative identifiers from becoming huge indexes and leaves
			// out 0, which marks an unnumbered marker.
			if (marker.type == type && marker.identifier > 0) used[static_cast<size_t>(marker.identifier)] = true;
		}
		// The counter starts again for each type, because identifiers need to differ only within a
		// type. If the first two numbers are taken, the first unnumbered marker gets the third.
		int32_t counter = FIRST_NUMBERED_MARKER_IDENTIFIER;
		for (marker_data &marker : marker_globals.markers)
		{
			if (marker.type != type || marker.identifier != 0) continue;
			while (counter <= INT16_MAX && used[static_cast<size_t>(counter)]) counter++;
			// Running out ends the numbering for this type only: its remaining markers keep 0, and
			// the next type starts with a fresh counter.
			if (!VWARN(counter <= INT16_MAX, "no identifier left for a marker")) break;
			marker.identifier = static_cast<int16_t>(counter++);
		}
	}
}

bool markers_place_all(void)
{
	// Reports unresolved definitions only. A missing one doesn't stop the loop, and a marker that
	// couldn't be placed doesn't change the result.
	bool success = true;
	for (int16_t type = 0; type < NUMBER_OF_MARKER_TYPES; type++)
	{
		for (marker_palette_entry &entry : marker_globals.palette)
		{
			if (entry.type != type) continue;
			// The entries of a type are resolved before its markers are placed, because the place
			// procedures read definition_index from them.
			marker_palette_prepare(&entry);
			// Types with a group tag of NONE, such as the observer, have no definition to find, so
			// NONE is no failure for them.
			if (marker_types[type].group_tag != static_cast<tag>(NONE) && entry.definition_index == NONE) success = false;
		}
		// A unit without a palette entry deletes its marker, so the index only
		// moves on when the marker is still there.
		for (size_t index = 0; index < marker_globals.markers.size();)
		{
			marker_data *marker = &marker_globals.markers[index];
			if (marker->type != type)
			{
				index++;
				continue;
			}
			marker->object_index = marker->object_identifier = NONE;
			// If marker 4 is erased during placement, the former marker 5 moves to index 4. The
			// smaller size shows this, and the index stays at 4 so that marker gets its turn.
			size_t count_before = marker_globals.markers.size();
			marker_place(marker);
			if (marker_globals.markers.size() == count_before) index++;
		}
	}
	return success;
}

void markers_dispose_map(void)
{
	marker_globals.palette.clear();
	// clear alone keeps the capacity; shrink_to_fit asks for the memory back. dropped_on_load is
	// left as it was, so it can still be read afterwards.
	marker_globals.palette.shrink_to_fit();
	marker_globals.markers.clear();
	marker_globals.markers.shrink_to_fit();
	marker_globals.placeholder_definition_index = NONE;
	marker_globals.placeholder_looked_up = false;
}

// Stored form ----------------------------------------------------------------------

int32_t markers_dropped_on_load(void)
{
	// Set back to 0 by markers_load, which raises it for each marker whose palette_index doesn't
	// fit its type.
	return marker_globals.dropped_on_load;
}

const byte_swap_code *marker_user_data_codes(int16_t type)
{
	// Null means there is nothing to swap, both for an invalid type and for a type whose user data
	// has no codes, so callers need just one test.
	return valid_type(type) ? marker_types[type].user_data_codes : nullptr;
}

// Converts one marker either way; the type is read before a conversion from
// disk order and after one to it.
static void byte_swap_marker(marker_data *marker, bool to_disk)
{
	if (to_disk)
	{
		// The user data goes through a swap of its own, because its layout depends on the type
		// while marker_codes is the same for all types. Where disk order differs from memory
		// order, a type of 5 would read as 1280 after the swap, be refused as invalid, and the
		// user data would stay unconverted.
		const byte_swap_code *codes = marker_user_data_codes(marker->type);
		if (codes) byte_swap_data("marker user data", marker->user_data, MARKER_USER_DATA_SIZE, 1, codes);
		byte_swap_data("marker", marker, MARKER_SIZE, 1, marker_codes);
	}
	else
	{
		byte_swap_data("marker", marker, MARKER_SIZE, 1, marker_codes);
		const byte_swap_code *codes = marker_user_data_codes(marker->type);
		if (codes) byte_swap_data("marker user data", marker->user_data, MARKER_USER_DATA_SIZE, 1, codes);
	}
}

// Checks the count, the size and the pointer before anything is allocated or read. The count comes
// first, so a negative or oversized one is refused whatever size goes with it.
static bool check_section(const char *name, const void *section, int32_t size, int32_t count, int32_t record_size, int32_t maximum)
{
	if (count < 0 || count > maximum)
	{
		RECORD_ERROR(_error_data_corrupted, "%s count #%d is out of range (0..#%d).", name, count, maximum);
		return false;
	}
	// Multiplied in 64 bits so the product can't wrap round to a matching size. The match must be
	// exact: 3 records of 64 bytes need a size of 192.
	if (static_cast<int64_t>(count) * record_size != size)
	{
		RECORD_ERROR(_error_data_corrupted, "%s size #%d does not match #%d records of #%d bytes.", name, size, count, record_size);
		return false;
	}
	// An empty section may come with a null pointer; only one with bytes in it needs data.
	if (size && !section)
	{
		RECORD_ERROR(_error_data_corrupted, "%s section is missing.", name);
		return false;
	}
	return true;
}

// An old marker names its definition; it gets the position of the first
// entry of its type with that definition, added when there is none.
static bool convert_old_marker(const uint8_t *stored, marker_data *marker, int32_t marker_index)
{
	// The swap works in place and the stored bytes are const, so the conversion runs on a local
	// copy.
	uint8_t old[MARKER_SIZE];
	memcpy(old, stored, MARKER_SIZE);
	byte_swap_data("old marker", old, MARKER_SIZE, 1, old_marker_codes);
	int16_t type;
	tag definition;
	memcpy(&type, old + 4, sizeof(type));
	memcpy(&definition, old + 8, sizeof(definition));
	// Checked before the palette search, where a type of NONE would act as a wildcard and match an
	// entry of another type.
	if (!valid_type(type))
	{
		RECORD_ERROR(_error_data_corrupted, "marker #%d has type #%d (not 0..#%d).", marker_index, type, NUMBER_OF_MARKER_TYPES - 1);
		return false;
	}

	marker_palette_iterator iterator;
	marker_palette_iterator_new(&iterator, type, definition);
	marker_palette_entry *entry = marker_palette_iterator_next(&iterator);
	if (!entry)
	{
		marker_palette_entry record = {};
		record.type = type;
		record.definition = definition;
		record.team = NONE;
		if (!marker_palette_add(&record)) return false;
		// marker_palette_add gives back the entry but not its position within the type, so the
		// search runs again to get it from the iterator.
		marker_palette_iterator_new(&iterator, type, definition);
		entry = marker_palette_iterator_next(&iterator);
		if (!VCHECK(entry)) return false;
	}

	memset(marker, 0, sizeof(*marker));
	memcpy(&marker->flags, old, sizeof(marker->flags));
	marker->type = type;
	// The position counts entries of this type only: in a palette with types 1, 3, 1 the last
	// entry has position 1, not 2.
	marker->palette_index = iterator.position;
	// The 24 bytes from the location onward are copied as one block: three 32-bit and six 16-bit
	// values. This relies on marker_data keeping the same fields in the same order from location
	// on.
	memcpy(&marker->location, old + 12, 36 - 12);
	marker->object_index = marker->object_identifier = NONE;
	return true;
}

// Replaces the current palette and markers with the stored ones. The palette is read first,
// because markers are checked against it, and old markers may add entries to it. On failure both
// vectors end up empty. Objects aren't created here; that is left to markers_place_all.
bool markers_load(const void *palette, int32_t palette_size, int32_t palette_count, const void *markers, int32_t markers_size,
	int32_t marker_count, int32_t stored_version)
{
	markers_dispose_map();
	marker_globals.dropped_on_load = 0;
	if (!check_section("marker palette", palette, palette_size, palette_count, MARKER_PALETTE_ENTRY_SIZE, MAXIMUM_MARKER_PALETTE_ENTRIES) ||
		!check_section("marker", markers, markers_size, marker_count, MARKER_SIZE, MAXIMUM_MARKERS))
	{
		return false;
	}

	bool success = true;
	try
	{
		// The palette is sized at once, since it is filled by a single copy. The markers only get
		// room reserved, since some may be left out.
		marker_globals.palette.resize(static_cast<size_t>(palette_count));
		marker_globals.markers.reserve(static_cast<size_t>(marker_count));
	}
	catch (const std::bad_alloc &)
	{
		RECORD_ERROR(_error_out_of_memory, "couldn't allocate #%d bytes for markers.", palette_size + markers_size);
		markers_dispose_map();
		return false;
	}

	// An empty palette may be null, and memcpy must not get a null pointer even for zero bytes.
	if (palette_count) memcpy(marker_globals.palette.data(), palette, static_cast<size_t>(palette_size));
	for (int32_t index = 0; index < palette_count && success; index++)
	{
		marker_palette_entry *entry = &marker_globals.palette[static_cast<size_t>(index)];
		byte_swap_data("marker palette entry", entry, MARKER_PALETTE_ENTRY_SIZE, 1, marker_palette_entry_codes);
		// Both fields hold run-time state, so whatever the file has in them is replaced.
		entry->count = 0;
		entry->definition_index = NONE;
		if (!valid_type(entry->type))
		{
			RECORD_ERROR(_error_data_corrupted, "marker palette entry #%d has type #%d (not 0..#%d).", index, entry->type,
				NUMBER_OF_MARKER_TYPES - 1);
			success = false;
		}
	}

	int32_t entries_of_type[NUMBER_OF_MARKER_TYPES] = {};
	for (const marker_palette_entry &entry : marker_globals.palette)
	{
		// The type is tested again because the loop above stops at the first bad entry and leaves
		// those after it unconverted, with types that could index outside the array.
		if (valid_type(entry.type)) entries_of_type[entry.type]++;
	}

	const uint8_t *stored = static_cast<const uint8_t *>(markers);
	for (int32_t index = 0; index < marker_count && success; index++)
	{
		marker_data record;
		marker_data *marker = &record;
		// Old markers skip the palette range check below, because the conversion finds or creates
		// their entry. That is also why entries_of_type needn't count the entries it adds.
		if (stored_version < MARKERS_FIRST_CONVERTED_VERSION)
		{
			success = convert_old_marker(stored + static_cast<size_t>(index) * MARKER_SIZE, marker, index);
			if (!success) break;
		}
		else
		{
			memcpy(marker, stored + static_cast<size_t>(index) * MARKER_SIZE, MARKER_SIZE);
			byte_swap_data("marker", marker, MARKER_SIZE, 1, marker_codes);
			// The type has to be known good before it indexes entries_of_type and the type table
			// below.
			if (!VCHECK(marker->type>=0 && marker->type<NUMBER_OF_MARKER_TYPES))
			{
				RECORD_ERROR(_error_data_corrupted, "marker #%d has type #%d (not 0..#%d).", index, marker->type, NUMBER_OF_MARKER_TYPES - 1);
				success = false;
				break;
			}
			const byte_swap_code *codes = marker_user_data_codes(marker->type);
			if (codes) byte_swap_data("marker user data", marker->user_data, MARKER_USER_DATA_SIZE, 1, codes);
			// A marker without its entry could never be placed (placing a unit
			// deletes it) nor saved meaningfully: it is left out, the map loads.
			int32_t entries = entries_of_type[marker->type];
			// With 2 entries of the type, positions 0 and 1 are accepted, while 2 and -1 are
			// dropped.
			if (marker->palette_index < 0 || marker->palette_index >= entries)
			{
				log_line(__FILE__, __LINE__, "marker #%d (%s, identifier #%d) names palette entry #%d of #%d of its type; dropped.", index,
					marker_types[marker->type].name, marker->identifier, marker->palette_index, entries);
				marker_globals.dropped_on_load++;
				continue;
			}
		}
		// Object slots from a file name objects of an earlier run, so they are emptied until the
		// marker is placed.
		marker->object_index = marker->object_identifier = NONE;
		marker_globals.markers.push_back(record);
	}

	// Clears what was read before the error, so a failed load leaves no half of a map behind.
	if (!success) markers_dispose_map();
	return success;
}

static bool descending_type(const marker_data &a, const marker_data &b)
{
	// Strictly greater, because the sort needs equal types to compare false in both directions.
	return a.type > b.type;
}

// Writes the palette and markers in disk order into the two byte vectors. It sorts the live
// markers first, so types 1, 3, 1, 5 become 5, 3, 1, 1, and marker pointers or iterators taken
// before the call then refer to other markers. The palette keeps its order, so the markers'
// palette_index values stay right.
bool markers_serialize(std::vector<uint8_t> *palette, int32_t *palette_count, std::vector<uint8_t> *markers, int32_t *marker_count)
{
	palette->clear();
	markers->clear();
	*palette_count = *marker_count = 0;
	// Markers of one type keep their order, so a save changes nothing else.
	std::stable_sort(marker_globals.markers.begin(), marker_globals.markers.end(), descending_type);
	try
	{
		palette->resize(marker_globals.palette.size() * MARKER_PALETTE_ENTRY_SIZE);
		markers->resize(marker_globals.markers.size() * MARKER_SIZE);
	}
	catch (const std::bad_alloc &)
	{
		RECORD_ERROR(_error_out_of_memory, "couldn't allocate #%d bytes for markers.",
			static_cast<int32_t>(marker_globals.palette.size() * MARKER_PALETTE_ENTRY_SIZE + marker_globals.markers.size() * MARKER_SIZE));
		// The counts were set to 0 at the start, so after a failure they agree with the emptied
		// vectors.
		palette->clear();
		markers->clear();
		return false;
	}

	for (size_t index = 0; index < marker_globals.palette.size(); index++)
	{
		// Works on a copy, so the live entry keeps its count and its resolved definition while the
		// saved one has neither.
		marker_palette_entry entry = marker_globals.palette[index];
		entry.count = 0;
		entry.definition_index = NONE;
		byte_swap_data("marker palette entry", &entry, MARKER_PALETTE_ENTRY_SIZE, 1, marker_palette_entry_codes);
		memcpy(palette->data() + index * MARKER_PALETTE_ENTRY_SIZE, &entry, MARKER_PALETTE_ENTRY_SIZE);
	}
	for (size_t index = 0; index < marker_globals.markers.size(); index++)
	{
		marker_data marker = marker_globals.markers[index];
		// Only the copy loses its object slots; the live marker stays tied to its object through a
		// save.
		marker.object_index = marker.object_identifier = NONE;
		byte_swap_marker(&marker, true);
		memcpy(markers->data() + index * MARKER_SIZE, &marker, MARKER_SIZE);
	}
	*palette_count = static_cast<int32_t>(marker_globals.palette.size());
	*marker_count = static_cast<int32_t>(marker_globals.markers.size());
	return true;
}

// Type table -----------------------------------------------------------------------

const char *marker_type_name(int16_t type)
{
	return valid_type(type) ? marker_types[type].name : "<invalid type>";
}

tag marker_type_group_tag(int16_t type)
{
	return valid_type(type) ? marker_types[type].group_tag : static_cast<tag>(NONE);
}

// Iteration -------------------------------------------------------------------------

void marker_iterator_new(marker_iterator *iterator, int16_t type, int16_t palette_index, int16_t object_index)
{
	// NONE in a filter matches anything. The index starts at NONE, which is -1, so the first call
	// to marker_iterator_next looks at marker 0.
	iterator->type = type;
	iterator->palette_index = palette_index;
	iterator->object_index = object_index;
	iterator->index = NONE;
}

marker_data *marker_iterator_next(marker_iterator *iterator)
{
	int32_t count = static_cast<int32_t>(marker_globals.markers.size());
	// Resumes by index, so the iterator outlives a vector that has grown. Deleting the marker just
	// returned moves its successor into the same index, and that one is then passed over; a loop
	// that deletes has to start a new iterator.
	for (int32_t index = iterator->index + 1; index < count; index++)
	{
		marker_data *marker = &marker_globals.markers[static_cast<size_t>(index)];
		if ((iterator->type == NONE || marker->type == iterator->type) &&
			(iterator->palette_index == NONE || marker->palette_index == iterator->palette_index) &&
			(iterator->object_index == NONE || marker->object_index == iterator->object_index))
		{
			iterator->index = index;
			return marker;
		}
	}
	// Parks the iterator at the end, so another call returns null again instead of starting over.
	iterator->index = count;
	return nullptr;
}

void marker_palette_iterator_new(marker_palette_iterator *iterator, int16_t type, tag definition)
{
	iterator->type = type;
	iterator->definition = definition;
	iterator->index = NONE;
	// passed counts the entries of the wanted type seen so far, and position is that count for the
	// entry last returned: the value a marker stores as palette_index.
	iterator->passed = 0;
	iterator->position = NONE;
}

marker_palette_entry *marker_palette_iterator_next(marker_palette_iterator *iterator)
{
	int32_t count = static_cast<int32_t>(marker_globals.palette.size());
	for (int32_t index = iterator->index + 1; index < count; index++)
	{
		marker_palette_entry *entry = &marker_globals.palette[static_cast<size_t>(index)];
		bool type_matches = iterator->type == NONE || entry->type == iterator->type;
		if (type_matches && (iterator->definition == static_cast<tag>(NONE) || entry->definition == iterator->definition))
		{
			iterator->index = index;
			// Take two entries of the type with definitions A and B and a search for B: A isn't
			// returned but raises passed to 1, so B gets position 1.
			iterator->position = iterator->passed;
			// Counted only when a type is given, since positions are per type. With type NONE,
			// position tells nothing about the entry.
			if (iterator->type != NONE) iterator->passed++;
			return entry;
		}
		if (type_matches && iterator->type != NONE) iterator->passed++;
	}
	iterator->index = count;
	return nullptr;
}

// Queries ----------------------------------------------------------------------------

marker_data *markers_get(int32_t *marker_count)
{
	*marker_count = static_cast<int32_t>(marker_globals.markers.size());
	// The pointer goes straight into the vector: it is null when there are no markers, and it is
	// outdated once a marker is added or deleted.
	return marker_globals.markers.empty() ? nullptr : marker_globals.markers.data();
}

marker_palette_entry *marker_palette_get(int32_t *palette_count)
{
	*palette_count = static_cast<int32_t>(marker_globals.palette.size());
	return marker_globals.palette.empty() ? nullptr : marker_globals.palette.data();
}

int32_t marker_count_of_type(int16_t type)
{
	int32_t count = 0;
	// Adds the comparison itself, which counts as 1 when true and 0 when false.
	for (const marker_data &marker : marker_globals.markers) count += marker.type == type;
	return count;
}

int32_t marker_palette_count_of_type(int16_t type)
{
	int32_t count = 0;
	for (const marker_palette_entry &entry : marker_globals.palette) count += entry.type == type;
	return count;
}

// Turns a marker's type and palette_index into its entry. In a palette with types 3, 1, 3, type 3
// and position 1 give the last entry. A negative position, or one past the entries of the type,
// gives null.
marker_palette_entry *marker_palette_entry_at(int16_t type, int16_t position)
{
	if (position < 0) return nullptr;
	int16_t passed = 0;
	for (marker_palette_entry &entry : marker_globals.palette)
	{
		if (entry.type != type) continue;
		if (passed++ == position) return &entry;
	}
	return nullptr;
}

static bool palette_holds(const marker_palette_entry *entry)
{
	// The empty case is tested first, because data() of an empty vector may be null and has no
	// range to compare with.
	return !marker_globals.palette.empty() && entry >= marker_globals.palette.data() &&
		entry < marker_globals.palette.data() + marker_globals.palette.size();
}

int16_t marker_palette_position(const marker_palette_entry *entry)
{
	// The pointer is checked before its type is read, so a caller passing an entry from elsewhere
	// gets NONE.
	if (!palette_holds(entry)) return NONE;
	int16_t position = 0;
	for (const marker_palette_entry &other : marker_globals.palette)
	{
		if (other.type != entry->type) continue;
		if (other.definition == entry->definition) return position;
		position++;
	}
	return NONE;
}

marker_data *marker_find_by_identifier(int16_t type, int16_t identifier)
{
	for (marker_data &marker : marker_globals.markers)
	{
		// Identifiers are unique only within a type, so both have to match.
		if (marker.type == type && marker.identifier == identifier) return &marker;
	}
	return nullptr;
}

marker_data *marker_find_by_object(int16_t type, int16_t object_index)
{
	for (marker_data &marker : marker_globals.markers)
	{
		// With object_index NONE this finds the first marker of the type that has no object.
		if (marker.type == type && marker.object_index == object_index) return &marker;
	}
	return nullptr;
}

// Edits ---------------------------------------------------------------------------------

marker_data *marker_add(const marker_data *record)
{
	if (!VCHECK(valid_type(record->type))) return nullptr;
	if (marker_globals.markers.size() >= MAXIMUM_MARKERS)
	{
		RECORD_ERROR(_error_array_full, "couldn't add marker (#%d markers).", MAXIMUM_MARKERS);
		return nullptr;
	}
	// Takes one more than the highest identifier of the type, so a number freed below the highest
	// isn't handed out again until the range is used up. With 3 and 9 in use and a starting value
	// of at most 10, the new marker gets 10.
	int32_t identifier = FIRST_ADDED_MARKER_IDENTIFIER;
	for (const marker_data &marker : marker_globals.markers)
	{
		// Kept in 32 bits, so 32767 plus 1 gives 32768 and the check below can see that the 16-bit
		// range is exhausted.
		if (marker.type == record->type && marker.identifier >= identifier) identifier = marker.identifier + 1;
	}
	// Past the largest identifier: the first free one from the start.
	if (identifier > INT16_MAX)
	{
		int32_t counter = FIRST_ADDED_MARKER_IDENTIFIER;
		identifier = next_free_identifier(record->type, &counter);
		if (!identifier)
		{
			RECORD_ERROR(_error_array_full, "no marker identifier is left for type #%d.", record->type);
			return nullptr;
		}
	}

	// A copy, because the caller's record is const and only the stored marker gets the new
	// identifier.
	marker_data marker = *record;
	marker.identifier = static_cast<int16_t>(identifier);
	try
	{
		marker_globals.markers.push_back(marker);
	}
	catch (const std::bad_alloc &)
	{
		return nullptr;
	}
	// Valid until the markers next change. The new marker has no object of its own yet;
	// marker_place creates one and raises the entry's count.
	return &marker_globals.markers.back();
}

// Takes the marker out of the list but leaves its world object alone. marker_palette_delete and
// markers_remove_outside_map call marker_remove_object first, because the link to the object is
// lost with the marker.
bool marker_delete(marker_data *victim)
{
	const marker_data *markers = marker_globals.markers.data();
	size_t marker_count = marker_globals.markers.size();
	if (!VCHECK(marker_count>0)) return false;
	// The pointer must lie inside the vector, since its distance from the start becomes the index
	// to erase; a copy of a marker won't do.
	if (!VCHECK((victim >= markers) && (victim < (markers+marker_count)))) return false;
	marker_palette_entry *entry = marker_palette_entry_at(victim->type, victim->palette_index);
	// Takes back what place_object added. The test keeps a marker deleted before any was placed
	// from driving the count below zero.
	if (entry && entry->count > 0) entry->count--;
	// Later markers move down by one, so the victim pointer now refers to the next marker, or to
	// the end.
	marker_globals.markers.erase(marker_globals.markers.begin() + (victim - marker_globals.markers.data()));
	if (marker_globals.markers.empty()) marker_globals.markers.shrink_to_fit();
	return true;
}

// Adds an entry unless one with the same type, definition, team and flags exists, which is then
// returned instead. The search comes before the limit check, so a known entry is still found in a
// full palette. New entries go at the end, which leaves the positions markers already hold
// unchanged.
marker_palette_entry *marker_palette_add(const marker_palette_entry *record)
{
	if (!VCHECK(valid_type(record->type))) return nullptr;
	for (marker_palette_entry &entry : marker_globals.palette)
	{
		if (entry.type == record->type && entry.definition == record->definition && entry.team == record->team &&
			entry.flags == record->flags)
		{
			return &entry;
		}
	}
	if (marker_globals.palette.size() >= MAXIMUM_MARKER_PALETTE_ENTRIES)
	{
		RECORD_ERROR(_error_array_full, "couldn't add marker palette entry (#%d entries).", MAXIMUM_MARKER_PALETTE_ENTRIES);
		return nullptr;
	}
	try
	{
		marker_globals.palette.push_back(*record);
	}
	catch (const std::bad_alloc &)
	{
		return nullptr;
	}
	return &marker_globals.palette.back();
}

// Deletes an entry together with the markers that use it. The position must be the entry's own
// position among entries of its type: the markers are found by position, while the entry is erased
// by address.
bool marker_palette_delete(marker_palette_entry *entry, int16_t position)
{
	const marker_palette_entry *marker_palette = marker_globals.palette.data();
	const marker_palette_entry *victim = entry;
	size_t count = marker_globals.palette.size();
	if (!VCHECK(count>0)) return false;
	if (!VCHECK((victim >= marker_palette) && (victim < (marker_palette+count)))) return false;
	size_t entry_index = static_cast<size_t>(entry - marker_globals.palette.data());
	int16_t type = entry->type;

	marker_iterator iterator;
	marker_data *marker;
	// The iterator is started afresh after each deletion, because the erase moves the next marker
	// into the index just visited and a resumed search would miss it.
	for (marker_iterator_new(&iterator, type, position, NONE); (marker = marker_iterator_next(&iterator)) != nullptr;
		marker_iterator_new(&iterator, type, position, NONE))
	{
		marker_remove_object(marker);
		if (!marker_delete(marker)) return false;
	}
	for (marker_data &other : marker_globals.markers)
	{
		// Closes the gap in the numbering: when position 1 goes, markers at 2 and 3 become 1 and
		// 2. Only markers of this type change, since positions are counted per type.
		if (other.type == type && other.palette_index > position) other.palette_index--;
	}
	// Erased last, because marker_delete above still looks up the entry to lower its count.
	marker_globals.palette.erase(marker_globals.palette.begin() + static_cast<std::ptrdiff_t>(entry_index));
	if (marker_globals.palette.empty()) marker_globals.palette.shrink_to_fit();
	return true;
}

static world_distance clamp_coordinate(world_distance value, int32_t cells, int32_t points)
{
	// Summed in 64 bits, so a far shift is clamped instead of overflowing.
	int64_t moved = static_cast<int64_t>(value) + static_cast<int64_t>(cells) * WORLD_ONE;
	// A row of 5 points bounds 4 cells, so the largest coordinate is 4 * WORLD_ONE - 1, just
	// inside the last cell.
	int64_t maximum = static_cast<int64_t>(points) * WORLD_ONE - (WORLD_ONE + 1);
	// With 0 or 1 points the maximum would be negative; raising it to 0 keeps the lower bound from
	// exceeding the upper one, which std::clamp requires.
	return static_cast<world_distance>(std::clamp<int64_t>(moved, 0, std::max<int64_t>(maximum, 0)));
}

// The object a marker owns, or null if it has none or it is gone. The other functions here use
// this test before they move, update or delete an object.
static world_object *placed_object(const marker_data *marker)
{
	if (marker->object_index == NONE) return nullptr;
	world_object *object = world_object_get(marker->object_index);
	// A slot reused by another object is not ours.
	if (!object || object->identifier != static_cast<uint16_t>(marker->object_identifier)) return nullptr;
	return object;
}

// Moves the markers by whole cells, for example after rows or columns were added at the near
// edges. A marker pushed over an edge is held at the edge, not deleted.
void markers_shift(int32_t di, int32_t dj, int32_t mesh_width, int32_t mesh_height)
{
	for (marker_data &marker : marker_globals.markers)
	{
		marker.location.x = clamp_coordinate(marker.location.x, di, mesh_width);
		marker.location.y = clamp_coordinate(marker.location.y, dj, mesh_height);
		if (marker.type == _marker_scenery || marker.type == _marker_unit)
		{
			world_object *object = placed_object(&marker);
			// Written straight into the object, so what is drawn keeps up with its marker without
			// being placed again.
			if (object) object->position = marker.location;
		}
	}
}

int32_t markers_remove_outside_map(int32_t mesh_width, int32_t mesh_height)
{
	int64_t maximum_x = static_cast<int64_t>(mesh_width) * WORLD_ONE;
	int64_t maximum_y = static_cast<int64_t>(mesh_height) * WORLD_ONE;
	int32_t removed = 0;
	for (size_t index = 0; index < marker_globals.markers.size();)
	{
		marker_data *marker = &marker_globals.markers[index];
		world_object *object = placed_object(marker);
		// An object may have moved away from its marker, so its own position decides where there
		// is one; the marker's location is used otherwise.
		world_point3d position = object ? object->position : marker->location;
		// The far edges are outside: with a width of 4, x may run from 0 to 4 * WORLD_ONE - 1.
		if (position.x >= 0 && position.x < maximum_x && position.y >= 0 && position.y < maximum_y)
		{
			index++;
			continue;
		}
		marker_remove_object(marker);
		// Stops on a failed deletion, since the index would otherwise stay on the same marker and
		// the loop would not end.
		if (!marker_delete(marker)) break;
		removed++;
	}
	return removed;
}

// Simulation bridge ----------------------------------------------------------------------

static void prepare_nothing(marker_palette_entry *)
{
}

static void prepare_definition(marker_palette_entry *entry)
{
	tag group_tag = marker_type_group_tag(entry->type);
	// Resolved into a local variable, so after a failed lookup the entry keeps the NONE set by
	// marker_palette_prepare.
	int16_t definition_index;
	// The cache reports a definition it cannot find.
	if (definition_reference_resolve(group_tag, entry->definition, &definition_index)) entry->definition_index = definition_index;
}

void marker_palette_prepare(marker_palette_entry *entry)
{
	if (!VCHECK(valid_type(entry->type))) return;
	// Reset before the lookup, so an index from an earlier map can't outlive a definition that is
	// no longer found.
	entry->definition_index = NONE;
	if (marker_types[entry->type].prepare) marker_types[entry->type].prepare(entry);
}

// Creates the marker's object through its type's place procedure and returns the object index or
// NONE. After NONE the marker itself may be gone, because a unit without an entry is deleted, so
// the pointer must not be used without checking.
int16_t marker_place(marker_data *marker)
{
	if (!VCHECK(valid_type(marker->type))) return NONE;
	const marker_type_definition *type = &marker_types[marker->type];
	if (!type->place) return NONE;
	// The entry may be null and is passed on as it is: the placeholder types go ahead without one,
	// a unit deletes its marker, and the others refuse.
	marker_palette_entry *entry = marker_palette_entry_at(marker->type, marker->palette_index);
	// Forgets the old object without deleting it. A marker that is already placed needs
	// marker_remove_object first, or its old object stays in the world with no marker to reach it.
	marker->object_index = marker->object_identifier = NONE;
	return type->place(marker, entry);
}

void marker_remove_object(marker_data *marker)
{
	if (!VCHECK(valid_type(marker->type))) return;
	// The slots are emptied below even when the procedure finds the object already gone, so the
	// marker doesn't keep a stale link.
	if (marker->object_index != NONE && marker_types[marker->type].remove) marker_types[marker->type].remove(marker);
	marker->object_index = marker->object_identifier = NONE;
}

static void remove_object(marker_data *marker)
{
	// Checked by identifier first, since the slot may by now belong to another object, which would
	// be deleted in its place.
	if (placed_object(marker)) world_object_delete(marker->object_index);
}

// What the world needs to draw a thing: its 'core' reference and sequence.
struct marker_drawing
{
	// These defaults stay when a definition isn't loaded; the object is then created without
	// anything to draw.
	int16_t collection_reference_index = NONE;
	int16_t sequence = NONE;
	int16_t frame_count = 0;
};

static void *loaded_definition(tag group_tag, int16_t definition_index)
{
	// The result is untyped: the caller casts it to the struct that belongs to the group tag, and
	// tests it for null before use.
	return definitions_loaded(definitions_of_group(group_tag), definition_index);
}

// Creates the object and fills the marker's slots and its entry's count.
// The marker's position, i, j, k, facing and tilt go to the object as its
// initial location; marks are _object_..._bit flags of the placement.
static int16_t place_object(marker_data *marker, marker_palette_entry *entry, int16_t kind, tag group_tag, int16_t definition_index,
	int16_t permutation, const marker_drawing &drawing, uint16_t marks = 0, int16_t drawing_style = _drawing_style_normal)
{
	// Zeroed first, so a field not set below has a known value.
	world_object_placement placement = {};
	placement.vector[0] = marker->i;
	placement.vector[1] = marker->j;
	placement.vector[2] = marker->k;
	placement.tilt = marker->tilt;
	placement.flags = marks;
	placement.drawing_style = drawing_style;
	placement.kind = kind;
	placement.group_tag = group_tag;
	placement.definition_index = definition_index;
	placement.position = marker->location;
	placement.facing = marker->facing;
	// Placeholder types can arrive here without an entry and then belong to no team.
	placement.team = entry ? entry->team : static_cast<int16_t>(NONE);
	placement.permutation = permutation;
	placement.collection_reference_index = drawing.collection_reference_index;
	placement.sequence = drawing.sequence;
	placement.frame_count = drawing.frame_count;
	placement.marker_identifier = marker->identifier;

	int16_t object_index = world_object_new(&placement);
	// On failure the marker's slots still hold the NONE set by marker_place, and the entry's count
	// hasn't changed.
	if (object_index == NONE) return NONE;
	world_object *object = world_object_get(object_index);
	if (!VCHECK(object)) return NONE;
	marker->object_index = object_index;
	// Kept as a signed 16-bit value and cast back to unsigned in placed_object: an identifier of
	// 40000 is stored as -25536 and compares as 40000 again.
	marker->object_identifier = static_cast<int16_t>(object->identifier);
	if (entry) entry->count++;
	return object_index;
}

static int16_t placeholder_definition(void)
{
	if (!marker_globals.placeholder_looked_up)
	{
		// Set before the lookup, so a missing definition is looked up once and not again for each
		// placeholder marker.
		marker_globals.placeholder_looked_up = true;
		int16_t definition_index;
		if (definition_reference_resolve(OBJECT_DEFINITION_GROUP_TAG, PLACEHOLDER_OBJECT_DEFINITION, &definition_index))
		{
			marker_globals.placeholder_definition_index = definition_index;
		}
	}
	return marker_globals.placeholder_definition_index;
}

static int16_t place_placeholder(marker_data *marker, marker_palette_entry *entry, int16_t kind, int16_t permutation, uint16_t marks)
{
	int16_t definition_index = placeholder_definition();
	marker_drawing drawing;
	const object_definition *definition = static_cast<const object_definition *>(loaded_definition(OBJECT_DEFINITION_GROUP_TAG,
		definition_index));
	if (definition)
	{
		drawing.collection_reference_index = definition->collection_reference_index;
		// Both limits apply: the definition's own count and the size of its array. With 2
		// permutations the observer and the sound source get a sequence, while the projectile
		// group, number 2, keeps NONE.
		if (permutation < definition->permutation_count && permutation < MAXIMUM_OBJECT_PERMUTATIONS)
		{
			drawing.sequence = definition->sequences[permutation];
		}
	}
	// Without the placeholder definition the object is still placed, undrawn,
	// so that the marker can be picked and moved.
	return place_object(marker, entry, kind, OBJECT_DEFINITION_GROUP_TAG, definition_index, permutation, drawing, marks);
}

static int16_t place_observer(marker_data *marker, marker_palette_entry *entry)
{
	// Works without a palette entry, since place_placeholder only passes the entry on and
	// place_object accepts null.
	return place_placeholder(marker, entry, _object_kind_observer, _placeholder_observer, FLAG(_object_editor_bit));
}

static int16_t place_sound_source(marker_data *marker, marker_palette_entry *entry)
{
	// The entry's own definition isn't used here; the object is drawn from the placeholder and
	// carries a mark as a sound source.
	return place_placeholder(marker, entry, _object_kind_sound_source, _placeholder_sound_source,
		FLAG(_object_editor_bit) | FLAG(_object_sound_source_bit));
}

static int16_t place_local_projectile_group(marker_data *marker, marker_palette_entry *entry)
{
	int16_t object_index =
		place_placeholder(marker, entry, _object_kind_local_projectile_group, _placeholder_local_projectile_group, FLAG(_object_editor_bit));
	// The placeholder also starts the group it stands for, where it stands.
	if (object_index != NONE && entry && entry->definition_index != NONE)
	{
		// The object index goes along so that remove_local_projectile_group can later stop the
		// group by it.
		local_projectile_group_start(entry->definition_index, &marker->location, object_index);
	}
	return object_index;
}

static void remove_local_projectile_group(marker_data *marker)
{
	if (!placed_object(marker)) return;
	// Stopped before the object is deleted, while the index still stands for this object and not
	// for a later user of the slot.
	local_projectile_groups_stop_for_object(marker->object_index);
	world_object_delete(marker->object_index);
}

// A unit's drawing style from its marker: invisible units are drawn as
// such; stone comes first, then the hardest difficulties.
static uint16_t marker_unit_drawing(const marker_data *marker, int16_t *drawing_style)
{
	uint16_t marks = FLAG(_object_editor_bit);
	// Invisibility is a mark apart from the style, so a stone unit can be invisible as well.
	if (TEST_FLAG(marker->flags, _marker_invisible_bit)) marks |= FLAG(_object_drawn_invisible_bit);
	// The first match wins: a stone unit of legendary difficulty is drawn as stone.
	if (TEST_FLAG(marker->flags, _marker_stone_bit)) *drawing_style = _drawing_style_stone;
	else if (TEST_FLAG(marker->flags, _marker_explodes_immediately_bit) || marker->difficulty == _difficulty_legendary) *drawing_style = _drawing_style_legendary;
	else if (marker->difficulty == _difficulty_heroic) *drawing_style = _drawing_style_heroic;
	else *drawing_style = _drawing_style_normal;
	return marks;
}

static int16_t place_unit(marker_data *marker, marker_palette_entry *entry)
{
	if (!entry)
	{
		// From here on the marker pointer no longer refers to this marker. markers_place_all
		// notices the deletion by comparing list sizes.
		marker_delete(marker);
		return NONE;
	}
	// An entry whose definition wasn't found keeps its marker; it just has no object.
	if (entry->definition_index == NONE) return NONE;
	marker_drawing drawing;
	const unit_definition *unit = static_cast<const unit_definition *>(loaded_definition(UNIT_DEFINITION_GROUP_TAG, entry->definition_index));
	// A unit's artwork comes from its monster, so two definitions have to be loaded. If either is
	// missing, the unit is still placed, with the default drawing.
	const monster_definition *monster =
		unit ? static_cast<const monster_definition *>(loaded_definition(MONSTER_DEFINITION_GROUP_TAG, unit->monster_index)) : nullptr;
	if (monster)
	{
		drawing.collection_reference_index = monster->collection_reference_index;
		drawing.sequence = monster->idle_sequence;
		drawing.frame_count = monster->idle_frames;
	}
	int16_t drawing_style;
	uint16_t marks = marker_unit_drawing(marker, &drawing_style);
	return place_object(marker, entry, _object_kind_unit, UNIT_DEFINITION_GROUP_TAG, entry->definition_index, 0, drawing, marks, drawing_style);
}

// Carries edits of a marker over to its existing object. The object isn't created anew, so its
// index and identifier and the entry's count stay the same. A marker without an object is left
// alone.
void marker_update_object(marker_data *marker)
{
	world_object *object = placed_object(marker);
	if (!object) return;
	object->position = marker->location;
	object->facing = marker->facing;
	object->tilt = marker->tilt;
	object->vector[0] = marker->i;
	object->vector[1] = marker->j;
	object->vector[2] = marker->k;
	// Only units take their look from the marker's flags and difficulty; the other types are
	// finished once they are moved and turned.
	if (marker->type != _marker_unit) return;
	int16_t drawing_style;
	uint16_t marks = marker_unit_drawing(marker, &drawing_style);
	object->drawing_style = drawing_style;
	// Replaces the invisible bit and nothing else, so clearing it on the marker leaves the
	// object's other flags as they were.
	object->flags = static_cast<uint16_t>((object->flags & ~FLAG(_object_drawn_invisible_bit)) | (marks & FLAG(_object_drawn_invisible_bit)));
}

static int16_t place_scenery(marker_data *marker, marker_palette_entry *entry)
{
	// Unlike a unit, scenery without an entry or definition keeps its marker and merely gets no
	// object.
	if (!entry || entry->definition_index == NONE) return NONE;
	marker_drawing drawing;
	int16_t kind = _object_kind_scenery;
	const scenery_definition *scenery =
		static_cast<const scenery_definition *>(loaded_definition(SCENERY_DEFINITION_GROUP_TAG, entry->definition_index));
	if (scenery)
	{
		drawing.collection_reference_index = scenery->collection_reference_index;
		// Sequence 0 is read only if there is a permutation; otherwise the sequence stays NONE.
		if (scenery->permutation_count > 0) drawing.sequence = scenery->sequences[0];
		// The animated flag changes the object's kind as well as its frame count; plain scenery
		// keeps a frame count of 0.
		if (TEST_FLAG(scenery->flags, _scenery_is_animated_bit))
		{
			kind = _object_kind_animated_scenery;
			drawing.frame_count = scenery->frame_count;
		}
	}
	return place_object(marker, entry, kind, SCENERY_DEFINITION_GROUP_TAG, entry->definition_index, 0, drawing);
}

static marker_drawing model_drawing(int16_t model_index)
{
	// Shared by place_model and place_model_animation. The frame count stays 0, because a model by
	// itself has no frames.
	marker_drawing drawing;
	const model_definition *model = static_cast<const model_definition *>(loaded_definition(MODEL_DEFINITION_GROUP_TAG, model_index));
	if (model)
	{
		drawing.collection_reference_index = model->collection_reference_index;
		drawing.sequence = model->sequence;
	}
	return drawing;
}

static int16_t place_model(marker_data *marker, marker_palette_entry *entry)
{
	if (!entry || entry->definition_index == NONE) return NONE;
	// The object's definition is the model itself, and the same index is used to find the drawing.
	return place_object(marker, entry, _object_kind_model, MODEL_DEFINITION_GROUP_TAG, entry->definition_index, 0,
		model_drawing(entry->definition_index));
}

static int16_t place_model_animation(marker_data *marker, marker_palette_entry *entry)
{
	if (!entry || entry->definition_index == NONE) return NONE;
	marker_drawing drawing;
	const model_animation_definition *animation = static_cast<const model_animation_definition *>(
		loaded_definition(MODEL_ANIMATION_DEFINITION_GROUP_TAG, entry->definition_index));
	if (animation)
	{
		// The whole drawing is assigned before the frame count is set; the other way round, the 0
		// from model_drawing would overwrite it.
		drawing = model_drawing(animation->model_index);
		drawing.frame_count = animation->frame_count;
	}
	// The artwork is the model's, but group tag and index name the animation, so the object refers
	// back to the animation and not to the model.
	return place_object(marker, entry, _object_kind_model_animation, MODEL_ANIMATION_DEFINITION_GROUP_TAG, entry->definition_index, 0,
		drawing);
}

static int16_t place_projectile(marker_data *marker, marker_palette_entry *entry)
{
	if (!entry || entry->definition_index == NONE) return NONE;
	marker_drawing drawing;
	const projectile_definition *projectile =
		static_cast<const projectile_definition *>(loaded_definition(PROJECTILE_DEFINITION_GROUP_TAG, entry->definition_index));
	// A projectile definition that resolved but isn't loaded still gives an object, only without
	// collection and sequence.
	if (projectile)
	{
		drawing.collection_reference_index = projectile->collection_reference_index;
		drawing.sequence = projectile->sequence;
	}
	return place_object(marker, entry, _object_kind_projectile, PROJECTILE_DEFINITION_GROUP_TAG, entry->definition_index, 0, drawing);
}
