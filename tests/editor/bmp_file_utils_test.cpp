// Tests of the 8-bit bitmap reader and writer.

#include "bmp_file_utils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// The file variants other programs write.
struct variant
{
	// Also decides where the palette begins, since that follows directly after the info header.
	int32_t header_size = BMP_INFO_HEADER_SIZE;
	int32_t palette_count = 256; // stored as colors used (0 for 256 unless forced)
	bool store_colors_used = false;
	// Stored as a negative height, with the rows in picture order.
	bool top_down = false;
	bool rle8 = false;
	// Matters only for uncompressed pixels whose width isn't a multiple of four.
	bool pad_last_row = true;
};

// Stores the low 16 bits with the lowest byte first, so 0x0436 becomes 0x36, 0x04. It overwrites
// in place, so the bytes must already exist.
void put16(std::vector<uint8_t> &bytes, size_t at, uint32_t value)
{
	bytes[at] = static_cast<uint8_t>(value);
	bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void put32(std::vector<uint8_t> &bytes, size_t at, uint32_t value)
{
	put16(bytes, at, value & 0xFFFF);
	put16(bytes, at + 2, value >> 16);
}

// A picture whose pixel (u, v) is (u * 7 + v * 13) mod palette_count, rows
// counted from the top.
uint8_t pattern(int32_t u, int32_t v, int32_t palette_count)
{
	// The two factors differ so that swapped axes show: with 256 colours, (1, 0) is 7 and (0, 1)
	// is 13. Flipped rows show as well.
	return static_cast<uint8_t>((u * 7 + v * 13) % palette_count);
}

// Encodes one row, ending with its end-of-line mark. The test pattern never repeats between
// neighbours, so a row of 300 becomes literal runs of 255 and 45, and a row of 256 becomes a
// literal run of 255 and a run of one pixel.
std::vector<uint8_t> rle8_row(const uint8_t *row, int32_t width)
{
	// Runs of equal pixels where they repeat, literal runs elsewhere.
	std::vector<uint8_t> out;
	int32_t x = 0;
	while (x < width)
	{
		int32_t run = 1;
		while (x + run < width && run < 255 && row[x + run] == row[x]) run++;
		// In RLE8 a zero byte followed by 0, 1 or 2 is a mark rather than a literal count, so
		// literal runs need at least three pixels. Shorter remainders are written as runs, even of
		// length one.
		if (run >= 2 || width - x < 3)
		{
			out.push_back(static_cast<uint8_t>(run));
			out.push_back(row[x]);
			x += run;
			continue;
		}
		int32_t literal = std::min(width - x, 255);
		out.push_back(0);
		out.push_back(static_cast<uint8_t>(literal));
		out.insert(out.end(), row + x, row + x + literal);
		// A literal run takes up an even number of bytes, so 255 pixels are followed by one byte
		// of padding.
		if (literal & 1) out.push_back(0);
		x += literal;
	}
	// Zero, zero ends the row.
	out.push_back(0);
	out.push_back(0);
	return out;
}

std::vector<uint8_t> build(int32_t width, int32_t height, const variant &v)
{
	// Rows are padded to a multiple of four bytes: a width of 13 takes 16.
	int32_t row_bytes = (width + 3) & ~3;
	std::vector<uint8_t> pixels;
	for (int32_t stored = 0; stored < height; stored++)
	{
		// Bottom-up files store the last row first: with a height of 5, stored row 0 is picture
		// row 4.
		int32_t row = v.top_down ? stored : height - 1 - stored;
		std::vector<uint8_t> line(static_cast<size_t>(row_bytes), 0);
		for (int32_t u = 0; u < width; u++) line[static_cast<size_t>(u)] = pattern(u, row, v.palette_count);
		if (v.rle8)
		{
			// Encodes width pixels only; the padding of uncompressed rows has no place in the
			// stream.
			std::vector<uint8_t> encoded = rle8_row(line.data(), width);
			pixels.insert(pixels.end(), encoded.begin(), encoded.end());
		}
		else
		{
			if (stored == height - 1 && !v.pad_last_row) line.resize(static_cast<size_t>(width));
			pixels.insert(pixels.end(), line.begin(), line.end());
		}
	}
	if (v.rle8)
	{
		// Zero, one is the end-of-picture mark, written once after all the rows.
		pixels.push_back(0);
		pixels.push_back(1);
	}
	// With a 40-byte info header and 256 colours this is 14 + 40 + 1024 = 1078.
	size_t offset = BMP_FILE_HEADER_SIZE + v.header_size + static_cast<size_t>(v.palette_count) * 4;
	std::vector<uint8_t> file(offset, 0);
	file[0] = 'B';
	file[1] = 'M';
	put32(file, 10, static_cast<uint32_t>(offset));
	put32(file, 14, static_cast<uint32_t>(v.header_size));
	put32(file, 18, static_cast<uint32_t>(width));
	put32(file, 22, static_cast<uint32_t>(v.top_down ? -height : height));
	put16(file, 26, 1);
	put16(file, 28, 8);
	put32(file, 30, v.rle8 ? BMP_COMPRESSION_RLE8 : 0);
	// In an 8-bit file a count of 0 stands for all 256 colours, so a full palette can be written
	// in two ways.
	put32(file, 46, v.palette_count == 256 && !v.store_colors_used ? 0 : static_cast<uint32_t>(v.palette_count));
	for (int32_t index = 0; index < v.palette_count; index++)
	{
		size_t at = BMP_FILE_HEADER_SIZE + v.header_size + static_cast<size_t>(index) * 4;
		file[at] = static_cast<uint8_t>(index);             // blue
		file[at + 1] = static_cast<uint8_t>(255 - index);   // green
		// Wraps at index 86, where 258 is stored as 2; expect_pattern makes the same cast.
		file[at + 2] = static_cast<uint8_t>(index * 3);     // red
	}
	file.insert(file.end(), pixels.begin(), pixels.end());
	// The total size goes in last, once the pixels have been added.
	put32(file, 2, static_cast<uint32_t>(file.size()));
	return file;
}

void expect_pattern(const bmp_picture &picture, int32_t width, int32_t height, int32_t palette_count)
{
	ASSERT_EQ(picture.width, width);
	ASSERT_EQ(picture.height, height);
	ASSERT_EQ(picture.palette_count, palette_count);
	// Goes through all 256 entries whatever the count, because those past the file's palette must
	// come back as zero.
	for (int32_t index = 0; index < 256; index++)
	{
		SCOPED_TRACE(index);
		const bmp_color &color = picture.palette[index];
		if (index < palette_count)
		{
			EXPECT_EQ(color.blue, index);
			EXPECT_EQ(color.green, 255 - index);
			EXPECT_EQ(color.red, static_cast<uint8_t>(index * 3));
		}
		else
		{
			EXPECT_EQ(color.blue | color.green | color.red | color.reserved, 0);
		}
	}
	for (int32_t v = 0; v < height; v++)
	{
		// bmp_row counts from the top, so the same expectation serves for files stored in either
		// direction.
		const uint8_t *row = bmp_row(&picture, v);
		for (int32_t u = 0; u < width; u++) ASSERT_EQ(row[u], pattern(u, v, palette_count)) << "pixel " << u << "," << v;
	}
}

struct variant_case
{
	const char *name;
	int32_t width, height;
	variant v;
};

class BmpVariantTest : public testing::TestWithParam<variant_case>
{
};

TEST_P(BmpVariantTest, ReadsThePixelsAndPalette)
{
	const variant_case &c = GetParam();
	std::vector<uint8_t> file = build(c.width, c.height, c.v);
	bmp_picture picture;
	std::string error;
	ASSERT_TRUE(bmp_read(file.data(), file.size(), "p.bmp", &picture, &error)) << error;
	EXPECT_EQ(picture.top_down, c.v.top_down);
	expect_pattern(picture, c.width, c.height, c.v.palette_count);
}

// Sets the fields by name, so that the table below can give each case in one call.
variant with(int32_t header_size, int32_t palette_count, bool top_down, bool rle8, bool pad_last_row = true, bool store_colors_used = false)
{
	variant v;
	v.header_size = header_size;
	v.palette_count = palette_count;
	v.top_down = top_down;
	v.rle8 = rle8;
	v.pad_last_row = pad_last_row;
	v.store_colors_used = store_colors_used;
	return v;
}

// The case names become test names, so they must be unique and made of letters, digits and
// underscores. Width 13 is there because its rows need padding.
INSTANTIATE_TEST_SUITE_P(Variants, BmpVariantTest,
	testing::Values(variant_case{"plain", 256, 256, with(40, 256, false, false)},
		variant_case{"v4_header", 256, 256, with(108, 256, false, false)},
		variant_case{"v5_header", 256, 256, with(124, 256, false, false)},
		variant_case{"sixteen_colors", 256, 256, with(124, 16, false, false)},
		variant_case{"colors_used_256", 256, 256, with(40, 256, false, false, true, true)},
		variant_case{"top_down", 256, 256, with(40, 256, true, false)},
		variant_case{"rle8", 256, 256, with(40, 256, false, true)},
		variant_case{"rle8_v5_few_colors", 300, 17, with(124, 5, false, true)},
		variant_case{"odd_width_padded_rows", 13, 5, with(40, 256, false, false)},
		variant_case{"last_row_unpadded", 13, 5, with(40, 256, false, false, false)}),
	[](const testing::TestParamInfo<variant_case> &info) { return std::string(info.param.name); });

TEST(BmpWriter, WritesTheOneVariantAndReadsItBack)
{
	bmp_color palette[256];
	bmp_grey_ramp(palette);
	std::vector<uint8_t> file;
	ASSERT_TRUE(bmp_begin(&file, 512, 256, palette));
	// Headers and palette take 54 + 1024 = 1078 bytes. A width of 512 is already a multiple of
	// four, so no padding is added.
	ASSERT_EQ(file.size(), 1078u + 512 * 256);
	for (int32_t v = 0; v < 256; v++)
	{
		// The row is given from the top of the picture although the file is stored bottom-up. The
		// pointer leads into file, so it holds only until the vector is resized.
		uint8_t *row = bmp_begin_row(&file, 512, 256, v);
		for (int32_t u = 0; u < 512; u++) row[u] = static_cast<uint8_t>(u ^ v);
	}
	// The header fields as the format names them.
	const uint8_t expected_header[] = {'B', 'M', 0x36, 0x04, 0x02, 0x00, 0, 0, 0, 0, 0x36, 0x04, 0, 0, 40, 0, 0, 0, 0x00, 0x02, 0, 0, 0x00, 0x01, 0, 0,
		1, 0, 8, 0, 0, 0, 0, 0};
	// The size field reads 0x00020436, which is 1078 + 131072 and so matches the length checked
	// above.
	EXPECT_EQ(0, memcmp(file.data(), expected_header, sizeof(expected_header)));
	for (size_t at = 34; at < 54; at++) EXPECT_EQ(file[at], 0) << at;
	// Compares raw memory, so bmp_color must lie in memory just as the file stores it: blue,
	// green, red, reserved.
	EXPECT_EQ(0, memcmp(file.data() + 54, palette, 1024));
	// Bottom-up: the first stored row is the picture's last.
	EXPECT_EQ(file[1078 + 1], static_cast<uint8_t>(1 ^ 255));

	bmp_picture picture;
	std::string error;
	ASSERT_TRUE(bmp_read(file.data(), file.size(), "w.bmp", &picture, &error)) << error;
	for (int32_t v = 0; v < 256; v++)
	for (int32_t u = 0; u < 512; u++) ASSERT_EQ(bmp_row(&picture, v)[u], static_cast<uint8_t>(u ^ v));
	EXPECT_EQ(0, memcmp(picture.palette, palette, sizeof(picture.palette)));
}

TEST(BmpWriter, RefusesSizesItCannotWrite)
{
	bmp_color palette[256] = {};
	std::vector<uint8_t> file;
	// Covers a zero side in each direction, a negative width, a width that isn't a multiple of
	// four, and a side above the limit.
	for (auto size : {std::pair{0, 256}, std::pair{256, 0}, std::pair{-256, 256}, std::pair{258, 256}, std::pair{BMP_MAXIMUM_SIDE + 4, 1}})
	{
		SCOPED_TRACE(size.first);
		EXPECT_FALSE(bmp_begin(&file, size.first, size.second, palette));
	}
}

// Corruption rows: a valid file with one field patched, and the message.
struct corruption
{
	const char *name;
	// A plain function pointer, so the lambdas in the table can't capture anything.
	void (*patch)(std::vector<uint8_t> &file);
	const char *message_part;
};

// Each row starts from the same plain 256x256 file. In the overflow row, 65536 * 65536 is 2^32,
// which would wrap to 0 in 32 bits and make the pixel data look long enough. The cut to 600 bytes
// falls between byte 54 and byte 1078, inside the palette.
const corruption corruptions[] = {
	{"signature", [](std::vector<uint8_t> &f) { f[0] = 'X'; }, "p.bmp is not a valid bitmap file!"},
	{"empty_file", [](std::vector<uint8_t> &f) { f.clear(); }, "p.bmp is not a valid bitmap file!"},
	{"ends_in_file_header", [](std::vector<uint8_t> &f) { f.resize(10); }, "p.bmp is not a valid bitmap file!"},
	{"ends_in_info_header", [](std::vector<uint8_t> &f) { f.resize(30); }, "ends inside its headers"},
	{"depth_24", [](std::vector<uint8_t> &f) { put16(f, 28, 24); }, BMP_ONLY_8_BIT_MESSAGE},
	{"depth_4", [](std::vector<uint8_t> &f) { put16(f, 28, 4); }, BMP_ONLY_8_BIT_MESSAGE},
	{"planes_2", [](std::vector<uint8_t> &f) { put16(f, 26, 2); }, BMP_ONLY_8_BIT_MESSAGE},
	{"rle4", [](std::vector<uint8_t> &f) { put32(f, 30, 2); }, BMP_ONLY_8_BIT_MESSAGE},
	{"bitfields", [](std::vector<uint8_t> &f) { put32(f, 30, 3); }, BMP_ONLY_8_BIT_MESSAGE},
	{"core_header", [](std::vector<uint8_t> &f) { put32(f, 14, 12); }, BMP_ONLY_8_BIT_MESSAGE},
	{"header_size_64", [](std::vector<uint8_t> &f) { put32(f, 14, 64); }, "info header of 64 bytes"},
	{"width_zero", [](std::vector<uint8_t> &f) { put32(f, 18, 0); }, "dimensions 0x256"},
	{"width_negative", [](std::vector<uint8_t> &f) { put32(f, 18, 0xFFFFFF00u); }, "dimensions -256x256"},
	{"height_zero", [](std::vector<uint8_t> &f) { put32(f, 22, 0); }, "dimensions 256x0"},
	{"height_int_min", [](std::vector<uint8_t> &f) { put32(f, 22, 0x80000000u); }, "dimensions 256x-2147483648"},
	{"width_huge", [](std::vector<uint8_t> &f) { put32(f, 18, 0x7FFFFFFF); }, "which no picture can have"},
	{"overflowing_product", [](std::vector<uint8_t> &f) { put32(f, 18, 65536); put32(f, 22, 65536); }, "bytes of pixels where a 65536x65536 picture needs"},
	{"colors_used_257", [](std::vector<uint8_t> &f) { put32(f, 46, 257); }, "claims 257 colors"},
	{"colors_used_huge", [](std::vector<uint8_t> &f) { put32(f, 46, 0xFFFFFFFFu); }, "claims 4294967295 colors"},
	{"ends_in_palette", [](std::vector<uint8_t> &f) { f.resize(600); }, "ends inside its palette"},
	{"pixel_offset_beyond_file", [](std::vector<uint8_t> &f) { put32(f, 10, 0x7FFFFFF0); }, "pixels are said to begin at byte 2147483632"},
	{"pixel_offset_inside_palette", [](std::vector<uint8_t> &f) { put32(f, 10, 100); }, "pixels are said to begin at byte 100"},
	{"short_pixels", [](std::vector<uint8_t> &f) { f.resize(f.size() - 1); }, "bytes of pixels where a 256x256 picture needs 65536"},
	{"rle8_top_down", [](std::vector<uint8_t> &f) { put32(f, 30, 1); put32(f, 22, static_cast<uint32_t>(-256)); }, "can't store its rows top-down"},
};

class BmpCorruptionTest : public testing::TestWithParam<corruption>
{
};

TEST_P(BmpCorruptionTest, RefusesWithItsMessage)
{
	std::vector<uint8_t> file = build(256, 256, variant{});
	// Patched after building, so the other header fields keep their valid values and only the
	// damaged one can cause the refusal.
	GetParam().patch(file);
	bmp_picture picture;
	std::string error;
	EXPECT_FALSE(bmp_read(file.data(), file.size(), "p.bmp", &picture, &error));
	EXPECT_NE(error.find(GetParam().message_part), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Fields, BmpCorruptionTest, testing::ValuesIn(corruptions),
	[](const testing::TestParamInfo<corruption> &info) { return std::string(info.param.name); });

// Compressed streams that break off or run past the picture.
struct rle_corruption
{
	const char *name;
	// Stands in for the whole of the pixel data, marks included, of a picture 8 wide and 4 high.
	std::vector<uint8_t> stream;
	const char *message_part;
};

class BmpRleCorruptionTest : public testing::TestWithParam<rle_corruption>
{
};

TEST_P(BmpRleCorruptionTest, RefusesWithItsMessage)
{
	std::vector<uint8_t> file = build(8, 4, with(40, 256, false, true));
	// Cuts the file right after the palette, which drops the valid stream so that the one under
	// test can take its place.
	file.resize(BMP_FILE_HEADER_SIZE + 40 + 1024);
	file.insert(file.end(), GetParam().stream.begin(), GetParam().stream.end());
	bmp_picture picture;
	std::string error;
	EXPECT_FALSE(bmp_read(file.data(), file.size(), "r.bmp", &picture, &error));
	EXPECT_NE(error.find(GetParam().message_part), std::string::npos) << error;
}

// For the 8x4 picture, a run of 9 is one pixel too long, and four end-of-line marks put the next
// run below the last row. The literal row carries its padding byte and end mark, so only its
// length of 9 is wrong.
INSTANTIATE_TEST_SUITE_P(Streams, BmpRleCorruptionTest,
	testing::Values(rle_corruption{"no_end_mark", {4, 1, 0, 0}, "end before the end-of-picture mark"},
		rle_corruption{"run_past_row", {9, 1, 0, 1}, "compressed run goes past the edge"},
		rle_corruption{"run_below_last_row", {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 1}, "compressed run goes past the edge"},
		rle_corruption{"literal_past_row", {0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 1}, "literal pixels goes past the edge"},
		rle_corruption{"literal_cut_short", {0, 5, 1, 2}, "end inside a run of literal pixels"},
		rle_corruption{"move_past_edge", {0, 2, 9, 0, 0, 1}, "move goes past the edge"},
		rle_corruption{"move_cut_short", {0, 2, 1}, "end inside a move"}),
	[](const testing::TestParamInfo<rle_corruption> &info) { return std::string(info.param.name); });

TEST(BmpRle, MovesAndEarlyEndLeaveIndexZero)
{
	std::vector<uint8_t> file = build(8, 4, with(40, 256, false, true));
	file.resize(BMP_FILE_HEADER_SIZE + 40 + 1024);
	// Bottom row: 2 × 7; move right 3 and up 1; 1 × 9; end.
	const uint8_t stream[] = {2, 7, 0, 2, 3, 1, 1, 9, 0, 1};
	file.insert(file.end(), stream, stream + sizeof(stream));
	bmp_picture picture;
	std::string error;
	ASSERT_TRUE(bmp_read(file.data(), file.size(), "r.bmp", &picture, &error)) << error;
	// The run of two ends at column 2, and the move of 3 right and 1 up leads to column 5 of the
	// row above, where the 9 lands. Pixels the stream skips stay 0.
	const uint8_t bottom[8] = {7, 7, 0, 0, 0, 0, 0, 0}, third[8] = {0, 0, 0, 0, 0, 9, 0, 0}, empty[8] = {};
	EXPECT_EQ(0, memcmp(bmp_row(&picture, 3), bottom, 8));
	EXPECT_EQ(0, memcmp(bmp_row(&picture, 2), third, 8));
	EXPECT_EQ(0, memcmp(bmp_row(&picture, 1), empty, 8));
	EXPECT_EQ(0, memcmp(bmp_row(&picture, 0), empty, 8));
}

TEST(BmpFiles, WriteReplacesTheTargetOnlyWhenComplete)
{
	// The process id keeps test runs going on at the same time out of each other's folder.
	std::filesystem::path folder = std::filesystem::temp_directory_path() / ("bmp_files_" + std::to_string(getpid()));
	std::filesystem::create_directories(folder);
	std::string target = (folder / "layer.bmp").string();
	std::string error;
	ASSERT_TRUE(bmp_write_file(target.c_str(), {1, 2, 3}, &error)) << error;
	std::vector<uint8_t> read;
	ASSERT_TRUE(bmp_read_file(target.c_str(), 100, &read, &error)) << error;
	EXPECT_EQ(read, (std::vector<uint8_t>{1, 2, 3}));
	// The second argument is the largest size accepted. The file holds 3 bytes, so a limit of 100
	// lets it through and a limit of 2 refuses it.
	EXPECT_FALSE(bmp_read_file(target.c_str(), 2, &read, &error));
	EXPECT_NE(error.find("more than a map picture can be"), std::string::npos) << error;

	// A folder where the file should go: the write fails, naming the file, and nothing is left beside it.
	std::string blocked = (folder / "no such folder" / "x.bmp").string();
	EXPECT_FALSE(bmp_write_file(blocked.c_str(), {1}, &error));
	EXPECT_NE(error.find(blocked), std::string::npos) << error;
	EXPECT_FALSE(bmp_read_file((folder / "missing.bmp").string().c_str(), 100, &read, &error));
	EXPECT_NE(error.find("missing.bmp"), std::string::npos) << error;
	int entries = 0;
	// Counts everything except the finished target, so a temporary file left behind by a write
	// would show up.
	for (auto &entry : std::filesystem::directory_iterator(folder)) entries += entry.path().filename() != "layer.bmp";
	EXPECT_EQ(entries, 0);
	std::filesystem::remove_all(folder);
}

} // namespace
