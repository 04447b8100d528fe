// string_lists_test.cpp: the text reader of string lists and strings, and
// their caches filled from local tags.
#include "string_lists.h"

#include "world/world_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

TEST(string_list_parse, lines_and_their_limits)
{
	struct row
	{
		const char *name;
		std::string data;
		bool valid;
		std::vector<std::string> lines;
		const char *problem;
	};
	// The limit counts the characters of a line without its ending, so this string followed by CR
	// LF is accepted, while one more x is refused even with no line ending at all.
	const std::string longest(MAXIMUM_STRING_LENGTH, 'x');
	std::string most_lines;
	for (int line = 0; line < MAXIMUM_STRINGS_PER_LIST; line++) most_lines += "a\n";
	// The NUL row passes its length of 7, since a string built from the bare literal would end at
	// the NUL and parse as two valid lines. The last row breaks the line limit as well as the size
	// limit, so its message shows that the size is checked first.
	const row rows[] = {
		{"empty", "", true, {}, ""},
		{"CR LF lines", "one\r\ntwo\r\n", true, {"one", "two"}, ""},
		{"LF lines, last unended", "one\ntwo", true, {"one", "two"}, ""},
		{"empty lines", "\r\n\nx", true, {"", "", "x"}, ""},
		{"a lone CR stays", "a\rb\n", true, {"a\rb"}, ""},
		{"longest line", longest + "\r\n", true, {longest}, ""},
		{"line one too long", longest + "x", false, {}, "line 1 is longer than 255 characters"},
		{"NUL in a line", std::string("ok\nb\0d\n", 7), false, {}, "line 2 holds a NUL"},
		{"most lines", most_lines, true, std::vector<std::string>(MAXIMUM_STRINGS_PER_LIST, "a"), ""},
		{"one line too many", most_lines + "a", false, {}, "it has more than 1024 lines"},
		{"too long", std::string(MAXIMUM_STRING_LIST_DATA_SIZE + 1, '\n'), false, {}, "it is longer than 65536 bytes"},
	};
	for (const row &case_row : rows)
	{
		SCOPED_TRACE(case_row.name);
		std::vector<std::string> lines;
		std::string problem;
		bool valid = string_list_parse(case_row.data.data(), static_cast<int32_t>(case_row.data.size()), &lines, &problem);
		EXPECT_EQ(valid, case_row.valid);
		if (valid) EXPECT_EQ(lines, case_row.lines);
		else EXPECT_EQ(problem, case_row.problem);
	}
}

TEST(string_list_parse, the_stored_form_round_trips)
{
	const std::vector<std::string> lines = {"Great Gorge", "", "ÄÖ bytes above 127", "last"};
	std::string text = string_list_format(lines);
	// Each line gets a CR LF, the last one too, and an empty line becomes a bare CR LF.
	EXPECT_EQ(text, "Great Gorge\r\n\r\nÄÖ bytes above 127\r\nlast\r\n");
	std::vector<std::string> read;
	std::string problem;
	ASSERT_TRUE(string_list_parse(text.data(), static_cast<int32_t>(text.size()), &read, &problem));
	EXPECT_EQ(read, lines);
}

class string_lists_test : public engine_test
{
};

TEST_F(string_lists_test, lists_and_strings_load_through_their_caches)
{
	start_engine({
		definition_tag(STRING_LIST_DEFINITION_GROUP_TAG, "map names", string_list_format({"Great Gorge", "the gorge"})),
		definition_tag(STRING_LIST_DEFINITION_GROUP_TAG, "damaged", std::string("a\0b", 3)),
		definition_tag(STRING_DEFINITION_GROUP_TAG, "greeting", "hello"),
	});
	strings_new_map();

	int16_t list = string_list_get(make_subgroup_tag("map names"));
	ASSERT_NE(list, NONE);
	// A second lookup must give the same index.
	EXPECT_EQ(string_list_get(make_subgroup_tag("map names")), list);
	EXPECT_EQ(string_list_count(list), 2);
	EXPECT_STREQ(string_list_get_string(list, 0), "Great Gorge");
	EXPECT_STREQ(string_list_get_string(list, 1), "the gorge");
	EXPECT_EQ(string_list_get_string(list, 2), nullptr);
	EXPECT_EQ(string_list_get_string(list, -1), nullptr);
	// Index 7 was not handed out by string_list_get; it must give null just as a string index out
	// of range does.
	EXPECT_EQ(string_list_get_string(7, 0), nullptr);

	int16_t string = string_get(make_subgroup_tag("greeting"));
	ASSERT_NE(string, NONE);
	EXPECT_STREQ(string_get_text(string), "hello");

	// A tag that exists but cannot be parsed gives NONE like a missing one; the logged message
	// tells the two apart.
	EXPECT_EQ(string_list_get(make_subgroup_tag("damaged")), NONE);
	EXPECT_EQ(count_containing("string list 'damaged' is damaged: line 1 holds a NUL."), 1);
	error_consume();
	EXPECT_EQ(string_list_get(FOUR_CHARACTER_CODE('g', 'o', 'n', 'e')), NONE);
	EXPECT_EQ(count_containing("couldn't read header for string list definition 'gone'."), 1);
	error_consume();

	strings_dispose_map();
	// Disposing the map invalidates indices handed out earlier: the old one now gives null, and a
	// fresh lookup fails until strings_new_map runs again.
	EXPECT_EQ(string_list_get_string(list, 0), nullptr);
	EXPECT_EQ(string_list_get(make_subgroup_tag("map names")), NONE);
	EXPECT_EQ(count_containing("string list definitions are empty"), 1);
}

} // namespace
