// cli_map_edit_test.cpp: map edit on a data folder holding the small sample
// map: the operations in their order, the saved map read back, and the
// values refused before anything is written.
#include "cli_test_support.h"

#include "sample_maps.h"
#include "sample_tags.h"
#include "tag_files/tag_groups.h"

#include <string>
#include <vector>

namespace
{

// Edits the sample map through the command line, then checks the result twice: by what map info
// prints and by reading cells straight out of the saved file. The saved map is a local tag at this
// path below the data folder; its presence also tells whether a command saved anything. The first
// test expects a save, the second runs refused commands and expects the file to be absent after
// each.
const char *const local_map = "/local/meshes/green hollow";
const size_t local_tag_header_size = 64;

class cli_map_edit_test : public small_sample_folder_test
{
protected:
	// Compares whole lines, so a longer line that merely contains the text, such as a number with
	// more digits, doesn't count.
	static bool has_line(const std::string &text, const std::string &line)
	{
		for (const std::string &one : split_lines(text))
		{
			if (one == line) return true;
		}
		return false;
	}

	// Height and terrain byte of a cell of the saved local map.
	struct saved_cell
	{
		int16_t height;
		uint16_t terrain;
	};
	// Cells are 12 bytes each, row by row, after the tag header and the 1024-byte map header. With
	// a width of 96, cell 16,30 is number 30 * 96 + 16 = 2896 and starts at 64 + 1024 + 34752 =
	// 35840. The width must be that of the saved map, not the one before a resize.
	saved_cell cell_of(const std::string &bytes, int32_t width, int32_t i, int32_t j)
	{
		size_t offset = local_tag_header_size + 1024 + static_cast<size_t>(12) * (static_cast<size_t>(j) * width + i);
		// The height is the cell's first 16-bit word; the terrain byte is the low half of the word
		// at offset 4.
		return {big_endian_16(bytes, offset), static_cast<uint16_t>(big_endian_16(bytes, offset + 4) & 0xFF)};
	}
};

TEST_F(cli_map_edit_test, every_operation_in_its_order_and_the_map_read_back)
{
	// The options are given in exactly the reverse of the order expected below, which shows that
	// the operations have a fixed order of their own.
	cli_result edited = run_cli({"map", "edit", data_folder, "green hollow", "--rebuild-lod", "--resize", "96,64", "--shift", "16,0",
		"--media-height", "1.5", "--impassable-border", "--edge-height", "2"});
	ASSERT_EQ(edited.exit_code, 0) << edited.err;
	const std::vector<std::string> expected = {
		"'green hollow': edge height set to 2 (1024 world units)",
		"'green hollow': border made impassable",
		"'green hollow': every media height set to 1.5 (768 world units)",
		"'green hollow': grid, markers and map actions shifted by 16, 0 cells",
		"'green hollow': resized from 64 x 64 to 96 x 64 points, 0 markers outside removed",
		"'green hollow': LOD grid rebuilt (1536 words)",
	};
	std::vector<std::string> lines = split_lines(edited.out);
	// This must stop the test when lines are missing, as the checks below index up to
	// lines[expected.size()].
	ASSERT_GE(lines.size(), expected.size() + 1) << edited.out;
	for (size_t index = 0; index < expected.size(); index++) EXPECT_EQ(lines[index], expected[index]);
	// Searching backwards from position 0 can match only at the start, so this is a prefix test
	// that leaves the byte count open.
	EXPECT_EQ(lines[expected.size()].rfind("'green hollow': saved as a local tag of ", 0), 0u);

	cli_result info = run_cli({"map", "info", data_folder, "green hollow"});
	ASSERT_EQ(info.exit_code, 0) << info.err;
	EXPECT_TRUE(has_line(info.out, "size: 3 x 2 submeshes, 96 x 64 points")) << info.out;
	EXPECT_TRUE(has_line(info.out, "media heights: 768 to 768")) << info.out;
	EXPECT_TRUE(has_line(info.out, "media coverage region: 0 words; LOD data: 1536 words")) << info.out;

	// The edge (1024) and the border (0xFF) were set before the shift moved
	// them 16 cells on (losing the last 16 columns); the resize added 32 zero
	// columns after that.
	std::string bytes = read_whole_file(data_folder + local_map);
	// Old column 0 is now column 16, so 16,30 comes from the old left edge and 63,63 from the old
	// 47,63 on the last row. Columns 0 to 15 were vacated by the shift and 64 to 95 added by the
	// resize, so both are zero.
	const struct
	{
		int32_t i, j;
		int16_t height;
		uint16_t terrain;
	} cells[] = {
		{16, 0, 1024, 0xFF}, {16, 30, 1024, 0xFF}, {17, 0, 1024, 0xFF}, {30, 0, 1024, 0xFF}, {63, 63, 1024, 0xFF},
		{0, 0, 0, 0}, {15, 40, 0, 0}, {64, 30, 0, 0}, {79, 30, 0, 0}, {95, 63, 0, 0},
	};
	for (const auto &cell : cells)
	{
		SCOPED_TRACE(std::to_string(cell.i) + "," + std::to_string(cell.j));
		saved_cell saved = cell_of(bytes, 96, cell.i, cell.j);
		EXPECT_EQ(saved.height, cell.height);
		EXPECT_EQ(saved.terrain, cell.terrain);
	}

	// The edited map loads and saves again as it is.
	cli_result resaved = run_cli({"map", "resave", data_folder, "green hollow"});
	ASSERT_EQ(resaved.exit_code, 0) << resaved.err;
	cli_result again = run_cli({"map", "info", data_folder, "green hollow"});
	EXPECT_EQ(again.out, info.out);
}

TEST_F(cli_map_edit_test, bad_values_are_refused_and_nothing_is_saved)
{
	// Code 2 marks a value that can't be accepted as typed, code 1 one that reads well but doesn't
	// fit the map: 32736 points are 1023 submeshes, and 1023 * 1023 is far above 8192. An empty
	// message is found in any text, so those rows check the exit code alone.
	const struct
	{
		std::vector<std::string> options;
		int exit_code;
		const char *message;
	} rows[] = {
		{{}, 2, "map edit: expected at least one of --edge-height"},
		{{"--edge-height", "high"}, 2, "--edge-height wants a height in mesh units from -64 to 63.998, not 'high'"},
		{{"--edge-height", "64"}, 2, "--edge-height wants a height"},
		{{"--edge-height", "1e999"}, 2, "--edge-height wants a height"},
		{{"--media-height", "-64.01"}, 2, "--media-height wants a height"},
		{{"--media-height", ""}, 2, "--media-height wants a height"},
		{{"--shift", "3"}, 2, "--shift wants DI,DJ in cells, not '3'"},
		{{"--shift", "a,b"}, 2, "--shift wants DI,DJ"},
		{{"--resize", "100,64"}, 2, "--resize wants W,H in mesh points, multiples of 32 from 32 to 32736, not '100,64'"},
		{{"--resize", "0,64"}, 2, "--resize wants W,H"},
		{{"--resize", "64"}, 2, "--resize wants W,H"},
		{{"--edge-height"}, 2, ""},
		{{"--no-such-option"}, 2, ""},
		{{"--shift", "64,0"}, 1, "a shift must stay within the #64 x #64 map"},
		{{"--edge-height", "1", "--resize", "32736,32736"}, 1, "more than #8192 submeshes"},
	};
	for (const auto &row : rows)
	{
		std::vector<std::string> arguments = {"map", "edit", data_folder, "green hollow"};
		arguments.insert(arguments.end(), row.options.begin(), row.options.end());
		SCOPED_TRACE(row.options.empty() ? "no options" : row.options[0] + (row.options.size() > 1 ? " " + row.options[1] : ""));
		cli_result result = run_cli(arguments);
		EXPECT_EQ(result.exit_code, row.exit_code) << result.err;
		EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
		if (row.exit_code == 1) EXPECT_NE(result.err.find("map: can't edit the map 'green hollow'; nothing was saved"), std::string::npos);
		// The rows share one data folder, so a single save would also make every later row fail
		// here.
		EXPECT_FALSE(std::filesystem::exists(data_folder + local_map));
	}

	cli_result info = run_cli({"map", "info", data_folder, "green hollow", "--rebuild-lod"});
	EXPECT_EQ(info.exit_code, 2);
	EXPECT_NE(info.err.find("map info: takes no options"), std::string::npos) << info.err;
}

} // namespace
