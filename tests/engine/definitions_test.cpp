// definitions_test.cpp: the definitions cache and the preference records,
// with local tags written by the tag store's own writers.
#include "definitions.h"
#include "preferences.h"

#include "tag_files/tag_store_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace
{

// The fields add up to 16 bytes with no padding: 4 + 2 + 2 + 8. The size, the order and the
// byte-swap codes below must change together, or fields are swapped at the wrong offsets.
struct test_definition
{
	int32_t value;
	int16_t first;
	int16_t second;
	char text[8];
};

// One element of the array is a 4-byte value, two 2-byte values and 8 bytes left as they are,
// which matches test_definition field for field.
const byte_swap_code test_definition_codes[] = {_begin_bs_array, 1, _4byte, _2byte, _2byte, 8, _end_bs_array};

// Postprocess callbacks are plain function pointers and carry no state of their own, so the
// counter and the chain are globals. SetUp resets both.
int postprocess_calls;
std::vector<tag> chain; // each definition's postprocess loads the next one

bool count_postprocess(definition_globals *, int16_t, int32_t, void *)
{
	postprocess_calls++;
	return true;
}

// Finds the loaded tag in the chain and loads the entry after it, which runs this callback again
// one level deeper. The search stops at the first match: in the chain 0, 1, 0, the load of 1 asks
// for 0 again and gets the cached index. A failed inner load returns false and so fails the outer
// postprocess too.
bool chain_postprocess(definition_globals *definitions, int16_t, int32_t tag_index, void *)
{
	postprocess_calls++;
	tag subgroup_tag = tag_file_get_subgroup_tag(tag_index);
	for (size_t index = 0; index + 1 < chain.size(); index++)
	{
		if (chain[index] == subgroup_tag) return definitions_get(definitions, chain[index + 1]) != NONE;
	}
	return true;
}

// Updates from version 1 only and refuses other versions. Doubling the value lets a test tell an
// updated definition from one that was merely copied: 10 becomes 20.
bool double_value_update(definition_globals *, int32_t, int32_t old_version, const void *old_definition, void *definition)
{
	if (old_version != 1) return false;
	static_cast<test_definition *>(definition)->value = 2 * static_cast<const test_definition *>(old_definition)->value;
	return true;
}

// Builds a record that registration accepts, so a test can change one field and know what caused
// the result. Its version is 2, which the tag versions in the tests are measured against.
definition_globals make_record(int16_t maximum_count = 16)
{
	definition_globals record = {};
	snprintf(record.name, sizeof(record.name), "%s", "unit");
	record.group_tag = unit_group;
	record.version = 2;
	record.maximum_count = maximum_count;
	record.size = sizeof(test_definition);
	record.postprocess = count_postprocess;
	record.byte_swapping_data = test_definition_codes;
	record.code = DEFINITION_GLOBALS_VERSION_CODE;
	return record;
}

// The tag files are written before the store starts. The registry is emptied at both ends: in
// SetUp so that each test starts from none, and in TearDown while the records and the store are
// still there.
class definitions_test : public tag_store_test
{
protected:
	void SetUp() override
	{
		tag_store_test::SetUp();
		write_foundation();
		ASSERT_TRUE(start_store());
		definitions_reset_registry();
		postprocess_calls = 0;
		chain.clear();
	}

	void TearDown() override
	{
		definitions_reset_registry();
		tag_store_test::TearDown();
	}

	// Records outlive the test body, since the registry is emptied after it.
	definition_globals &new_record(int16_t maximum_count = 16)
	{
		// A deque keeps the reference returned here valid when later records are added. A
		// registered record must not move, because the registry works with its address.
		records.push_back(make_record(maximum_count));
		return records.back();
	}

	// A local tag holding one test definition; returns its subgroup tag.
	static tag write_definition(const char *name, int16_t version, int32_t value)
	{
		test_definition definition = {value, 7, -3, "abc"};
		int32_t tag_index = tag_file_new(unit_group, name, version);
		EXPECT_NE(tag_index, NONE);
		EXPECT_TRUE(tag_file_write_byte_swapped(&tag_index, 0, sizeof(definition), 1, &definition, test_definition_codes));
		return tag_file_get_subgroup_tag(tag_index);
	}

	// Builds the expected text of an error line. The "#?" stands where the log has a source line
	// number, so edits to the source do not break the tests.
	static std::string definitions_error(const char *kind, const std::string &text)
	{
		return std::string("Error: ") + kind + " in definitions, line #?: " + text;
	}

private:
	std::deque<definition_globals> records;
};

TEST_F(definitions_test, registration_checks)
{
	definition_globals &good = new_record();
	definition_globals &bad = new_record();
	bad.code = 0;

	// The bad record is refused for its code before anything is allocated, and the second try with
	// the good one for already having its blocks. Only one of the three calls adds to the
	// registered count.
	EXPECT_FALSE(definitions_register(&bad));
	EXPECT_TRUE(definitions_register(&good));
	EXPECT_EQ(good.count, NONE);
	EXPECT_FALSE(definitions_register(&good));
	EXPECT_EQ(definitions_registered_count(), 1);
	EXPECT_EQ(count_in_log("definitions, line #?: vassert: unit definitions missing valid version code - "
		"definitions->code==DEFINITION_GLOBALS_VERSION_CODE"), 1);
	EXPECT_EQ(count_in_log("definitions, line #?: vassert: unit definitions already initialized - "
		"!definitions->subgroup_tags && !definitions->definitions"), 1);

	// Operations on a record between maps are refused.
	EXPECT_EQ(definitions_get(&good, TAG('a', 'b', 'c', 'd')), NONE);
	EXPECT_EQ(count_in_log("definitions, line #?: vassert: unit definitions are empty - "
		"definitions->definitions && definitions->count!=NONE"), 1);
}

TEST_F(definitions_test, registry_limit)
{
	// Sized once and never grown, so the registered addresses hold. One record more than the limit
	// is made, and that one must be refused with no definitions block left behind.
	std::vector<definition_globals> records(MAXIMUM_NUMBER_OF_CACHED_DEFINITION_GLOBALS + 1, make_record(1));
	for (int index = 0; index < MAXIMUM_NUMBER_OF_CACHED_DEFINITION_GLOBALS; index++) EXPECT_TRUE(definitions_register(&records[index]));
	EXPECT_FALSE(definitions_register(&records.back()));
	EXPECT_EQ(records.back().definitions, nullptr);
	EXPECT_EQ(count_in_log("definitions, line #?: assert: "
		"definitions_globals.cached_globals_count<MAXIMUM_NUMBER_OF_CACHED_DEFINITION_GLOBALS"), 1);
	// Needed before the local vector goes away, as the registry would otherwise keep pointers to
	// destroyed records until TearDown.
	definitions_reset_registry();
	EXPECT_EQ(definitions_registered_count(), 0);
	EXPECT_EQ(records.front().definitions, nullptr);
}

TEST_F(definitions_test, loads_local_tag_once_in_memory_order)
{
	definition_globals &record = new_record();
	ASSERT_TRUE(definitions_register(&record));
	definitions_new_map(&record);
	// Four different bytes make a wrong or absent swap visible; a value such as 0 or -1 reads the
	// same in both orders.
	tag subgroup_tag = write_definition("alpha", 2, 0x01020304);

	int16_t index = definitions_get(&record, subgroup_tag);
	ASSERT_EQ(index, 0);
	// The second lookup must come from the cache. It returns the same index, and the postprocess
	// count below stays at 1.
	EXPECT_EQ(definitions_get(&record, subgroup_tag), index);
	EXPECT_EQ(postprocess_calls, 1);
	const test_definition *definition = static_cast<const test_definition *>(definitions_get_pointer(&record, index));
	ASSERT_NE(definition, nullptr);
	EXPECT_EQ(definition->value, 0x01020304);
	EXPECT_EQ(definition->first, 7);
	EXPECT_EQ(definition->second, -3);
	EXPECT_STREQ(definition->text, "abc");
	EXPECT_EQ(definitions_get_subgroup_tag(&record, index), subgroup_tag);
	EXPECT_STREQ(definitions_get_name(&record, index), "alpha");
	EXPECT_EQ(record.stack_size, 0);
	EXPECT_EQ(error_pending_kind(), _error_none);
}

struct version_case
{
	int16_t tag_version;
	bool has_update;
	int32_t expected_value;
	bool postprocessed;
	const char *kind;
	const char *message;
};

TEST_F(definitions_test, version_checks)
{
	// The record is at version 2. A mismatch does not fail the load: the definition still gets
	// index 0 with its value of 10, but it is reported and not postprocessed. An update helps only
	// with older tags, and only if it accepts them: version 1 gives 20, version 0 is refused by
	// the callback, and version 3 is too new whether or not there is an update.
	const version_case cases[] = {
		{2, false, 10, true, nullptr, nullptr},
		{3, true, 10, false, "Data Version Mismatch", "unit definition for 'alpha' is too new (#3>#2)."},
		{1, false, 10, false, "Data Version Mismatch", "unit definition for 'alpha' is too old (#1<#2)."},
		{1, true, 20, true, nullptr, nullptr},
		{0, true, 10, false, "Data Version Mismatch", "unit definition for 'alpha' is too old (#0<#2)."},
	};
	for (const version_case &row : cases)
	{
		SCOPED_TRACE(testing::Message() << "version " << row.tag_version << " update " << row.has_update);
		definitions_reset_registry();
		clear_log_for_next_row();
		postprocess_calls = 0;
		definition_globals &record = new_record();
		record.update = row.has_update ? double_value_update : nullptr;
		ASSERT_TRUE(definitions_register(&record));
		definitions_new_map(&record);
		tag subgroup_tag = write_definition("alpha", row.tag_version, 10);

		int16_t index = definitions_get(&record, subgroup_tag);
		ASSERT_EQ(index, 0);
		EXPECT_EQ(static_cast<const test_definition *>(definitions_get_pointer(&record, index))->value, row.expected_value);
		EXPECT_EQ(postprocess_calls, row.postprocessed ? 1 : 0);
		if (row.message)
		{
			EXPECT_EQ(count_in_log(definitions_error(row.kind, row.message)), 1);
			// Takes the pending error away, so that the next row can expect to find none.
			EXPECT_EQ(error_consume(), 1);
		}
		else
		{
			EXPECT_EQ(error_pending_kind(), _error_none);
		}
		definitions_dispose_map(&record);
	}
}

struct failure_case
{
	const char *label;
	tag subgroup_tag;
	const char *kind;
	const char *message;
};

TEST_F(definitions_test, failures_return_none)
{
	// The "too short" row holds 0 because its subgroup tag is known only once the tag has been
	// made; the loop puts the real one in. NONE is not 0, so the first row passes through
	// unchanged.
	const failure_case cases[] = {
		{"none", static_cast<tag>(NONE), "Data Corrupted", "tried to read non-existant (i.e., NONE) unit definition"},
		{"missing", TAG('z', 'z', 'z', 'z'), "File system Open", "couldn't read header for unit definition 'zzzz'."},
		{"too short", 0, "File system Read", "couldn't read unit definition for 'short' (shor)."},
	};
	definition_globals &record = new_record();
	ASSERT_TRUE(definitions_register(&record));
	definitions_new_map(&record);
	int32_t short_tag = tag_file_new(unit_group, "short", 2);
	// Only 4 of the 16 bytes are written, so the header is found but reading the definition fails.
	ASSERT_TRUE(tag_file_write(&short_tag, 0, 4, "1234"));
	for (const failure_case &row : cases)
	{
		SCOPED_TRACE(row.label);
		clear_log_for_next_row();
		tag subgroup_tag = row.subgroup_tag ? row.subgroup_tag : tag_file_get_subgroup_tag(short_tag);
		EXPECT_EQ(definitions_get(&record, subgroup_tag), NONE);
		EXPECT_EQ(count_in_log(definitions_error(row.kind, row.message)), 1);
		// A failed load must give back both the place it took in the cache and its entry on the
		// loading stack. Otherwise repeated failures would fill them.
		EXPECT_EQ(record.count, 0);
		EXPECT_EQ(record.stack_size, 0);
		error_consume();
	}
}

TEST_F(definitions_test, full_cache_refuses_next_definition)
{
	definition_globals &record = new_record(2);
	ASSERT_TRUE(definitions_register(&record));
	definitions_new_map(&record);
	const char *names[] = {"alpha", "beta", "gamma"};
	std::vector<tag> subgroup_tags;
	for (const char *name : names) subgroup_tags.push_back(write_definition(name, 2, 1));

	EXPECT_EQ(definitions_get(&record, subgroup_tags[0]), 0);
	EXPECT_EQ(definitions_get(&record, subgroup_tags[1]), 1);
	// The third load finds no place in a cache of two. The message names the definition that was
	// refused, and the loading stack must be empty again afterwards.
	EXPECT_EQ(definitions_get(&record, subgroup_tags[2]), NONE);
	EXPECT_EQ(count_in_log(definitions_error("Array Full", "there are no more free unit definitions for 'gamma'.")), 1);
	EXPECT_EQ(record.stack_size, 0);
}

// Definitions whose postprocesses load each other: a chain deeper than the
// loading stack loads whole (the stack holds a tag only while its record is
// read), and one that reaches itself again is postprocessed once.
TEST_F(definitions_test, nested_loads_follow_the_chain)
{
	struct
	{
		const char *label;
		std::vector<int> links; // chain entries as indices of the written definitions
		int written;
		int expected_count;
		int expected_postprocesses;
	} cases[] = {
		{"chain of twelve", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12, 12, 12},
		{"refers to itself", {0, 0}, 1, 1, 1},
		{"two refer to each other", {0, 1, 0}, 2, 2, 2},
	};
	// Keeps the long case meaningful: if the stack limit were raised to twelve or more, the chain
	// would fit and the row would prove nothing about depth.
	static_assert(MAXIMUM_DEFINITION_STACK_SIZE < 12, "the long chain must be deeper than the stack");
	int row_number = 0;
	for (const auto &row : cases)
	{
		SCOPED_TRACE(row.label);
		definitions_reset_registry();
		clear_log_for_next_row();
		postprocess_calls = 0;
		chain.clear();
		definition_globals &record = new_record();
		record.postprocess = chain_postprocess;
		ASSERT_TRUE(definitions_register(&record));
		definitions_new_map(&record);
		std::vector<tag> written;
		for (int index = 0; index < row.written; index++)
		{
			// The row number keeps tag names apart, such as "link 0 1" and "link 1 0", because
			// resetting the registry does not clear tags written to the store by earlier rows.
			std::string name = "link " + std::to_string(row_number) + " " + std::to_string(index);
			written.push_back(write_definition(name.c_str(), 2, index));
		}
		for (int link : row.links) chain.push_back(written[static_cast<size_t>(link)]);

		// One call loads the whole chain, each postprocess asking for the next link. A definition
		// has to be in the cache before its postprocess runs; otherwise the row that links 0 to
		// itself would load it again without end.
		EXPECT_EQ(definitions_get(&record, written[0]), 0);
		EXPECT_EQ(record.count, row.expected_count);
		EXPECT_EQ(postprocess_calls, row.expected_postprocesses);
		EXPECT_EQ(record.stack_size, 0);
		EXPECT_EQ(error_pending_kind(), _error_none);
		definitions_dispose_map(&record);
		chain.clear();
		row_number++;
	}
}

TEST_F(definitions_test, dispose_map_empties_cache)
{
	definition_globals &record = new_record();
	ASSERT_TRUE(definitions_register(&record));
	definitions_new_map(&record);
	tag subgroup_tag = write_definition("alpha", 2, 5);
	ASSERT_EQ(definitions_get(&record, subgroup_tag), 0);

	definitions_dispose_map(&record);
	EXPECT_EQ(record.count, NONE);
	definitions_new_map(&record);
	EXPECT_EQ(record.count, 0);
	// definitions_find only searches the cache, so NONE shows that the old entry is gone. The get
	// that follows loads the tag afresh, which brings the postprocess calls to 2.
	EXPECT_EQ(definitions_find(&record, subgroup_tag), NONE);
	EXPECT_EQ(definitions_get(&record, subgroup_tag), 0);
	EXPECT_EQ(postprocess_calls, 2);
}

TEST_F(definitions_test, remove_keeps_other_places)
{
	definition_globals &record = new_record();
	ASSERT_TRUE(definitions_register(&record));
	definitions_new_map(&record);
	tag first = write_definition("alpha", 2, 1);
	tag second = write_definition("beta", 2, 2);
	ASSERT_EQ(definitions_get(&record, first), 0);
	ASSERT_EQ(definitions_get(&record, second), 1);

	definitions_remove(&record, 0);
	// Removing index 0 leaves a hole, because callers keep definitions by index and "beta" has to
	// stay at 1. The empty place reads as NONE and its name as "<unknown>", without an
	// out-of-range line.
	EXPECT_EQ(record.count, 2);
	EXPECT_EQ(definitions_get_subgroup_tag(&record, 0), static_cast<tag>(NONE));
	EXPECT_EQ(definitions_get_tag(&record, 0), NONE);
	EXPECT_STREQ(definitions_get_name(&record, 0), "<unknown>");
	definitions_remove(&record, 1);
	// Removing the last place lowers count by one only, to 1, although index 0 is empty as well.
	// Index 1 is now outside the range, so the next query logs a line.
	EXPECT_EQ(record.count, 1);
	EXPECT_EQ(definitions_get_tag(&record, 1), NONE);
	EXPECT_EQ(count_in_log("definitions, line #?: vassert: unit definition index #1 not in [0,#1) - "
		"definition_index >= 0 && definition_index < definitions->count"), 1);
}

// Preferences ---------------------------------------------------------------

struct test_preferences
{
	int32_t volume;
	int16_t speed;
	int16_t flags;
};

const byte_swap_code test_preferences_codes[] = {_begin_bs_array, 1, _4byte, _2byte, _2byte, _end_bs_array};

// Leaves flags alone. The tests expect it to be 0, so preferences_load has to hand this callback a
// zeroed buffer.
void test_preferences_defaults(void *buffer)
{
	static_cast<test_preferences *>(buffer)->volume = 100;
	static_cast<test_preferences *>(buffer)->speed = 3;
}

// Checks only the upper bound: 255 passes and the 300 used below is refused.
bool test_preferences_validate(const void *buffer)
{
	return static_cast<const test_preferences *>(buffer)->volume <= 255;
}

// The size is a parameter so that a test can load a tag with a record of another size than it was
// saved with. The defaults still write only the first 8 bytes, so a size below that would overrun
// the buffer.
preferences_globals make_preferences(const char *name, int32_t size = sizeof(test_preferences))
{
	preferences_globals record = {};
	snprintf(record.name, sizeof(record.name), "%s", name);
	record.size = size;
	record.version = 1;
	record.defaults = test_preferences_defaults;
	record.validate = test_preferences_validate;
	record.byte_swapping_data = test_preferences_codes;
	record.code = PREFERENCES_GLOBALS_VERSION_CODE;
	return record;
}

using preferences_test = definitions_test;

TEST_F(preferences_test, defaults_when_tag_missing)
{
	preferences_globals record = make_preferences("sound");
	const test_preferences *loaded = static_cast<const test_preferences *>(preferences_load(&record));
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(loaded->volume, 100);
	EXPECT_EQ(loaded->speed, 3);
	EXPECT_EQ(loaded->flags, 0);
	preferences_dispose(&record);
	// Disposing clears the pointer as well as freeing the buffer, so the record does not keep a
	// stale address.
	EXPECT_EQ(record.buffer, nullptr);
}

struct preferences_case
{
	const char *name;
	int32_t saved_volume;
	int32_t loaded_size;
	int32_t loaded_version;
	int32_t expected_volume;
};

TEST_F(preferences_test, round_trip_and_rejected_tags)
{
	const preferences_case cases[] = {
		{"game", 42, sizeof(test_preferences), 1, 42},
		{"ui", 43, sizeof(test_preferences), 1, 43},             // a short name's tag is found by its name
		{"input", 44, sizeof(test_preferences) + 4, 1, 100},    // another size: defaults
		{"drevlund", 45, sizeof(test_preferences), 2, 100},     // another version: defaults
		{"sound", 300, sizeof(test_preferences), 1, 100},       // refused by validation: defaults
	};
	for (const preferences_case &row : cases)
	{
		SCOPED_TRACE(row.name);
		preferences_globals saved = make_preferences(row.name);
		// No tag of this name exists yet, so the load gives a buffer of defaults to edit. The
		// "sound" row then saves a volume of 300, which shows that saving does not validate; the
		// refusal comes on loading.
		test_preferences *buffer = static_cast<test_preferences *>(preferences_load(&saved));
		ASSERT_NE(buffer, nullptr);
		buffer->volume = row.saved_volume;
		buffer->flags = 0x0102;
		ASSERT_TRUE(preferences_save(&saved));
		// Saving swaps bytes for the file, and the caller's buffer must still be in memory order
		// afterwards.
		EXPECT_EQ(buffer->volume, row.saved_volume);
		// Dropping the first buffer makes the next load read the tag through a record of its own.
		preferences_dispose(&saved);

		preferences_globals loaded = make_preferences(row.name, row.loaded_size);
		loaded.version = row.loaded_version;
		const test_preferences *result = static_cast<const test_preferences *>(preferences_load(&loaded));
		ASSERT_NE(result, nullptr);
		EXPECT_EQ(result->volume, row.expected_volume);
		// flags is 0x0102, two different bytes, so a wrong swap would show. A rejected tag must
		// leave nothing behind: the defaults replace the whole record, and flags goes back to 0
		// together with the volume of 100.
		EXPECT_EQ(result->flags, row.expected_volume == row.saved_volume ? 0x0102 : 0);
		preferences_dispose(&loaded);
	}
	// Names shorter than four characters are padded with 0xFF bytes, so "ui" gives 'u', 'i', 0xFF,
	// 0xFF.
	EXPECT_EQ(preferences_subgroup_tag("ui"), TAG('u', 'i', '\xFF', '\xFF'));
	EXPECT_EQ(preferences_subgroup_tag("game"), TAG('g', 'a', 'm', 'e'));
	// Falling back to defaults is a normal outcome, so even the three rejected rows leave no error
	// pending.
	EXPECT_EQ(error_pending_kind(), _error_none);
}

TEST_F(preferences_test, bad_record_is_refused)
{
	preferences_globals record = make_preferences("game");
	record.code = 0;
	// A record without the right code gets no buffer at all, not even one with defaults, so
	// nothing has to be disposed here.
	EXPECT_EQ(preferences_load(&record), nullptr);
	EXPECT_EQ(count_in_log("preferences, line #?: vassert: game preferences missing valid version code - "
		"preferences->code==PREFERENCES_GLOBALS_VERSION_CODE"), 1);
}

} // namespace
