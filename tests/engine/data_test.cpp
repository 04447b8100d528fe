// Tests of data arrays: identifiers, free-slot reuse, references, bulk
// loading, compaction, the in-use list and the check lines.

#include "data.h"
#include "data_capacities.h"
#include "cseries/cseries.h"
#include "log_capture.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

namespace {

// A slot's first two bytes hold its identifier, and 0 there marks a free slot. memcpy reads them
// without assuming that the slot is aligned for uint16_t.
uint16_t identifier_of(const void *slot)
{
	uint16_t identifier;
	memcpy(&identifier, slot, sizeof(identifier));
	return identifier;
}

// Setup and teardown mirror each other: the log capture is up before data_start and goes down
// last, so lines written while arrays are freed still fall inside it. Arrays are freed before
// data_dispose.
class data_test : public log_capture_test
{
protected:
	std::deque<data_array> arrays; // stable addresses

	void SetUp() override
	{
		log_capture_test::SetUp();
		data_start();
	}
	void TearDown() override
	{
		for (data_array &array : arrays) data_free(&array);
		data_dispose();
		log_capture_test::TearDown();
	}

	// Makes an array that is allocated but not yet active. The record is zeroed first and at most
	// DATUM_NAME_LENGTH - 1 characters are copied, so the name stays terminated and a longer one
	// is cut without a line. The pointer returned stays good as more arrays are added, because a
	// deque does not move its elements on emplace_back.
	data_array *create(const char *name, int16_t capacity, int16_t size = 8, int16_t globals_size = 0)
	{
		data_array &array = arrays.emplace_back();
		array = {};
		strncpy(array.name, name, DATUM_NAME_LENGTH - 1);
		array.maximum_count = capacity;
		array.size = size;
		array.globals_size = globals_size;
		EXPECT_TRUE(data_create(&array));
		return &array;
	}

	data_array *active(const char *name, int16_t capacity, int16_t size = 8)
	{
		data_array *array = create(name, capacity, size);
		EXPECT_TRUE(data_activate(array));
		return array;
	}

	// Reads raw slot memory instead of calling datum_get, so free slots below count appear as 0
	// and write no line to the log that a test may check later.
	std::vector<uint16_t> identifiers(data_array *array)
	{
		std::vector<uint16_t> result;
		for (int16_t index = 0; index < array->count; index++) result.push_back(identifier_of(static_cast<unsigned char *>(array->data) + index * array->size));
		return result;
	}
};

TEST_F(data_test, create_leaves_the_array_inactive_and_activate_empties_it)
{
	data_array *array = create("object", 4, 80);
	EXPECT_EQ(array->count, NONE);
	EXPECT_NE(array->data, nullptr);
	EXPECT_EQ(array->globals, nullptr);

	ASSERT_TRUE(data_activate(array));
	EXPECT_EQ(array->count, 0);
	EXPECT_EQ(array->total_count, 0);
	EXPECT_EQ(array->first_free_index, 0);
	// The top bit is set from the start, so a fresh identifier cannot be 0, the mark of a free
	// slot.
	EXPECT_EQ(array->next_identifier, 0x8000);
	EXPECT_TRUE(log_lines().empty());
}

TEST_F(data_test, identifiers_run_from_0x8000_and_wrap_from_0xffff_to_0x8000)
{
	struct row { uint16_t first; std::vector<uint16_t> expected; };
	const row rows[] = {
		{0x8000, {0x8000, 0x8001, 0x8002}},
		{0xFFFE, {0xFFFE, 0xFFFF, 0x8000, 0x8001}},
		{0xFFFF, {0xFFFF, 0x8000}},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.first);
		data_array *array = active("wrap", 8);
		// Set after activation, which puts next_identifier back to 0x8000. Starting at 0xFFFE,
		// four new elements get 0xFFFE, 0xFFFF, 0x8000 and 0x8001, so the wrap skips 0 and the
		// whole lower half.
		array->next_identifier = r.first;
		for (size_t position = 0; position < r.expected.size(); position++)
		{
			int16_t index = datum_new(array);
			ASSERT_EQ(index, static_cast<int16_t>(position));
			EXPECT_EQ(identifier_of(datum_get(array, index)), r.expected[position]);
		}
	}
}

TEST_F(data_test, new_element_is_zero_filled_and_updates_the_counts)
{
	data_array *array = active("fill", 4, 16);
	memset(array->data, 0xAB, 4 * 16);
	// The slots are filled with 0xAB as leftover data, then their identifiers are cleared. Without
	// this each slot would read as used, with identifier 0xABAB, and datum_new would have no free
	// slot to take.
	for (int16_t index = 0; index < 4; index++) memset(static_cast<unsigned char *>(array->data) + index * 16, 0, 2);

	int16_t index = datum_new(array);
	ASSERT_EQ(index, 0);
	const unsigned char *slot = static_cast<const unsigned char *>(datum_get(array, index));
	// The check starts at byte 2 because bytes 0 and 1 now hold the new identifier.
	for (int byte = 2; byte < 16; byte++) EXPECT_EQ(slot[byte], 0) << byte;
	EXPECT_EQ(array->count, 1);
	EXPECT_EQ(array->total_count, 1);
	EXPECT_EQ(array->first_free_index, 1);
}

TEST_F(data_test, deleting_index_0_of_a_full_array_makes_it_the_next_new_index)
{
	data_array *array = active("full", 3);
	for (int i = 0; i < 3; i++) ASSERT_EQ(datum_new(array), i);
	datum_delete(array, 0);
	EXPECT_EQ(array->first_free_index, 0);
	EXPECT_EQ(array->total_count, 2);
	// count is one past the highest used slot, not the number of elements; that is total_count.
	// With slots 1 and 2 still used, count stays 3 while total_count falls to 2.
	EXPECT_EQ(array->count, 3);
	EXPECT_EQ(datum_new(array), 0);
}

TEST_F(data_test, deleting_the_last_counted_element_lowers_count_past_trailing_free_slots)
{
	struct row { std::vector<int16_t> deleted; int16_t count; };
	// Deleting 4, then 3, leaves count at 6 because slot 5 is still used; deleting 5 then drops it
	// past both holes to 3. Deleting only slot 2 leaves a hole inside the range, so count stays 6.
	const row rows[] = {
		{{5}, 5},
		{{3, 4, 5}, 3},
		{{4, 3, 5}, 3},
		{{1, 2, 3, 4, 5, 0}, 0},
		{{2}, 6},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(testing::PrintToString(r.deleted));
		data_array *array = active("trail", 8);
		for (int i = 0; i < 6; i++) datum_new(array);
		for (int16_t index : r.deleted) datum_delete(array, index);
		EXPECT_EQ(array->count, r.count);
		EXPECT_EQ(array->total_count, static_cast<int16_t>(6 - r.deleted.size()));
	}
	EXPECT_TRUE(log_lines().empty());
}

TEST_F(data_test, new_element_on_a_full_array_returns_none_and_changes_nothing)
{
	data_array *array = active("full", 2);
	datum_new(array);
	datum_new(array);
	// Snapshots of the header and of both 8-byte slots let the refused call be compared byte for
	// byte, so a moved next_identifier or first_free_index would show as well as a changed slot.
	data_array before = *array;
	std::vector<unsigned char> slots(static_cast<unsigned char *>(array->data), static_cast<unsigned char *>(array->data) + 2 * 8);

	EXPECT_EQ(datum_new(array), NONE);
	EXPECT_EQ(memcmp(&before, array, sizeof(before)), 0);
	EXPECT_EQ(memcmp(slots.data(), array->data, slots.size()), 0);
	EXPECT_TRUE(log_lines().empty());
}

// A reference is an index together with an identifier. The index alone cannot tell a deleted
// element from the one that later takes its slot; here both sit at index 0, the first with 0x8000
// and the second with 0x8001.
TEST_F(data_test, stale_and_wrong_references_yield_none)
{
	data_array *array = active("ref", 4);
	int16_t index = datum_new(array);
	uint16_t identifier = identifier_of(datum_get(array, index));
	EXPECT_NE(datum_get_with_identifier(array, index, identifier), nullptr);

	datum_delete(array, index);
	EXPECT_EQ(datum_get_with_identifier(array, index, identifier), nullptr) << "deleted";
	ASSERT_EQ(datum_new(array), index);
	uint16_t reused = identifier_of(datum_get(array, index));
	EXPECT_NE(reused, identifier);

	struct row { int16_t index; uint16_t identifier; bool found; const char *why; };
	// Identifier 0 must fail even for a free slot, whose stored identifier is also 0; a plain
	// comparison would call that a match. Index 4 is the first one outside a capacity of 4.
	const row rows[] = {
		{index, identifier, false, "slot reused by a new element"},
		{index, reused, true, "the new element"},
		{index, 0, false, "identifier 0"},
		{1, 0, false, "free slot"},
		{1, reused, false, "free slot with a used identifier"},
		{4, reused, false, "one past the capacity"},
		{-1, reused, false, "negative"},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.why);
		EXPECT_EQ(datum_get_with_identifier(array, r.index, r.identifier) != nullptr, r.found);
	}
	// Only the two out-of-range rows leave a line.
	EXPECT_EQ(count_lines_matching(R"(data, line #\d+: vassert: ref_index #(4|-1) not in \[0,#4\) - index>=0 && index<data->maximum_count)"), 2);
	EXPECT_EQ(log_lines().size(), 2u);
}

TEST_F(data_test, access_checks_write_their_lines_and_refuse_unreachable_slots)
{
	data_array *array = active("object", 4);
	data_array *inactive = create("team", 4);
	int16_t used = datum_new(array);

	// The getter is a column so that datum_get and datum_try_and_get run through the same checks.
	// A null line means that the call must log nothing.
	struct row { const char *what; void *(*get)(data_array *, int16_t); data_array *array; int16_t index; bool slot; const char *line; };
	// For an unused slot inside the range, datum_get logs a line yet still returns the slot, while
	// datum_try_and_get returns null silently. An index outside the range gives null and a line
	// from both, and so does datum_get on an inactive array.
	const row rows[] = {
		{"used", datum_get, array, used, true, nullptr},
		{"unused", datum_get, array, 2, true, R"(vassert: object_index #2 \(0x[0-9a-f]+\.#0\) is unused - SLOT_IS_USED\(header\))"},
		{"try unused", datum_try_and_get, array, 2, false, nullptr},
		{"too large", datum_get, array, 4, false, R"(vassert: object_index #4 not in \[0,#4\) - index>=0 && index<data->maximum_count)"},
		{"try too large", datum_try_and_get, array, 9, false, R"(vassert: object_index #9 not in \[0,#4\) - index>=0 && index<data->maximum_count)"},
		{"inactive", datum_get, inactive, 0, false, R"(vassert: team data not allocated \(0x[0-9a-f]+\) or count==NONE \(-1\) - data->data && data->count!=NONE)"},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.what);
		// Each row counts lines from an empty log; otherwise an earlier row's line would break the
		// exact counts below.
		clear_log();
		EXPECT_EQ(r.get(r.array, r.index) != nullptr, r.slot);
		std::vector<std::string> lines = log_lines();
		if (!r.line)
		{
			EXPECT_TRUE(lines.empty());
			continue;
		}
		ASSERT_EQ(lines.size(), 1u);
		EXPECT_TRUE(std::regex_match(lines[0], std::regex(std::string(R"(data, line #\d+: )") + r.line))) << lines[0];
	}
}

TEST_F(data_test, deleting_an_unused_slot_leaves_the_counts_alone)
{
	data_array *array = active("del", 4);
	datum_new(array);
	// Index 1 is in range but unused, and index 7 is outside the capacity of 4. The two deletions
	// take different refusals, one line each, and neither may lower total_count from 1.
	datum_delete(array, 1);
	datum_delete(array, 7);
	EXPECT_EQ(array->total_count, 1);
	EXPECT_EQ(array->count, 1);
	EXPECT_EQ(count_lines_matching(R"(.*is unused - SLOT_IS_USED\(header\))"), 1);
	EXPECT_EQ(count_lines_matching(R"(.*not in \[0,#4\).*)"), 1);
}

TEST_F(data_test, a_bad_header_is_reported_before_new_element)
{
	struct row { const char *what; void (*damage)(data_array *); int16_t result; };
	// Each damage breaks one part of the header condition in an otherwise good array of four. The
	// line is a report and not always a refusal: a total of 3, a first free index of -5 or a count
	// of 9 still lets datum_new hand out slot 0. A first free index of 5 or an inactive array
	// yields NONE.
	const row rows[] = {
		{"total above count", [](data_array *a) { a->total_count = 3; }, 0},
		{"first free below 0", [](data_array *a) { a->first_free_index = -5; }, 0},
		{"first free above capacity", [](data_array *a) { a->first_free_index = 5; }, NONE},
		{"count above capacity", [](data_array *a) { a->count = 9; }, 0},
		{"inactive", [](data_array *a) { a->count = NONE; }, NONE},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.what);
		clear_log();
		data_array *array = active("bad", 4);
		r.damage(array);
		EXPECT_EQ(datum_new(array), r.result);
		char address[32];
		// The logged line contains the array's address, which differs between runs, so it is
		// printed with %p here and escaped before it goes into the pattern.
		snprintf(address, sizeof(address), "%p", static_cast<void *>(array));
		std::vector<std::string> lines = log_lines();
		ASSERT_EQ(lines.size(), 1u);
		EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(data, line #\d+: vassert: bad data array @)" + regex_escape(address) +
			R"( is bad - data->data && data->count!=NONE && data->first_free_index<=data->maximum_count && data->first_free_index>=0 && data->maximum_count>=0 && data->count<=data->maximum_count && data->total_count<=data->count)")))
			<< lines[0];
		// Takes the damaged array off the in-use list before the next row activates its own.
		data_deactivate(array);
	}
}

TEST_F(data_test, bulk_load_keeps_first_identifiers_and_renumbers_duplicates)
{
	struct row { std::vector<uint16_t> records; std::vector<uint16_t> expected; uint16_t next; };
	// The first holder of an identifier keeps it, and a later duplicate counts up from its own
	// value to one that no record uses. In {0x8000, 0x8000, 0x8001} the second record skips
	// 0x8001, which the third holds, and gets 0x8002. next_identifier is the signed largest plus
	// one, with 0 skipped: {0xFFFE, 0xFFFF} has -1 as its largest, and so gives 1.
	const row rows[] = {
		{{5, 5, 7}, {5, 6, 7}, 8},
		{{5, 6, 5}, {5, 6, 7}, 8},
		{{7, 7, 7}, {7, 8, 9}, 10},
		{{0xFFFF, 0xFFFF}, {0xFFFF, 1}, 2}, // renumbering wraps to 1, not 0x8000
		{{0x8000, 0x8000, 0x8001}, {0x8000, 0x8002, 0x8001}, 0x8003},
		{{0x7FFF, 3}, {0x7FFF, 3}, 0x8000}, // largest compared as signed
		{{0xFFFE, 0xFFFF}, {0xFFFE, 0xFFFF}, 1},
		{{0, 3}, {1, 3}, 4}, // identifier 0 would leave a counted free slot
		{{}, {}, 0x8001}, // nothing seen: 0x8000 + 1
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(testing::PrintToString(r.records));
		data_array *array = active("map action", 8);
		std::vector<unsigned char> records(r.records.size() * 8);
		for (size_t position = 0; position < r.records.size(); position++)
		{
			memcpy(&records[position * 8], &r.records[position], 2);
			// The last byte of each 8-byte record carries its position plus one. It shows that the
			// body was copied along with the identifier, and that renumbering did not touch it.
			records[position * 8 + 7] = static_cast<unsigned char>(position + 1);
		}
		EXPECT_EQ(data_add_elements(array, records.data(), static_cast<int16_t>(r.records.size())), static_cast<int16_t>(r.records.size()));
		EXPECT_EQ(identifiers(array), r.expected);
		EXPECT_EQ(array->next_identifier, r.next);
		EXPECT_EQ(array->total_count, static_cast<int16_t>(r.records.size()));
		for (size_t position = 0; position < r.records.size(); position++)
		{
			EXPECT_EQ(static_cast<unsigned char *>(datum_get(array, static_cast<int16_t>(position)))[7], position + 1) << "record body copied";
		}
	}
	EXPECT_TRUE(log_lines().empty());
}

TEST_F(data_test, bulk_load_stops_when_the_array_is_full)
{
	data_array *array = active("small", 2);
	// Each record is four 16-bit words, or 8 bytes, with the identifier in the first word: 1, 2
	// and 3. Only two fit, and the return value is the number added, not the number offered.
	// next_identifier ends at 3 from the largest one loaded, 2.
	uint16_t records[3 * 4] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
	EXPECT_EQ(data_add_elements(array, records, 3), 2);
	EXPECT_EQ(identifiers(array), (std::vector<uint16_t>{1, 2}));
	EXPECT_EQ(array->next_identifier, 3);
}

TEST_F(data_test, set_identifier_refuses_zero_and_resolves_clashes)
{
	data_array *array = active("object", 4);
	for (int i = 0; i < 3; i++) datum_new(array); // 0x8000..0x8002, next 0x8003

	// Writing 0 would turn a used slot into a free one without updating the counts, so the call
	// returns null and slot 0 keeps 0x8000.
	EXPECT_EQ(datum_set_identifier(array, 0, 0), nullptr);
	EXPECT_EQ(identifier_of(datum_get(array, 0)), 0x8000);

	EXPECT_NE(datum_set_identifier(array, 0, 0x1234), nullptr);
	EXPECT_EQ(identifier_of(datum_get(array, 0)), 0x1234);
	EXPECT_TRUE(log_lines().empty());

	// Slot 1 asks for slot 0's identifier: it gets the next one instead,
	// and the next new element does not receive it a second time.
	EXPECT_NE(datum_set_identifier(array, 1, 0x1234), nullptr);
	EXPECT_EQ(identifier_of(datum_get(array, 1)), 0x8003);
	int16_t index = datum_new(array);
	EXPECT_EQ(identifier_of(datum_get(array, index)), 0x8004);
	// 4660 is 0x1234 in decimal. The line names the slot that already holds the identifier, #0,
	// and the one that asked for it, #1.
	EXPECT_EQ(count_lines_matching(R"(data, line #\d+: vpause: object index #0 already has identifier #4660 \(can't change #1\))"), 1);

	// A free slot is not given an identifier.
	datum_delete(array, 2);
	clear_log();
	EXPECT_EQ(datum_set_identifier(array, 2, 0x2000), nullptr);
	// Read straight from memory: datum_get on this free slot would log a second "is unused" line
	// and upset the count below.
	EXPECT_EQ(identifier_of(static_cast<unsigned char *>(array->data) + 2 * 8), 0);
	EXPECT_EQ(count_lines_matching(R"(.*is unused - SLOT_IS_USED\(header\))"), 1);
}

TEST_F(data_test, compact_moves_elements_to_the_front_keeping_identifiers)
{
	data_array *array = active("compact", 8);
	for (int i = 0; i < 6; i++)
	{
		int16_t index = datum_new(array);
		// Byte 4 marks each body with 10 plus its old index. Deleting 0, 2 and 3 leaves old slots
		// 1, 4 and 5, so 11, 14 and 15 must arrive at indices 0 to 2, in that order.
		static_cast<unsigned char *>(datum_get(array, index))[4] = static_cast<unsigned char>(10 + i);
	}
	datum_delete(array, 0);
	datum_delete(array, 2);
	datum_delete(array, 3);
	data_compact(array);

	EXPECT_EQ(identifiers(array), (std::vector<uint16_t>{0x8001, 0x8004, 0x8005}));
	EXPECT_EQ(array->count, 3);
	EXPECT_EQ(array->total_count, 3);
	EXPECT_EQ(array->first_free_index, 3);
	const unsigned char expected_bodies[] = {11, 14, 15};
	for (int16_t index = 0; index < 3; index++) EXPECT_EQ(static_cast<unsigned char *>(datum_get(array, index))[4], expected_bodies[index]);
	const unsigned char *rest = static_cast<unsigned char *>(array->data) + 3 * 8;
	// The five slots behind the survivors must be zero. An old identifier left there would make a
	// vacated slot look used, and datum_new could not take index 3.
	for (int byte = 0; byte < 5 * 8; byte++) EXPECT_EQ(rest[byte], 0);
	EXPECT_EQ(datum_new(array), 3);
}

TEST_F(data_test, next_index_visits_the_used_slots_in_order)
{
	data_array *array = active("walk", 8);
	for (int i = 0; i < 5; i++) datum_new(array);
	datum_delete(array, 1);
	datum_delete(array, 3);
	std::vector<int16_t> visited;
	// NONE both starts the walk and ends it: passing it asks for the first used slot, and getting
	// it back means that none is left. The gaps at 1 and 3 are skipped.
	for (int16_t index = data_next_index(array, NONE); index != NONE; index = data_next_index(array, index)) visited.push_back(index);
	EXPECT_EQ(visited, (std::vector<int16_t>{0, 2, 4}));
}

TEST_F(data_test, recount_makes_an_array_filled_from_outside_active)
{
	data_array *array = create("recount", 6);
	unsigned char *slots = static_cast<unsigned char *>(array->data);
	const uint16_t filled[6] = {7, 0, 9, 0, 11, 0};
	// Identifiers go straight into memory, as if a saved block had been read in, so the header
	// knows nothing of them yet. Used slots 0, 2 and 4 give a count of 5, a total of 3 and a first
	// free index of 1.
	for (int index = 0; index < 6; index++) memcpy(slots + index * 8, &filled[index], 2);
	array->total_count = 5; // stale value from an earlier map

	ASSERT_TRUE(data_recount(array));
	EXPECT_EQ(array->count, 5);
	EXPECT_EQ(array->total_count, 3);
	EXPECT_EQ(array->first_free_index, 1);
	// data_recount also puts the array on the in-use list, so no data_activate follows it.
	EXPECT_EQ(data_active_array_count(), 1);
	EXPECT_EQ(datum_new(array), 1);
	EXPECT_TRUE(log_lines().empty());

	data_array *empty = create("empty", 4);
	ASSERT_TRUE(data_recount(empty));
	EXPECT_EQ(empty->count, 0);
}

TEST_F(data_test, the_in_use_list_follows_activation_order)
{
	data_array *a = active("a", 2);
	data_array *b = active("b", 2);
	data_array *c = active("c", 2);
	data_deactivate(b);
	EXPECT_EQ(b->count, NONE);
	ASSERT_EQ(data_active_array_count(), 2);
	EXPECT_EQ(data_active_array(0), a);
	EXPECT_EQ(data_active_array(1), c);
	// An index past the end of the list yields null, so a caller can walk the list until then.
	EXPECT_EQ(data_active_array(2), nullptr);

	datum_new(a);
	// Reactivation empties the array and moves it to the end of the list. Deactivating b closed
	// the gap, giving a, c; reactivating a then gives c, a.
	ASSERT_TRUE(data_reactivate(a));
	EXPECT_EQ(a->count, 0);
	EXPECT_EQ(data_active_array(0), c);
	EXPECT_EQ(data_active_array(1), a);

	// Activating an active array would list it twice.
	EXPECT_FALSE(data_activate(a));
	EXPECT_EQ(data_active_array_count(), 2);
	EXPECT_EQ(count_lines_matching(R"(data, line #\d+: assert: data->data && data->count==NONE)"), 1);
}

TEST_F(data_test, the_in_use_list_holds_256_arrays)
{
	for (int i = 0; i < MAXIMUM_NUMBER_OF_CACHED_GLOBALS; i++) active("many", 1);
	EXPECT_TRUE(log_lines().empty());
	data_array *extra = create("extra", 1);
	// When the list is full, activation still succeeds and the array is usable, but it is not
	// listed and only the assert line tells of it. Code that walks the list will not meet such an
	// array.
	EXPECT_TRUE(data_activate(extra));
	EXPECT_EQ(extra->count, 0);
	EXPECT_EQ(data_active_array_count(), MAXIMUM_NUMBER_OF_CACHED_GLOBALS);
	EXPECT_EQ(count_lines_matching(R"(data, line #\d+: assert: cached_globals_count<MAXIMUM_NUMBER_OF_CACHED_GLOBALS)"), 1);
}

TEST_F(data_test, names_of_16_characters_or_more_are_reported_at_creation)
{
	struct row { const char *name; bool reported; };
	const row rows[] = {{"fifteen chars..", false}, {"sixteen chars...", true}, {"far more than sixteen", true}};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.name);
		clear_log();
		data_array &array = arrays.emplace_back();
		array = {};
		// Copies by hand because create would cut the name. At 15 characters the terminator just
		// fits; from 16 on, the field is filled with no terminator, and data_create must put one
		// in as well as log the line.
		memcpy(array.name, r.name, std::min<size_t>(strlen(r.name) + 1, DATUM_NAME_LENGTH));
		array.maximum_count = 1;
		array.size = 4;
		EXPECT_TRUE(data_create(&array));
		EXPECT_LT(strnlen(array.name, DATUM_NAME_LENGTH), static_cast<size_t>(DATUM_NAME_LENGTH));
		EXPECT_EQ(count_lines_matching(R"(data, line #\d+: assert: strlen\(data->name\)<DATUM_NAME_LENGTH)"), r.reported ? 1 : 0);
	}
}

TEST_F(data_test, globals_block_or_a_line_saying_there_is_none)
{
	data_array *flag = create("flag", 32, 32, 364);
	ASSERT_NE(data_globals(flag), nullptr);
	const unsigned char *block = static_cast<const unsigned char *>(data_globals(flag));
	// The globals block must come zeroed, since data_create is the only call made before it is
	// read.
	for (int byte = 0; byte < 364; byte++) EXPECT_EQ(block[byte], 0);
	EXPECT_TRUE(log_lines().empty());

	data_array *team = create("team", 16, 48);
	EXPECT_EQ(data_globals(team), nullptr);
	EXPECT_EQ(count_lines_matching(R"(data, line #\d+: vassert: team data has no globals, genius - data->globals)"), 1);
}

TEST_F(data_test, every_start_up_array_can_be_created)
{
	struct row { const char *name; int16_t capacity, slot, globals; };
	const row rows[] = {
		{"connectors", MAXIMUM_CONNECTORS, 512, 0}, {"explosion", MAXIMUM_EXPLOSIONS, 768, 0},
		{"fire cells", MAXIMUM_FIRE_CELLS, 20, 0}, {"flag", MAXIMUM_FLAGS, 32, 364},
		{"lightning data", MAXIMUM_LIGHTNING_DATA, 128, 4}, {"local projs", MAXIMUM_LOCAL_PROJECTILES, 104, 0},
		{"local proj grps", MAXIMUM_LOCAL_PROJECTILE_GROUPS, 128, 0}, {"mesh effect", MAXIMUM_MESH_EFFECTS, 32, 0},
		{"mirror groups", MAXIMUM_MIRROR_GROUPS, 36, 0}, {"model animation", MAXIMUM_MODEL_ANIMATIONS, 44, 0},
		{"model", MAXIMUM_MODELS, 132, 0}, {"monster", MAXIMUM_MONSTERS, 192, 2},
		{"object", MAXIMUM_OBJECTS, 80, 0}, {"player", MAXIMUM_PLAYERS, 104, 0},
		{"team", MAXIMUM_TEAMS, 48, 0}, {"projectile", MAXIMUM_PROJECTILES, 64, 0},
		{"anim. scenery", MAXIMUM_ANIMATED_SCENERY, 16, 0}, {"map action", MAXIMUM_MAP_ACTIONS, 64, 0},
		{"sound source", MAXIMUM_SOUND_SOURCES, 32, 0},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.name);
		data_array *array = create(r.name, r.capacity, r.slot, r.globals);
		ASSERT_TRUE(data_activate(array));
		// Filling each array until datum_new returns NONE shows that the full capacity can be
		// used, not merely that the allocation worked.
		int16_t created = 0;
		while (datum_new(array) != NONE) created++;
		EXPECT_EQ(created, r.capacity);
	}
	EXPECT_TRUE(log_lines().empty());
}

// Death tests fork: the child writes the same log file the parent then reads.
using data_death_test = data_test;

// Runs in the child of the death test, so the lowered limit does not reach the test process. The
// slots need 32767 * 32767 = 1,073,676,289 bytes, about twice the 512 MB allowed, so data_create
// must end the process. If it returned, so would this function, and the exit check would fail.
void create_beyond_an_address_space_limit()
{
	const rlimit limit = {512u << 20, 512u << 20};
	setrlimit(RLIMIT_AS, &limit);
	data_array array = {.name = "object", .maximum_count = 32767, .size = 32767};
	data_create(&array);
}

TEST_F(data_death_test, running_out_of_memory_for_the_slots_is_fatal)
{
#if defined(__SANITIZE_ADDRESS__)
#define ADDRESS_SANITIZER_BUILD
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADDRESS_SANITIZER_BUILD
#endif
#endif
#if defined(ADDRESS_SANITIZER_BUILD)
	GTEST_SKIP() << "the sanitizer's allocator aborts instead of failing under an address-space limit";
#endif
	// The empty pattern accepts any error output. The message is checked in the log instead, where
	// the fatal line must be the last one.
	EXPECT_EXIT(create_beyond_an_address_space_limit(), testing::ExitedWithCode(_error_out_of_memory), "");
	std::vector<std::string> lines = log_lines();
	ASSERT_FALSE(lines.empty());
	EXPECT_TRUE(std::regex_match(lines.back(), std::regex(R"(Error: Out of Memory in data, line #\d+: couldn't allocate #1073676289 bytes for object data array\.)"))) << lines.back();
}

} // namespace
