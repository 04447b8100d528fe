// markers_test.cpp: the marker palette and markers: the stored form with its
// corruption rows, old-map conversion, numbering, the edits with their
// renumbering, and the placing of world objects.
#include "markers.h"

#include "data.h"
#include "definitions.h"
#include "world/local_projectiles.h"
#include "world/objects.h"
#include "world/world_definitions.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace
{

// In this file only unit_a and tree are ever given a definition, in marker_placement_test::SetUp.
// The other codes just have to differ from each other, as the palette tests compare tags and look
// nothing up behind them.
const tag unit_a = FOUR_CHARACTER_CODE('u', 'n', 'a', 'a');
const tag unit_b = FOUR_CHARACTER_CODE('u', 'n', 'b', 'b');
const tag unit_c = FOUR_CHARACTER_CODE('u', 'n', 'c', 'c');
const tag tree = FOUR_CHARACTER_CODE('t', 'r', 'e', 'e');
const tag hum = FOUR_CHARACTER_CODE('h', 'u', 'm', ' ');

// Builds an entry as it stands before map start: count 0 and definition index NONE are the
// run-time values a loaded entry must also show. The team and flags defaults let a test name just
// the field it varies.
marker_palette_entry entry_of(int16_t type, tag definition, int16_t team = NONE, uint16_t flags = 0)
{
	marker_palette_entry entry = {};
	entry.type = type;
	entry.definition = definition;
	entry.team = team;
	entry.flags = flags;
	entry.netgame_flags = ALL_NETGAME_TYPES;
	entry.count = 0;
	entry.definition_index = NONE;
	return entry;
}

// The orientation fields get values that differ from each other and include a negative one, so a
// swapped field or a lost sign shows up in the stored bytes and in placed objects. The identifier
// stays 0 here; marker_add hands out the real one.
marker_data marker_of(int16_t type, int16_t palette_index, world_distance x = 1000, world_distance y = 2000)
{
	marker_data marker = {};
	marker.type = type;
	marker.palette_index = palette_index;
	marker.location = {x, y, 64};
	marker.i = 512;
	marker.j = -512;
	marker.k = 7;
	marker.unused_word = 0x1234;
	marker.facing = 0x4000;
	marker.tilt = 0xC000;
	// Both slots start as NONE because the marker has no world object until markers_place_all
	// gives it one.
	marker.object_index = marker.object_identifier = NONE;
	return marker;
}

// Returns the identifiers in array order, so callers can check which markers survived an edit and
// that their order held. NONE as palette index means markers of every entry of the type are
// visited.
std::vector<int16_t> identifiers_of_type(int16_t type)
{
	std::vector<int16_t> identifiers;
	marker_iterator iterator;
	marker_iterator_new(&iterator, type, NONE, NONE);
	for (marker_data *marker; (marker = marker_iterator_next(&iterator)) != nullptr;) identifiers.push_back(marker->identifier);
	return identifiers;
}

int32_t marker_count(void)
{
	int32_t count;
	markers_get(&count);
	return count;
}

int32_t palette_count(void)
{
	int32_t count;
	marker_palette_get(&count);
	return count;
}

// The bytes are promoted to int before the shift, so the high byte is not lost: 0xFE and 0x00 give
// 0xFE00, the stored form of -512.
uint16_t be16(const std::vector<uint8_t> &bytes, size_t offset)
{
	return static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

// Each byte is widened to unsigned 32 bits first. Shifting a promoted int left by 24 would push a
// byte of 0x80 or more into the sign bit.
uint32_t be32(const std::vector<uint8_t> &bytes, size_t offset)
{
	return static_cast<uint32_t>(bytes[offset]) << 24 | static_cast<uint32_t>(bytes[offset + 1]) << 16 |
		static_cast<uint32_t>(bytes[offset + 2]) << 8 | bytes[offset + 3];
}

// Overwrites two bytes in place, so the vector must already reach offset + 1. Going through
// uint16_t first makes negative values store as two's complement: -1 becomes FF FF.
void put16(std::vector<uint8_t> &bytes, size_t offset, int16_t value)
{
	bytes[offset] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
	bytes[offset + 1] = static_cast<uint8_t>(value);
}

void put32(std::vector<uint8_t> &bytes, size_t offset, uint32_t value)
{
	// The most significant byte goes first: step 0 shifts by 24 and writes at offset, step 3
	// shifts by 0 and writes at offset + 3.
	for (int shift = 0; shift < 4; shift++) bytes[offset + static_cast<size_t>(shift)] = static_cast<uint8_t>(value >> (24 - 8 * shift));
}

// Sizes come from the vectors while the counts are kept apart, so a test can make the two disagree
// and see the loader refuse the section.
struct stored_markers
{
	std::vector<uint8_t> palette;
	std::vector<uint8_t> markers;
	int32_t palette_count = 0;
	int32_t marker_count = 0;
};

// Uses EXPECT_TRUE and not ASSERT_TRUE because a googletest ASSERT returns from the function
// without a value, which does not compile in one that returns a result. A failed call is still
// reported, and the test goes on.
stored_markers serialize(void)
{
	stored_markers stored;
	EXPECT_TRUE(markers_serialize(&stored.palette, &stored.palette_count, &stored.markers, &stored.marker_count));
	return stored;
}

// An empty vector is handed over as a null pointer with size 0, since data() of an empty vector
// need not be null. The default, version 11, reads the current layout; the conversion tests pass
// 4.
bool load(const stored_markers &stored, int32_t version = 11)
{
	return markers_load(stored.palette.empty() ? nullptr : stored.palette.data(), static_cast<int32_t>(stored.palette.size()),
		stored.palette_count, stored.markers.empty() ? nullptr : stored.markers.data(), static_cast<int32_t>(stored.markers.size()),
		stored.marker_count, version);
}

class markers_test : public log_capture_test
{
protected:
	// The base class runs first, so the log is already being captured when markers_start is
	// called. TearDown goes the other way round and empties the map before capture ends.
	void SetUp() override
	{
		log_capture_test::SetUp();
		markers_start();
	}
	void TearDown() override
	{
		markers_dispose_map();
		log_capture_test::TearDown();
	}

	// Three unit entries, a scenery, a sound source and an observer entry,
	// with markers.
	void build_map(void)
	{
		// The unit entries are deliberately interleaved with other types. A marker names its entry
		// by position among entries of its own type, so unit_b is unit position 1 although it is
		// third in the palette. Teams 0, 1 and 2 tell the unit entries apart.
		for (marker_palette_entry entry : {entry_of(_marker_unit, unit_a, 0), entry_of(_marker_scenery, tree), entry_of(_marker_unit, unit_b, 1),
				 entry_of(_marker_sound_source, hum), entry_of(_marker_unit, unit_c, 2), entry_of(_marker_observer, static_cast<tag>(NONE))})
		{
			ASSERT_NE(marker_palette_add(&entry), nullptr);
		}
		// Each row is a type and a position within that type. The units use positions 0, 1, 2, 1,
		// 2 and receive identifiers 10000 to 10004 in that order, which the query and deletion
		// tests rely on.
		const int16_t markers[][2] = {{_marker_unit, 0}, {_marker_scenery, 0}, {_marker_unit, 1}, {_marker_sound_source, 0}, {_marker_unit, 2},
			{_marker_unit, 1}, {_marker_unit, 2}, {_marker_observer, 0}};
		// Gives each marker its own place: marker n sits at x 1000 + 100n and y 3000 - 10n. The
		// sound source is n = 3, hence 1300 and 2970 in the serialize test.
		int offset = 0;
		for (const auto &row : markers)
		{
			marker_data marker = marker_of(row[0], row[1], 1000 + 100 * offset, 3000 - 10 * offset);
			// Only the sound source gets user data. Its first two bytes form a word that is
			// swapped on disk, while bytes 2 to 15 hold 0x32 to 0x3F and must come out unchanged.
			if (row[0] == _marker_sound_source)
			{
				marker.user_data[0] = 0x01;
				marker.user_data[1] = 0x02;
				for (int index = 2; index < MARKER_USER_DATA_SIZE; index++) marker.user_data[index] = static_cast<uint8_t>(0x30 + index);
			}
			// ASSERT_NE leaves build_map alone on failure, not the calling test, which then
			// continues with a partly built map.
			ASSERT_NE(marker_add(&marker), nullptr);
			offset++;
		}
	}
};

TEST_F(markers_test, serialize_sorts_by_descending_type_and_reloads_byte_exact)
{
	build_map();
	stored_markers first = serialize();
	ASSERT_EQ(first.palette_count, 6);
	ASSERT_EQ(first.marker_count, 8);
	ASSERT_EQ(first.palette.size(), 6u * MARKER_PALETTE_ENTRY_SIZE);
	ASSERT_EQ(first.markers.size(), 8u * MARKER_SIZE);

	// Descending type; markers of one type keep their order.
	std::vector<int16_t> types;
	// Record n starts at byte 64n and its type is the word at offset 4.
	for (int32_t index = 0; index < first.marker_count; index++) types.push_back(static_cast<int16_t>(be16(first.markers, 64 * index + 4)));
	// Type numbers in falling order: the sound source is 5, the five units 3, the scenery 1 and
	// the observer 0. Other tests patch by this order, where record 0 is the sound source, 1 to 5
	// are units, 6 is the scenery and 7 the observer.
	EXPECT_EQ(types, (std::vector<int16_t>{5, 3, 3, 3, 3, 3, 1, 0}));
	// The live array is read after serializing. Units that kept their order list their identifiers
	// rising, so an unstable sort would show here.
	EXPECT_EQ(identifiers_of_type(_marker_unit), (std::vector<int16_t>{10000, 10001, 10002, 10003, 10004}));

	// Disk order field by field: the first marker is the sound source.
	EXPECT_EQ(be16(first.palette, 0), _marker_unit);
	EXPECT_EQ(be32(first.palette, 4), unit_a);
	EXPECT_EQ(be16(first.palette, 8), 0);
	EXPECT_EQ(be32(first.palette, 12), 0xFFFFu);
	EXPECT_EQ(be16(first.palette, 28), 0);      // count, run-time
	EXPECT_EQ(be16(first.palette, 30), 0xFFFF); // definition index, run-time
	EXPECT_EQ(be16(first.markers, 6), 0);       // palette index
	EXPECT_EQ(be16(first.markers, 8), 10000);   // identifier
	EXPECT_EQ(be32(first.markers, 12), 1300u);  // x
	EXPECT_EQ(be32(first.markers, 16), 2970u);  // y
	EXPECT_EQ(be16(first.markers, 24), 512);
	EXPECT_EQ(be16(first.markers, 26), 0xFE00);
	EXPECT_EQ(be16(first.markers, 30), 0x1234);
	EXPECT_EQ(be16(first.markers, 32), 0x4000);
	EXPECT_EQ(be16(first.markers, 34), 0xC000);
	// A sound source's first user data word is swapped, the rest is raw.
	EXPECT_EQ(be16(first.markers, 36), 0x0201);
	EXPECT_EQ(first.markers[38], 0x32);
	EXPECT_EQ(first.markers[51], 0x3F);
	EXPECT_EQ(be32(first.markers, 60), 0xFFFFFFFFu); // object slots, run-time

	// The map is emptied first, so whatever the second serialize returns can have come from the
	// stored bytes alone. Since the array was already sorted, sorting it again must change nothing
	// and the bytes have to match exactly.
	markers_dispose_map();
	ASSERT_TRUE(load(first));
	stored_markers second = serialize();
	EXPECT_EQ(second.palette, first.palette);
	EXPECT_EQ(second.markers, first.markers);
	EXPECT_EQ(second.palette_count, first.palette_count);
	EXPECT_EQ(second.marker_count, first.marker_count);
	EXPECT_TRUE(log_lines().empty());
}

TEST_F(markers_test, run_time_slots_are_not_trusted_when_read)
{
	build_map();
	stored_markers stored = serialize();
	// Plausible but stale values go into the four run-time slots: count 77 and definition index 3
	// in the palette, object index 12 and identifier 0x1234 in the first marker. The loader has to
	// replace them instead of pointing at objects that do not exist in this session.
	put16(stored.palette, 28, 77);
	put16(stored.palette, 30, 3);
	put16(stored.markers, 60, 12);
	put16(stored.markers, 62, 0x1234);
	ASSERT_TRUE(load(stored));
	int32_t count;
	EXPECT_EQ(marker_palette_get(&count)[0].count, 0);
	EXPECT_EQ(marker_palette_get(&count)[0].definition_index, NONE);
	EXPECT_EQ(markers_get(&count)[0].object_index, NONE);
	EXPECT_EQ(markers_get(&count)[0].object_identifier, NONE);
	// The expected bytes are the patched ones with both object slots put back to NONE. This shows
	// that resetting the slots is the one change the loader makes to the markers.
	EXPECT_EQ(serialize().markers, [&] {
		stored_markers clean = stored;
		put16(clean.markers, 60, NONE);
		put16(clean.markers, 62, NONE);
		return clean.markers;
	}());
}

TEST_F(markers_test, empty_map_round_trip)
{
	stored_markers stored = serialize();
	EXPECT_EQ(stored.palette_count, 0);
	EXPECT_EQ(stored.marker_count, 0);
	EXPECT_TRUE(stored.palette.empty() && stored.markers.empty());
	EXPECT_TRUE(load(stored));
	EXPECT_EQ(marker_count(), 0);
}

// One way to damage a serialized build_map and what loading must then do. Rows with loads false
// need a message, since the test passes it on unchecked; for rows that load, null means the log
// must stay empty. A lambda used as patch may not capture anything, because it has to convert to a
// plain function pointer.
struct corruption_row
{
	const char *name;
	void (*patch)(stored_markers *stored);
	bool loads;
	const char *message; // a regular expression for one log line, or null
	int dropped;         // markers left out of a map that loads
};

// The sizes in the messages follow from build_map: 6 entries of 32 bytes make 192, so one byte
// less is 191 and one more record 224; 8 markers of 64 bytes make 512, so one byte more is 513. In
// the wrapping row, 0x04000008 times 64 is 0x100000200, which cut to 32 bits is 512 again and
// would match the real size, so the count needs its own range check. Changing build_map means
// changing these rows.
const corruption_row corruption_rows[] = {
	{"palette one byte short", [](stored_markers *s) { s->palette.pop_back(); }, false,
		R"(Error: Data Corrupted in markers, line #\d+: marker palette size #191 does not match #6 records of #32 bytes\.)", 0},
	{"palette one record long", [](stored_markers *s) { s->palette.resize(s->palette.size() + 32); }, false,
		R"(.*marker palette size #224 does not match #6 records of #32 bytes\.)", 0},
	{"palette count negative", [](stored_markers *s) { s->palette_count = -1; }, false,
		R"(.*marker palette count #-1 is out of range \(0\.\.#32767\)\.)", 0},
	{"palette count past the limit", [](stored_markers *s) { s->palette_count = MAXIMUM_MARKER_PALETTE_ENTRIES + 1; }, false,
		R"(.*marker palette count #32768 is out of range \(0\.\.#32767\)\.)", 0},
	{"markers one byte long", [](stored_markers *s) { s->markers.push_back(0); }, false,
		R"(.*marker size #513 does not match #8 records of #64 bytes\.)", 0},
	{"marker count wraps the size", [](stored_markers *s) { s->marker_count = 0x04000008; }, false,
		R"(.*marker count #67108872 is out of range \(0\.\.#32767\)\.)", 0},
	{"palette entry type 12", [](stored_markers *s) { put16(s->palette, 32 + 0, 12); }, false,
		R"(.*marker palette entry #1 has type #12 \(not 0\.\.#11\)\.)", 0},
	{"palette entry type -1", [](stored_markers *s) { put16(s->palette, 0, -1); }, false,
		R"(.*marker palette entry #0 has type #-1 \(not 0\.\.#11\)\.)", 0},
	{"marker type 12", [](stored_markers *s) { put16(s->markers, 64 * 2 + 4, 12); }, false,
		R"(.*marker #2 has type #12 \(not 0\.\.#11\)\.)", 0},
	{"marker type -32768", [](stored_markers *s) { put16(s->markers, 4, -32768); }, false,
		R"(.*marker #0 has type #-32768 \(not 0\.\.#11\)\.)", 0},
	// Three unit entries: positions 0..2 are in range, 3 is not.
	{"unit palette index 2 (last)", [](stored_markers *s) { put16(s->markers, 64 * 1 + 6, 2); }, true, nullptr, 0},
	// A marker without its palette entry is left out; the map loads.
	{"unit palette index 3", [](stored_markers *s) { put16(s->markers, 64 * 1 + 6, 3); }, true,
		R"(markers, line #\d+: marker #1 \(Unit, identifier #\d+\) names palette entry #3 of #3 of its type; dropped\.)", 1},
	{"unit palette index -1", [](stored_markers *s) { put16(s->markers, 64 * 1 + 6, -1); }, true,
		R"(.*marker #1 \(Unit, identifier #\d+\) names palette entry #-1 of #3 of its type; dropped\.)", 1},
	{"marker of a type without entries", [](stored_markers *s) { put16(s->markers, 64 * 7 + 4, _marker_model_animation); }, true,
		R"(.*marker #7 \(model animation, identifier #\d+\) names palette entry #0 of #0 of its type; dropped\.)", 1},
	{"two dangling markers", [](stored_markers *s) { put16(s->markers, 64 * 1 + 6, 9); put16(s->markers, 64 * 2 + 6, 9); }, true,
		R"(.*marker #2 \([^)]*\) names palette entry #9 of #\d+ of its type; dropped\.)", 2},
	{"observer entry at the last position", [](stored_markers *s) { put16(s->markers, 64 * 7 + 6, 0); }, true, nullptr, 0},
};

// Each row starts from a freshly built map, so damage from one row cannot reach the next. The log
// is cleared after building and before patching, which lets the line counts below cover the load
// alone.
TEST_F(markers_test, corrupted_sections_are_refused)
{
	for (const corruption_row &row : corruption_rows)
	{
		SCOPED_TRACE(row.name);
		// Needed because the previous row may have left a loaded map behind, and build_map adds to
		// what is there.
		markers_dispose_map();
		build_map();
		stored_markers stored = serialize();
		markers_dispose_map();
		clear_log();
		row.patch(&stored);
		EXPECT_EQ(load(stored), row.loads);
		if (row.loads)
		{
			if (row.message)
			{
				// Matching exactly one line also covers the row with two dangling markers. Its
				// pattern names marker #2, so the reported index must be the stored one and not an
				// index shifted by dropping marker #1.
				EXPECT_EQ(count_lines_matching(row.message), 1) << testing::PrintToString(log_lines());
			}
			else
			{
				EXPECT_TRUE(log_lines().empty());
			}
			// Each dropped marker writes one line of its own, so the log length equals the number
			// dropped. Dropping is no error for the caller: load returns true and nothing is left
			// pending.
			EXPECT_EQ(static_cast<int>(log_lines().size()), row.dropped);
			EXPECT_EQ(marker_count(), stored.marker_count - row.dropped);
			EXPECT_EQ(markers_dropped_on_load(), row.dropped);
			EXPECT_EQ(error_pending_kind(), _error_none);
		}
		else
		{
			// A refusal leaves nothing behind, not even the part that was sound: with a bad marker
			// type the valid palette is gone too.
			EXPECT_EQ(marker_count(), 0);
			EXPECT_EQ(palette_count(), 0);
			EXPECT_EQ(error_pending_kind(), _error_data_corrupted);
			EXPECT_EQ(count_lines_matching(row.message), 1);
		}
		// Clears the pending error of a refused row, which would otherwise still be there when the
		// next row expects _error_none.
		error_consume();
	}
}

TEST_F(markers_test, marker_type_out_of_range_names_the_check)
{
	build_map();
	stored_markers stored = serialize();
	markers_dispose_map();
	// NUMBER_OF_MARKER_TYPES is the first value past the valid range, so this tests the edge
	// itself. Besides the readable message in the table above, the log must hold the text of the
	// failed condition.
	put16(stored.markers, 4, NUMBER_OF_MARKER_TYPES);
	EXPECT_FALSE(load(stored));
	EXPECT_EQ(count_lines_matching(R"(markers, line #\d+: assert: marker->type>=0 && marker->type<NUMBER_OF_MARKER_TYPES)"), 1);
	error_consume();
}

TEST_F(markers_test, missing_section_with_a_size_is_refused)
{
	// Size 32 agrees with a count of 1, so the size check has nothing to object to. What is
	// refused is the null pointer together with a size that is not 0.
	EXPECT_FALSE(markers_load(nullptr, 32, 1, nullptr, 0, 0, 11));
	EXPECT_EQ(count_lines_matching(R"(.*marker palette section is missing\.)"), 1);
	error_consume();
}

// An old marker: flags, type, the definition at 8, then x..tilt at 12..35.
std::vector<uint8_t> old_marker(uint32_t flags, int16_t type, tag definition, int32_t x, int32_t y)
{
	std::vector<uint8_t> bytes(MARKER_SIZE, 0);
	put32(bytes, 0, flags);
	put16(bytes, 4, type);
	// Read by the current layout, this word would be palette index 21845. A correct position after
	// loading proves that the converter ignores it.
	put16(bytes, 6, 0x5555); // padding in the old layout
	put32(bytes, 8, definition);
	put32(bytes, 12, static_cast<uint32_t>(x));
	put32(bytes, 16, static_cast<uint32_t>(y));
	put32(bytes, 20, 96);
	// Each word encodes its own offset: offset 24 holds 0x0118, 30 holds 0x011E and 34 holds
	// 0x0122. A field read from the wrong place therefore shows where it was read.
	for (size_t offset = 24; offset < 36; offset += 2) put16(bytes, offset, static_cast<int16_t>(0x0100 + offset));
	for (size_t offset = 36; offset < MARKER_SIZE; offset++) bytes[offset] = 0xEE; // not carried over
	return bytes;
}

TEST_F(markers_test, version_4_markers_get_palette_entries)
{
	// The map already has one unit entry for unit_b.
	marker_palette_entry existing = entry_of(_marker_unit, unit_b, 3);
	ASSERT_NE(marker_palette_add(&existing), nullptr);
	// Serialized before any marker exists, so stored holds one palette entry and an empty marker
	// section to which the old records are appended by hand.
	stored_markers stored = serialize();
	markers_dispose_map();

	for (const std::vector<uint8_t> &marker : {old_marker(1, _marker_unit, unit_a, 100, 200), old_marker(2, _marker_unit, unit_b, 300, 400),
			 old_marker(0, _marker_unit, unit_a, 500, 600), old_marker(0, _marker_scenery, tree, 700, 800),
			 old_marker(0, _marker_observer, static_cast<tag>(NONE), 900, 1000)})
	{
		stored.markers.insert(stored.markers.end(), marker.begin(), marker.end());
	}
	stored.marker_count = 5;
	ASSERT_TRUE(load(stored, 4));
	EXPECT_TRUE(log_lines().empty());

	int32_t count;
	const marker_palette_entry *palette = marker_palette_get(&count);
	ASSERT_EQ(count, 4);
	const struct
	{
		int16_t type;
		tag definition;
		int16_t team;
		uint32_t netgame_flags;
	} expected_palette[] = {{_marker_unit, unit_b, 3, ALL_NETGAME_TYPES}, {_marker_unit, unit_a, NONE, 0}, {_marker_scenery, tree, NONE, 0},
		{_marker_observer, static_cast<tag>(NONE), NONE, 0}};
	for (int index = 0; index < 4; index++)
	{
		SCOPED_TRACE(index);
		EXPECT_EQ(palette[index].type, expected_palette[index].type);
		EXPECT_EQ(palette[index].definition, expected_palette[index].definition);
		EXPECT_EQ(palette[index].team, expected_palette[index].team);
		EXPECT_EQ(palette[index].netgame_flags, expected_palette[index].netgame_flags);
		EXPECT_EQ(palette[index].flags, 0);
	}

	const marker_data *markers = markers_get(&count);
	ASSERT_EQ(count, 5);
	// Positions count within a type. unit_a is the second unit entry and gets 1, unit_b keeps 0,
	// and the scenery and observer entries are each the first of their type.
	const int16_t expected_palette_index[] = {1, 0, 1, 0, 0};
	const uint32_t expected_flags[] = {1, 2, 0, 0, 0};
	for (int index = 0; index < 5; index++)
	{
		SCOPED_TRACE(index);
		EXPECT_EQ(markers[index].palette_index, expected_palette_index[index]);
		EXPECT_EQ(markers[index].flags, expected_flags[index]);
		// Old records have no identifier, so 0 stands for "not numbered yet" until markers_new_map
		// runs. The user data has to be zero as well, although the old bytes there were 0xEE.
		EXPECT_EQ(markers[index].identifier, 0);
		EXPECT_EQ(markers[index].difficulty, 0);
		EXPECT_EQ(markers[index].location.x, 100 + 200 * index);
		EXPECT_EQ(markers[index].location.y, 200 + 200 * index);
		EXPECT_EQ(markers[index].location.z, 96);
		EXPECT_EQ(markers[index].i, 0x0118);
		EXPECT_EQ(markers[index].unused_word, 0x011E);
		EXPECT_EQ(markers[index].facing, 0x0120);
		EXPECT_EQ(markers[index].tilt, 0x0122);
		for (uint8_t byte : markers[index].user_data) EXPECT_EQ(byte, 0);
		EXPECT_EQ(markers[index].object_index, NONE);
	}

	// Identifiers come at map start.
	markers_new_map();
	EXPECT_EQ(identifiers_of_type(_marker_unit), (std::vector<int16_t>{1000, 1001, 1002}));
	EXPECT_EQ(identifiers_of_type(_marker_scenery), (std::vector<int16_t>{1000}));
}

TEST_F(markers_test, version_4_marker_with_bad_type_is_refused)
{
	stored_markers stored;
	stored.markers = old_marker(0, 12, unit_a, 0, 0);
	stored.marker_count = 1;
	// No palette is passed, so an entry made for this marker before its type was checked would be
	// visible in the palette count below.
	EXPECT_FALSE(load(stored, 4));
	EXPECT_EQ(count_lines_matching(R"(.*marker #0 has type #12 \(not 0\.\.#11\)\.)"), 1);
	EXPECT_EQ(palette_count(), 0);
	error_consume();
}

TEST_F(markers_test, map_start_numbers_markers_without_identifier)
{
	marker_palette_entry entry = entry_of(_marker_unit, unit_a);
	ASSERT_NE(marker_palette_add(&entry), nullptr);
	// This pointer is used again after markers_new_map. That works because no palette entry is
	// added or deleted in between, which could move the array.
	marker_palette_entry *stored_entry = marker_palette_entry_at(_marker_unit, 0);
	stored_entry->count = 9;
	stored_entry->definition_index = 4;

	// Written straight into the array as a load would leave them.
	for (int16_t identifier : {0, 17, 0})
	{
		marker_data marker = marker_of(_marker_unit, 0);
		ASSERT_NE(marker_add(&marker), nullptr);
		int32_t count;
		// marker_add has already assigned an identifier, so it is overwritten afterwards. The
		// record just added is the last one, at count - 1.
		markers_get(&count)[count - 1].identifier = identifier;
	}
	marker_data scenery = marker_of(_marker_scenery, 0);
	ASSERT_NE(marker_add(&scenery), nullptr);
	int32_t count;
	markers_get(&count)[count - 1].identifier = 0;

	markers_new_map();
	// The markers with 0 take 1000 and 1001 in array order, while 17 is kept although it lies
	// below the start value. The scenery marker has no palette entry and is numbered all the same.
	EXPECT_EQ(identifiers_of_type(_marker_unit), (std::vector<int16_t>{1000, 17, 1001}));
	EXPECT_EQ(identifiers_of_type(_marker_scenery), (std::vector<int16_t>{1000}));
	EXPECT_EQ(stored_entry->count, 0);
	// Both run-time fields set above are back at their starting values, so counts from an earlier
	// run do not add up with those of the next placing.
	EXPECT_EQ(stored_entry->definition_index, NONE);
}

TEST_F(markers_test, map_start_numbers_skip_identifiers_in_use)
{
	marker_palette_entry entry = entry_of(_marker_unit, unit_a);
	ASSERT_NE(marker_palette_add(&entry), nullptr);
	for (int16_t identifier : {0, 1000, 0})
	{
		marker_data marker = marker_of(_marker_unit, 0);
		ASSERT_NE(marker_add(&marker), nullptr);
		int32_t count;
		markers_get(&count)[count - 1].identifier = identifier;
	}
	markers_new_map();
	// The first marker cannot take 1000, since the second already has it, even though that one
	// comes later in the array. The search has to look at the whole type: the free numbers are
	// 1001, then 1002.
	EXPECT_EQ(identifiers_of_type(_marker_unit), (std::vector<int16_t>{1001, 1000, 1002}));
}

TEST_F(markers_test, added_markers_take_the_next_identifier_of_their_type)
{
	struct row
	{
		const char *name;
		std::vector<int16_t> existing;
		int16_t expected;
	};
	// The rule is one more than the largest identifier of the type, but at least 10000: 10500
	// gives 10501, while 9999 still gives 10000. An identifier is a signed 16-bit number, so 32767
	// has no successor. In that case the first gap from 10000 up is taken, and with 10000 and
	// 10001 in use that is 10002.
	const row rows[] = {
		{"first of its type", {}, 10000},
		{"after 12000", {12000}, 12001},
		{"low identifiers never lower the start", {5, 9999}, 10000},
		{"largest wins", {10500, 10002}, 10501},
		{"after the largest identifier: first free from 10000", {10000, 10001, 32767}, 10002},
	};
	for (const row &case_row : rows)
	{
		SCOPED_TRACE(case_row.name);
		markers_dispose_map();
		for (int16_t identifier : case_row.existing)
		{
			marker_data marker = marker_of(_marker_scenery, 0);
			ASSERT_NE(marker_add(&marker), nullptr);
			int32_t count;
			markers_get(&count)[count - 1].identifier = identifier;
		}
		// Markers of another type do not count.
		marker_data other = marker_of(_marker_unit, 0);
		ASSERT_NE(marker_add(&other), nullptr);
		int32_t count;
		// If the unit were counted, the scenery marker would get 20001 in every row except the one
		// holding 32767.
		markers_get(&count)[count - 1].identifier = 20000;

		marker_data record = marker_of(_marker_scenery, 0);
		const marker_data *added = marker_add(&record);
		ASSERT_NE(added, nullptr);
		EXPECT_EQ(added->identifier, case_row.expected);
		EXPECT_EQ(markers_get(&count)[count - 1].identifier, case_row.expected);
	}
}

TEST_F(markers_test, identical_palette_entry_is_not_added_twice)
{
	marker_palette_entry entry = entry_of(_marker_unit, unit_a, 2, FLAG(_marker_palette_can_be_traded_bit));
	marker_palette_entry *first = marker_palette_add(&entry);
	ASSERT_NE(first, nullptr);
	// Adding an equal entry hands back the existing one, compared here by address. The check comes
	// before the further adds because those could move the array.
	EXPECT_EQ(marker_palette_add(&entry), first);
	EXPECT_EQ(palette_count(), 1);

	// Each row changes one field: type, definition, team or flags. One difference is enough for a
	// separate entry, so 1 + 4 entries remain.
	const marker_palette_entry different[] = {entry_of(_marker_scenery, unit_a, 2, FLAG(_marker_palette_can_be_traded_bit)),
		entry_of(_marker_unit, unit_b, 2, FLAG(_marker_palette_can_be_traded_bit)), entry_of(_marker_unit, unit_a, 3, FLAG(_marker_palette_can_be_traded_bit)),
		entry_of(_marker_unit, unit_a, 2, 0)};
	for (const marker_palette_entry &row : different)
	{
		EXPECT_NE(marker_palette_add(&row), nullptr);
	}
	EXPECT_EQ(palette_count(), 5);
}

TEST_F(markers_test, queries_and_cursors)
{
	build_map();
	EXPECT_EQ(marker_count_of_type(_marker_unit), 5);
	EXPECT_EQ(marker_palette_count_of_type(_marker_unit), 3);
	EXPECT_EQ(marker_palette_count_of_type(_marker_model), 0);
	EXPECT_EQ(marker_palette_entry_at(_marker_unit, 2)->definition, unit_c);
	EXPECT_EQ(marker_palette_entry_at(_marker_unit, 3), nullptr);
	EXPECT_EQ(marker_palette_entry_at(_marker_unit, -1), nullptr);
	EXPECT_EQ(marker_palette_position(marker_palette_entry_at(_marker_unit, 1)), 1);
	marker_palette_entry outside = entry_of(_marker_unit, unit_b);
	// A record that is not part of the palette array has no position, even if it describes a unit.
	EXPECT_EQ(marker_palette_position(&outside), NONE);

	marker_palette_iterator palette_cursor;
	marker_palette_iterator_new(&palette_cursor, _marker_unit, unit_c);
	marker_palette_entry *found = marker_palette_iterator_next(&palette_cursor);
	ASSERT_NE(found, nullptr);
	EXPECT_EQ(found->definition, unit_c);
	// After each step the cursor holds the position of the entry it returned, counted within the
	// type. Entries skipped by the definition filter still count, so unit_c is at 2.
	EXPECT_EQ(palette_cursor.position, 2);
	EXPECT_EQ(marker_palette_iterator_next(&palette_cursor), nullptr);

	marker_palette_iterator_new(&palette_cursor, _marker_unit, static_cast<tag>(NONE));
	std::vector<int16_t> positions;
	while (marker_palette_iterator_next(&palette_cursor)) positions.push_back(palette_cursor.position);
	EXPECT_EQ(positions, (std::vector<int16_t>{0, 1, 2}));

	marker_iterator cursor;
	// With palette index 1 the cursor stops at the markers of unit_b alone, the second and fourth
	// units added.
	marker_iterator_new(&cursor, _marker_unit, 1, NONE);
	std::vector<int16_t> found_identifiers;
	for (marker_data *marker; (marker = marker_iterator_next(&cursor)) != nullptr;) found_identifiers.push_back(marker->identifier);
	EXPECT_EQ(found_identifiers, (std::vector<int16_t>{10001, 10003}));
	EXPECT_EQ(marker_find_by_identifier(_marker_unit, 10003)->palette_index, 1);
	// Identifiers are unique within a type at most, so a lookup needs both values. The one scenery
	// marker has 10000.
	EXPECT_EQ(marker_find_by_identifier(_marker_scenery, 10003), nullptr);

	EXPECT_STREQ(marker_type_name(_marker_sound_source), "Sound Source");
	EXPECT_STREQ(marker_type_name(_marker_model_animation), "model animation");
	EXPECT_STREQ(marker_type_name(NUMBER_OF_MARKER_TYPES), "<invalid type>");
	EXPECT_EQ(marker_type_group_tag(_marker_unit), UNIT_DEFINITION_GROUP_TAG);
	EXPECT_EQ(marker_type_group_tag(_marker_observer), static_cast<tag>(NONE));
	EXPECT_EQ(marker_type_group_tag(-1), static_cast<tag>(NONE));
}

TEST_F(markers_test, deleting_the_middle_unit_entry_renumbers_the_later_markers)
{
	build_map();
	marker_palette_entry *middle = marker_palette_entry_at(_marker_unit, 1);
	// The entry is passed together with its position, here 1. Its markers go with it, and higher
	// positions of the same type drop by one; without that, markers at 2 would point past the two
	// unit entries left.
	ASSERT_TRUE(marker_palette_delete(middle, 1));

	EXPECT_EQ(palette_count(), 5);
	EXPECT_EQ(marker_palette_count_of_type(_marker_unit), 2);
	EXPECT_EQ(marker_palette_entry_at(_marker_unit, 1)->definition, unit_c);
	// The two markers of the middle entry are gone; those of the third moved
	// from position 2 to 1.
	std::vector<int16_t> positions;
	marker_iterator cursor;
	marker_iterator_new(&cursor, _marker_unit, NONE, NONE);
	for (marker_data *marker; (marker = marker_iterator_next(&cursor)) != nullptr;) positions.push_back(marker->palette_index);
	EXPECT_EQ(positions, (std::vector<int16_t>{0, 1, 1}));
	// Identifiers are not handed out again after a deletion. The survivors keep theirs and gaps
	// stay at 10001 and 10003.
	EXPECT_EQ(identifiers_of_type(_marker_unit), (std::vector<int16_t>{10000, 10002, 10004}));
	EXPECT_EQ(marker_count_of_type(_marker_scenery), 1);
	EXPECT_TRUE(log_lines().empty());
}

TEST_F(markers_test, deleting_outside_the_arrays_is_an_internal_error)
{
	marker_data loose = marker_of(_marker_unit, 0);
	// The count is checked before the address, so an empty map fails on the first condition and a
	// filled one on the second. The same two steps are tried for the palette, in the opposite
	// order.
	EXPECT_FALSE(marker_delete(&loose));
	EXPECT_EQ(count_lines_matching(R"(markers, line #\d+: assert: marker_count>0)"), 1);
	build_map();
	EXPECT_FALSE(marker_delete(&loose));
	EXPECT_EQ(count_lines_matching(R"(.*assert: \(victim >= markers\) && \(victim < \(markers\+marker_count\)\))"), 1);
	marker_palette_entry loose_entry = entry_of(_marker_unit, unit_a);
	EXPECT_FALSE(marker_palette_delete(&loose_entry, 0));
	EXPECT_EQ(count_lines_matching(R"(.*assert: \(victim >= marker_palette\) && \(victim < \(marker_palette\+count\)\))"), 1);
	markers_dispose_map();
	EXPECT_FALSE(marker_palette_delete(&loose_entry, 0));
	EXPECT_EQ(count_lines_matching(R"(.*assert: count>0)"), 1);
}

TEST_F(markers_test, deleting_the_last_records_empties_the_arrays)
{
	marker_palette_entry entry = entry_of(_marker_scenery, tree);
	ASSERT_NE(marker_palette_add(&entry), nullptr);
	marker_data marker = marker_of(_marker_scenery, 0);
	ASSERT_NE(marker_add(&marker), nullptr);
	int32_t count;
	EXPECT_TRUE(marker_delete(markers_get(&count)));
	// An emptied array is reported as a null pointer with count 0, so code that walks the markers
	// must go by the count.
	EXPECT_EQ(markers_get(&count), nullptr);
	EXPECT_EQ(count, 0);
	EXPECT_TRUE(marker_palette_delete(marker_palette_get(&count), 0));
	EXPECT_EQ(marker_palette_get(&count), nullptr);
}

TEST_F(markers_test, shifting_clamps_inside_the_map)
{
	build_map();
	const int32_t width = 64, height = 96;
	// Shifts are given in cells of 512 world units. For a width of 64 the largest x is 512 * 64 -
	// 513 = 32255, one unit before the last cell begins at 32256. The lower limit is 0.
	markers_shift(1000, -1000, width, height);
	int32_t count;
	const marker_data *markers = markers_get(&count);
	for (int32_t index = 0; index < count; index++)
	{
		EXPECT_EQ(markers[index].location.x, 512 * width - 513);
		EXPECT_EQ(markers[index].location.y, 0);
	}
	markers_shift(-2, 3, width, height);
	// The second shift starts from the clamped place, not the original one: 32255 - 2 * 512 =
	// 31231, and y is 3 * 512 = 1536. Clamping therefore loses the old distances between markers
	// for good.
	EXPECT_EQ(markers[0].location.x, 512 * width - 513 - 1024);
	EXPECT_EQ(markers[0].location.y, 1536);
	// Extreme shifts do not wrap.
	markers_shift(INT32_MAX, INT32_MIN, width, height);
	// INT32_MAX times 512 does not fit 32 bits. A wrapped product could have either sign and land
	// at the wrong edge.
	EXPECT_EQ(markers[0].location.x, 512 * width - 513);
	EXPECT_EQ(markers[0].location.y, 0);
}

TEST_F(markers_test, markers_outside_the_map_are_removed)
{
	marker_palette_entry entry = entry_of(_marker_scenery, tree);
	ASSERT_NE(marker_palette_add(&entry), nullptr);
	const int32_t width = 32, height = 32; // 16384 world units
	// The lower edge belongs to the map and the upper one does not: 0 and 16383 stay, -1 and 16384
	// go, and one bad coordinate is enough. Positions 2 to 5 are removed, leaving identifiers
	// 10000, 10001 and 10006.
	const world_point2d positions[] = {{0, 0}, {16383, 16383}, {16384, 0}, {0, 16384}, {-1, 5}, {5, -1}, {100, 100}};
	for (const world_point2d &position : positions)
	{
		marker_data marker = marker_of(_marker_scenery, 0, position.x, position.y);
		ASSERT_NE(marker_add(&marker), nullptr);
	}
	EXPECT_EQ(markers_remove_outside_map(width, height), 4);
	EXPECT_EQ(identifiers_of_type(_marker_scenery), (std::vector<int16_t>{10000, 10001, 10006}));
}

// Placing: the world runs with our own definition records ----------------------

class marker_placement_test : public markers_test
{
protected:
	void SetUp() override
	{
		markers_test::SetUp();
		definitions_reset_registry();
		data_start();
		objects_start();
		objects_new_map();
		// The sound source group is left out, which every_type_places_its_objects uses to provoke
		// a failed lookup.
		for (tag group_tag : {UNIT_DEFINITION_GROUP_TAG, MONSTER_DEFINITION_GROUP_TAG, SCENERY_DEFINITION_GROUP_TAG})
		{
			definition_globals record = {};
			snprintf(record.name, sizeof(record.name), "test %08x", group_tag);
			record.group_tag = group_tag;
			record.version = 1;
			record.maximum_count = 8;
			record.size = group_tag == MONSTER_DEFINITION_GROUP_TAG ? sizeof(monster_definition) : 128;
			record.code = DEFINITION_GLOBALS_VERSION_CODE;
			// The registry is given the address of this element, so it must not move when the next
			// one is added. push_back on a deque keeps references valid; a vector might
			// reallocate.
			records.push_back(record);
			ASSERT_TRUE(definitions_register(&records.back()));
			definitions_new_map(&records.back());
		}
		monster_definition monster = {};
		monster.collection_reference_index = 3;
		monster.idle_sequence = 4;
		monster.idle_frames = 1;
		ASSERT_EQ(definitions_add(definitions_of_group(MONSTER_DEFINITION_GROUP_TAG), FOUR_CHARACTER_CODE('m', 'o', 'n', 's'), &monster), 0);
		unit_definition unit = {};
		// Refers to the monster added just above, which got index 0. A placed unit takes its
		// collection 3 and sequence 4 from there, so the monster must be added first.
		unit.monster_index = 0;
		ASSERT_EQ(definitions_add(definitions_of_group(UNIT_DEFINITION_GROUP_TAG), unit_a, &unit), 0);
		scenery_definition scenery = {};
		scenery.collection_reference_index = 5;
		// With a single permutation there is one sequence to choose, so a placed scenery object
		// must show sequence 6.
		scenery.permutation_count = 1;
		scenery.sequences[0] = 6;
		ASSERT_EQ(definitions_add(definitions_of_group(SCENERY_DEFINITION_GROUP_TAG), tree, &scenery), 0);
	}
	void TearDown() override
	{
		// Markers go before the objects they refer to, and the registry is reset while records
		// still exists, as members are destroyed after TearDown. The base class then disposes of
		// the markers once more, so that call has to accept an empty map.
		markers_dispose_map();
		objects_dispose_map();
		definitions_reset_registry();
		markers_test::TearDown();
	}

	std::deque<definition_globals> records;
};

TEST_F(marker_placement_test, every_type_places_its_objects)
{
	for (marker_palette_entry entry : {entry_of(_marker_unit, unit_a, 4), entry_of(_marker_scenery, tree), entry_of(_marker_observer, static_cast<tag>(NONE)),
			 entry_of(_marker_sound_source, hum)})
	{
		ASSERT_NE(marker_palette_add(&entry), nullptr);
	}
	marker_data unit = marker_of(_marker_unit, 0, 700, 800);
	unit.facing = 0x2000;
	// Six markers go in. The third unit names entry 5, which does not exist, and the local
	// projectile group has no entry of its type; the two cases are treated differently below.
	for (marker_data marker : {unit, marker_of(_marker_unit, 0), marker_of(_marker_scenery, 0), marker_of(_marker_observer, 0),
			 marker_of(_marker_unit, 5), marker_of(_marker_local_projectile_group, 0)})
	{
		ASSERT_NE(marker_add(&marker), nullptr);
	}
	markers_new_map();
	clear_log();
	// The sound source's definition cannot be found: reported, the others
	// are still placed.
	EXPECT_FALSE(markers_place_all());

	// The unit marker without an entry was deleted; the local projectile
	// group has no entry either but its placeholder needs none.
	int32_t count;
	const marker_data *markers = markers_get(&count);
	ASSERT_EQ(count, 5);
	EXPECT_EQ(world_object_count(), 5);
	EXPECT_EQ(marker_find_by_identifier(_marker_unit, 10002), nullptr);
	// The link has to hold in both directions: the marker stores the object's index and
	// identifier, and the object stores the marker's identifier. The cast compares the same 16
	// bits as unsigned.
	for (int32_t index = 0; index < count; index++)
	{
		SCOPED_TRACE(index);
		const world_object *object = world_object_get(markers[index].object_index);
		ASSERT_NE(object, nullptr);
		EXPECT_EQ(object->identifier, static_cast<uint16_t>(markers[index].object_identifier));
		EXPECT_EQ(object->position.x, markers[index].location.x);
		EXPECT_EQ(object->marker_identifier, markers[index].identifier);
	}
	const world_object *unit_object = world_object_get(marker_find_by_identifier(_marker_unit, 10000)->object_index);
	EXPECT_EQ(unit_object->kind, _object_kind_unit);
	EXPECT_EQ(unit_object->facing, 0x2000);
	EXPECT_EQ(unit_object->team, 4);
	EXPECT_EQ(unit_object->collection_reference_index, 3);
	EXPECT_EQ(unit_object->sequence, 4);
	const world_object *scenery_object = world_object_get(marker_find_by_identifier(_marker_scenery, 10000)->object_index);
	EXPECT_EQ(scenery_object->kind, _object_kind_scenery);
	EXPECT_EQ(scenery_object->sequence, 6);
	EXPECT_EQ(world_object_get(marker_find_by_identifier(_marker_observer, 10000)->object_index)->permutation, 0);
	// The observer and the local projectile group have no definition to draw from, and the
	// permutation tells their placeholders apart: 0 and 2.
	EXPECT_EQ(world_object_get(marker_find_by_identifier(_marker_local_projectile_group, 10000)->object_index)->permutation, 2);

	// Counts the markers placed from the entry. The unit without an entry was deleted and is not
	// included.
	EXPECT_EQ(marker_palette_entry_at(_marker_unit, 0)->count, 2);
	EXPECT_EQ(marker_palette_entry_at(_marker_unit, 0)->definition_index, 0);
	EXPECT_EQ(marker_palette_entry_at(_marker_scenery, 0)->count, 1);
	EXPECT_EQ(marker_palette_entry_at(_marker_sound_source, 0)->definition_index, NONE);
	EXPECT_EQ(count_lines_matching(R"(.*no definitions of group 'amso' are registered\.)"), 1);
	error_consume();

	// Shifting moves the placed unit along; removing takes the object away.
	markers_shift(1, 0, 64, 64);
	// One cell to the right is 512 units, so the unit goes from 700 to 1212. The object itself is
	// read, as the shift must reach it and not just the marker.
	marker_data *moved = marker_find_by_identifier(_marker_unit, 10000);
	EXPECT_EQ(world_object_get(moved->object_index)->position.x, 1212);
	// Copied first because marker_remove_object sets the marker's field to NONE, after which the
	// old slot could not be checked.
	int16_t object_index = moved->object_index;
	marker_remove_object(moved);
	EXPECT_EQ(moved->object_index, NONE);
	EXPECT_EQ(world_object_get(object_index), nullptr);
	EXPECT_EQ(world_object_count(), 4);
}

TEST_F(marker_placement_test, units_are_drawn_by_flags_and_difficulty_and_keep_their_orientation)
{
	// Stone wins over everything else, and exploding immediately forces the legendary style even
	// at timid. Otherwise the difficulty decides, with timid and normal looking alike.
	// Invisibility is a separate flag and leaves the style as it was, so the last row is still
	// heroic.
	struct
	{
		const char *name;
		uint32_t flags;
		int16_t difficulty;
		int16_t drawing_style;
		bool drawn_invisible;
	} rows[] = {
		{"normal", 0, _difficulty_normal, _drawing_style_normal, false},
		{"timid", 0, _difficulty_timid, _drawing_style_normal, false},
		{"heroic", 0, _difficulty_heroic, _drawing_style_heroic, false},
		{"legendary", 0, _difficulty_legendary, _drawing_style_legendary, false},
		{"explodes immediately", FLAG(_marker_explodes_immediately_bit), _difficulty_timid, _drawing_style_legendary, false},
		{"stone before legendary", FLAG(_marker_stone_bit) | FLAG(_marker_explodes_immediately_bit), _difficulty_legendary, _drawing_style_stone,
			false},
		{"invisible heroic", FLAG(_marker_invisible_bit), _difficulty_heroic, _drawing_style_heroic, true},
	};
	marker_palette_entry entry = entry_of(_marker_unit, unit_a);
	ASSERT_NE(marker_palette_add(&entry), nullptr);
	for (const auto &row : rows)
	{
		marker_data marker = marker_of(_marker_unit, 0);
		marker.flags = row.flags;
		marker.difficulty = row.difficulty;
		ASSERT_NE(marker_add(&marker), nullptr);
	}
	markers_new_map();
	EXPECT_TRUE(markers_place_all());
	// The rows were added in order to an empty map, so row n has identifier 10000 + n.
	int16_t identifier = 10000;
	for (const auto &row : rows)
	{
		SCOPED_TRACE(row.name);
		const marker_data *marker = marker_find_by_identifier(_marker_unit, identifier++);
		ASSERT_NE(marker, nullptr);
		const world_object *object = world_object_get(marker->object_index);
		ASSERT_NE(object, nullptr);
		EXPECT_EQ(object->drawing_style, row.drawing_style);
		EXPECT_EQ(TEST_FLAG(object->flags, _object_drawn_invisible_bit), row.drawn_invisible);
		EXPECT_TRUE(TEST_FLAG(object->flags, _object_editor_bit));
		EXPECT_FALSE(TEST_FLAG(object->flags, _object_sound_source_bit));
		// The marker's location goes to the object whole.
		EXPECT_EQ(object->vector[0], 512);
		EXPECT_EQ(object->vector[1], -512);
		EXPECT_EQ(object->vector[2], 7);
		EXPECT_EQ(object->tilt, 0xC000);
		EXPECT_EQ(object->facing, 0x4000);
	}
}

TEST_F(marker_placement_test, a_local_projectile_group_placeholder_starts_its_group)
{
	const tag sparks = FOUR_CHARACTER_CODE('s', 'p', 'a', 'r');
	// The module is started inside the test because the fixture does not do so, and its
	// definitions record must exist before sparks can be added.
	local_projectiles_start();
	local_projectiles_new_map();
	local_projectile_group_definition definition = {};
	ASSERT_EQ(definitions_add(local_projectile_group_definitions_record(), sparks, &definition), 0);
	marker_palette_entry entry = entry_of(_marker_local_projectile_group, sparks);
	ASSERT_NE(marker_palette_add(&entry), nullptr);
	marker_data placed = marker_of(_marker_local_projectile_group, 0, 3000, 4000);
	ASSERT_NE(marker_add(&placed), nullptr);
	markers_new_map();
	markers_place_all();
	error_consume();

	marker_data *marker = marker_find_by_identifier(_marker_local_projectile_group, 10000);
	ASSERT_NE(marker, nullptr);
	const world_object *placeholder = world_object_get(marker->object_index);
	ASSERT_NE(placeholder, nullptr);
	EXPECT_TRUE(TEST_FLAG(placeholder->flags, _object_editor_bit));
	ASSERT_EQ(local_projectile_group_count(), 1);
	const local_projectile_group *group = local_projectile_group_get(0);
	ASSERT_NE(group, nullptr);
	// The group takes its definition through the palette entry and its origin from the marker. It
	// also keeps the index of the placeholder object, which ties its life to that object.
	EXPECT_EQ(group->definition_index, 0);
	EXPECT_EQ(group->origin.x, 3000);
	EXPECT_EQ(group->origin.y, 4000);
	EXPECT_EQ(group->object_index, marker->object_index);

	// Removing the placeholder stops its group.
	marker_remove_object(marker);
	EXPECT_EQ(local_projectile_group_count(), 0);
	// Done here, before the fixture's TearDown takes away the objects and the definitions
	// registry.
	local_projectiles_dispose_map();
	local_projectiles_dispose();
}

TEST_F(marker_placement_test, deleting_an_entry_deletes_its_objects)
{
	// Both entries use tree and differ in team alone, NONE and 1. Without that difference the
	// second would be merged into the first.
	for (marker_palette_entry entry : {entry_of(_marker_scenery, tree), entry_of(_marker_scenery, tree, 1)})
	{
		ASSERT_NE(marker_palette_add(&entry), nullptr);
	}
	for (marker_data marker : {marker_of(_marker_scenery, 0), marker_of(_marker_scenery, 1), marker_of(_marker_scenery, 0)})
	{
		ASSERT_NE(marker_add(&marker), nullptr);
	}
	markers_new_map();
	EXPECT_TRUE(markers_place_all());
	EXPECT_EQ(world_object_count(), 3);
	// Entry 0 owns markers 10000 and 10002, so two of the three objects disappear with it. Marker
	// 10001 stays and moves from position 1 to 0.
	ASSERT_TRUE(marker_palette_delete(marker_palette_entry_at(_marker_scenery, 0), 0));
	EXPECT_EQ(world_object_count(), 1);
	EXPECT_EQ(marker_count_of_type(_marker_scenery), 1);
	EXPECT_EQ(marker_find_by_identifier(_marker_scenery, 10001)->palette_index, 0);
}

TEST_F(marker_placement_test, placed_objects_outside_the_map_are_removed)
{
	marker_palette_entry entry = entry_of(_marker_scenery, tree);
	ASSERT_NE(marker_palette_add(&entry), nullptr);
	for (marker_data marker : {marker_of(_marker_scenery, 0, 100, 100), marker_of(_marker_scenery, 0, 200, 200)})
	{
		ASSERT_NE(marker_add(&marker), nullptr);
	}
	markers_new_map();
	EXPECT_TRUE(markers_place_all());
	// The object has moved off the map; its marker has not.
	world_object_get(marker_find_by_identifier(_marker_scenery, 10001)->object_index)->position.x = 40000;
	// A map of 32 cells ends at 16384. The marker at x 200 lies inside, but its object at 40000
	// does not, so for a placed marker the object's position decides. Marker and object are then
	// removed together.
	EXPECT_EQ(markers_remove_outside_map(32, 32), 1);
	EXPECT_EQ(world_object_count(), 1);
	EXPECT_EQ(identifiers_of_type(_marker_scenery), (std::vector<int16_t>{10000}));
}

} // namespace
