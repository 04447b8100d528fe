// cli_render_test.cpp: render on a data folder made by make-data: the
// picture written as a 24-bit bitmap of the asked size, and the errors for
// bad arguments, a missing map and an output that cannot be written.

#include "cli_test_support.h"

#include <set>

namespace {

// Renders a sample map to a bitmap through the command line and examines the file's raw bytes: its
// size, header fields and number of colours. SetUp builds a new data folder for each test, which
// both tests pass to render. The second test goes through a table of bad calls and compares exit
// code and message.
class cli_render_test : public ::testing::Test
{
protected:
	scratch_folder scratch;
	// Initialised from scratch, so it has to stay declared after it.
	std::string data = scratch.file("data");

	void SetUp() override
	{
		std::string error;
		ASSERT_TRUE(sample_fixture_make_data_folder(data, &error)) << error;
	}
};

// Each byte becomes unsigned before it is widened; where char is signed, 0xFF would otherwise fill
// the upper bits. The bytes A0 00 00 00 give 160. The caller must make sure that offset + 3 is
// inside the string.
uint32_t little_endian(const std::string &bytes, size_t offset)
{
	return uint32_t(uint8_t(bytes[offset])) | uint32_t(uint8_t(bytes[offset + 1])) << 8 | uint32_t(uint8_t(bytes[offset + 2])) << 16 |
		uint32_t(uint8_t(bytes[offset + 3])) << 24;
}

TEST_F(cli_render_test, writes_a_24_bit_bitmap_of_the_map_with_ground_and_sky)
{
	std::string output = scratch.file("view.bmp");
	cli_result result = run_cli({"render", data, "green hollow", "--at", "16384,12000", "--facing", "90", "--size", "160x120", "-o", output});
	ASSERT_EQ(result.exit_code, 0) << result.err;
	std::string bytes = read_whole_file(output);
	// 54 bytes of headers and 57600 of pixels. A bitmap row is padded to a multiple of 4 bytes,
	// but 160 * 3 = 480 already is one, so the size has no padding in it.
	ASSERT_EQ(bytes.size(), 54u + 160 * 3 * 120);
	EXPECT_EQ(bytes.substr(0, 2), "BM");
	EXPECT_EQ(little_endian(bytes, 18), 160u);
	EXPECT_EQ(little_endian(bytes, 22), 120u);
	// The bit depth is a 16-bit field and little_endian reads four bytes, so the neighbouring
	// field is masked off.
	EXPECT_EQ(little_endian(bytes, 28) & 0xFFFF, 24u);
	// Many colours: the textured ground, not one flat fill.
	std::set<uint32_t> colours;
	// Stepping by 3 through all rows works only because they have no padding; another width could
	// put the steps out of line with the pixels.
	for (size_t pixel = 54; pixel + 3 <= bytes.size(); pixel += 3)
	{
		colours.insert(uint32_t(uint8_t(bytes[pixel])) | uint32_t(uint8_t(bytes[pixel + 1])) << 8 | uint32_t(uint8_t(bytes[pixel + 2])) << 16);
	}
	EXPECT_GT(colours.size(), 100u);
}

TEST_F(cli_render_test, bad_arguments_missing_maps_and_unwritable_output_fail_clearly)
{
	struct failure_case
	{
		std::vector<std::string> arguments;
		int exit_code;
		const char *message;
	};
	std::string output = scratch.file("view.bmp");
	// Arguments that can't be used, an unknown map among them, give 2; an output that can't be
	// created gives 1. That last row has only valid arguments, so its failure has to come from the
	// missing folder.
	const failure_case cases[] = {
		{{"render", data, "green hollow"}, 2, "expected a data folder, a map and an output file"},
		{{"render", data, "-o", output}, 2, "expected a data folder, a map and an output file"},
		{{"render", data, "green hollow", "--size", "0x10", "-o", output}, 2, "is not a size"},
		{{"render", data, "green hollow", "--size", "100", "-o", output}, 2, "is not a size"},
		{{"render", data, "green hollow", "--at", "12", "-o", output}, 2, "is not a position"},
		{{"render", data, "green hollow", "--facing", "east", "-o", output}, 2, "is not a facing"},
		{{"render", data, "green hollow", "--pitch", "95", "-o", output}, 2, "is not a pitch"},
		{{"render", data, "green hollow", "--zoom", "2", "-o", output}, 2, "unknown option"},
		{{"render", data, "no such map", "-o", output}, 2, "there is no map named 'no such map'"},
		{{"render", data, "green hollow", "--size", "32x24", "-o", scratch.file("missing/folder/view.bmp")}, 1, "can't create"},
	};
	for (const failure_case &row : cases)
	{
		SCOPED_TRACE(row.message);
		cli_result result = run_cli(row.arguments);
		EXPECT_EQ(result.exit_code, row.exit_code) << result.err;
		EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
	}
}

} // namespace
