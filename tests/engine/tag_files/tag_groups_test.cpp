// Tests of the tag group table and its lookups.

#include "tag_files/tag_groups.h"
#include "cseries/windows_utilities.h"
#include "log_capture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

namespace {

// One row of expected values. The code array has five elements so that its four characters keep a
// terminating zero and can be compared as a string.
struct expected_group
{
	const char *name;
	const char code[5];
	uint32_t flags;
	int16_t version, install_level;
};

// Row order matters, because the walk test compares this list with the table position by position.
// A row beyond NUMBER_OF_TAG_GROUPS will not compile, and a missing one leaves a zeroed entry
// whose null name fails the comparisons.
const expected_group expected_groups[NUMBER_OF_TAG_GROUPS] = {
	{"ambient sounds", "amso", 0, 1, 0},
	{"artifacts", "arti", 1, 1, 0},
	{"collection references", "core", 0, 1, 0},
	{"collections", ".256", 1, 4, 2},
	{"detail maps", "dmap", 0, 1, 0},
	{"detail textures", "dtex", 0, 1, 2},
	{"dialog string lists", "ditl", 0, 1, 3},
	{"dialogs", "bina", 0, 1, 0},
	{"fonts", "font", 0, 1, 3},
	{"geometries", "geom", 1, 1, 1},
	{"interface", "inte", 0, 1, 0},
	{"lightning", "ligh", 1, 1, 0},
	{"local physics", "phys", 0, 1, 0},
	{"local projectile groups", "lpgr", 0, 1, 0},
	{"media types", "medi", 1, 1, 0},
	{"mesh effect", "meef", 1, 1, 0},
	{"mesh lighting", "meli", 0, 1, 0},
	{"meshes", "mesh", 1, 11, 0},
	{"models", "mode", 1, 4, 0},
	{"model animations", "anim", 1, 1, 0},
	{"monsters", "mons", 1, 1, 0},
	{"objects", "obje", 1, 1, 0},
	{"observer constants", "obpc", 0, 1, 0},
	{"particle systems", "part", 1, 1, 0},
	{"preferences", "pref", 2, 1, 0},
	{"projectile groups", "prgr", 1, 1, 0},
	{"projectiles", "proj", 1, 1, 0},
	{"recordings", "reco", 6, 3, 0},
	{"saved games", "save", 6, 3, 0},
	{"scenery", "scen", 1, 2, 0},
	{"sound lists", "soli", 0, 1, 0},
	{"sounds", "soun", 0, 1, 0},
	{"string lists", "stli", 0, 1, 3},
	{"text", "text", 0, 1, 0},
	{"templates", "temp", 0, 1, 0},
	{"units", "unit", 1, 1, 0},
	{"wind", "wind", 1, 1, 0},
	{"connectors", "conn", 1, 1, 0},
	{"preloaded data", "prel", 0, 1, 0},
	{"formations", "form", 0, 1, 0},
};

tag code_of(const char code[5])
{
	return FOUR_CHARACTER_CODE(code[0], code[1], code[2], code[3]);
}

std::string characters_of(tag code)
{
	// Reads the highest byte first, so 0x6D657368 gives "mesh". The result always has four
	// characters: tag 0 yields four zero characters, not an empty string.
	std::string text;
	for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>((code >> shift) & 0xFF);
	return text;
}

class tag_groups_test : public log_capture_test
{
protected:
	std::string log_after_banner()
	{
		// Each line gets its newline back, which lets a search pattern ending in a newline match
		// only at the end of a line.
		std::string text;
		for (const std::string &line : log_lines()) text += line + "\n";
		return text;
	}
};

TEST_F(tag_groups_test, walk_visits_the_table_in_order_then_none)
{
	// Null starts the walk, and each result is then passed back in to get the following record.
	const tag_group *group = nullptr;
	for (const expected_group &expected : expected_groups)
	{
		SCOPED_TRACE(expected.name);
		group = tag_group_next(group);
		// Must stop the test here: a null group would be dereferenced below.
		ASSERT_NE(group, nullptr);
		EXPECT_STREQ(group->name, expected.name);
		EXPECT_EQ(group->group_tag, code_of(expected.code));
		EXPECT_EQ(group->flags, expected.flags);
		EXPECT_EQ(group->version, expected.version);
		EXPECT_EQ(group->install_level, expected.install_level);
	}
	// The group is now the last record. Running off the end is a normal result, so nothing may be
	// logged.
	EXPECT_EQ(tag_group_next(group), nullptr);
	EXPECT_EQ(log_after_banner(), "");
}

TEST_F(tag_groups_test, every_group_is_found_by_its_tag)
{
	// A set drops duplicates, so its final size shows that no two groups share a tag.
	std::set<tag> tags;
	for (const expected_group &expected : expected_groups)
	{
		SCOPED_TRACE(expected.name);
		const tag_group *group = tag_group_get(code_of(expected.code));
		ASSERT_NE(group, nullptr);
		EXPECT_STREQ(group->name, expected.name);
		EXPECT_STREQ(tag_group_get_name(code_of(expected.code)), expected.name);
		EXPECT_EQ(characters_of(group->group_tag), expected.code);
		EXPECT_LE(strlen(group->name), static_cast<size_t>(MAXIMUM_TAG_GROUP_NAME_LENGTH));
		// The cast keeps a negative char from reaching isupper, where it would be undefined
		// behaviour.
		for (const char *c = group->name; *c; c++) EXPECT_FALSE(isupper(static_cast<unsigned char>(*c)));
		tags.insert(group->group_tag);
	}
	EXPECT_EQ(tags.size(), static_cast<size_t>(NUMBER_OF_TAG_GROUPS));
}

TEST_F(tag_groups_test, unknown_tags_find_nothing)
{
	const tag unknown[] = {
		FOUR_CHARACTER_CODE('l', 'o', 'p', 'r'),
		FOUR_CHARACTER_CODE('M', 'E', 'S', 'H'), // tags are exact, not case-blind
		FOUR_CHARACTER_CODE('2', '5', '6', '.'),
		static_cast<tag>(NONE),
		0,
	};
	for (tag code : unknown)
	{
		SCOPED_TRACE(characters_of(code));
		EXPECT_EQ(tag_group_get(code), nullptr);
		// The name lookup gives a printable placeholder for an unknown tag, where tag_group_get
		// gives null.
		EXPECT_STREQ(tag_group_get_name(code), "<invalid group>");
	}
	EXPECT_EQ(log_after_banner(), "");
}

TEST_F(tag_groups_test, collections_print_as_their_four_characters)
{
	const tag_group *group = tag_group_get(FOUR_CHARACTER_CODE('.', '2', '5', '6'));
	ASSERT_NE(group, nullptr);
	EXPECT_EQ(characters_of(group->group_tag), ".256");
	EXPECT_STREQ(group->name, "collections");
}

TEST_F(tag_groups_test, next_of_a_record_outside_the_table_is_a_check)
{
	const tag_group *first = tag_group_next(nullptr);
	// Equal contents at another address: a record is recognised by where it lies, not by what it
	// holds.
	tag_group copy = *first;
	// Four bytes into the first record, an address within the table but not at the start of a
	// record. Plain division of the byte offset would round it down to index 0.
	const tag_group *inside_a_record = reinterpret_cast<const tag_group *>(reinterpret_cast<const char *>(first) + 4);
	// The failed check is logged and the call still returns null, so both bad pointers can be
	// tried in one run.
	EXPECT_EQ(tag_group_next(&copy), nullptr);
	EXPECT_EQ(tag_group_next(inside_a_record), nullptr);
	std::string log = log_after_banner();
	EXPECT_NE(log.find("tag_files/tag_groups, line #"), std::string::npos) << log;
	size_t count = 0;
	// Stepping one character past each match keeps find from returning the same one forever. The
	// expected count is one assert for each bad pointer.
	for (size_t at = 0; (at = log.find(": assert: index>=0 && index<NUMBER_OF_TAG_GROUPS\n", at)) != std::string::npos; at++) count++;
	EXPECT_EQ(count, 2u) << log;
}

} // namespace
