// mesh_test.cpp: the mesh tag: header layout and defaults, create, upgrade,
// load and save through the tag store, the corruption rows, and the
// run-time queries (heights, terrain, derived flags, segment walk).
#include "map_model_support.h"
#include "mesh_test_support.h"

#include "tag_files/monolithic_file_writer.h"
#include "world/players.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace
{

uint32_t be32(const std::vector<uint8_t> &data, size_t offset)
{
	return read_be32(data, offset);
}

uint16_t be16(const std::vector<uint8_t> &data, size_t offset)
{
	return read_be16(data, offset);
}

// Header fields -------------------------------------------------------------------

struct header_field
{
	// The name is used only in the trace a failing check prints. Offset and size are in bytes,
	// counted from the start of the stored header.
	const char *name;
	int offset;
	int size;
};

// The rows must stay in offset order without gaps or overlaps, because the coverage test below
// walks them that way and the round trip test compares the whole header through them. Splitting a
// field means keeping the sum: engine block 300 is 192 bytes long, so the next row starts at 492.
const header_field header_fields[] = {
	{"landscape_collection", 0, 4}, {"media", 4, 4}, {"submesh_width", 8, 2}, {"submesh_height", 10, 2}, {"mesh_offset", 12, 4},
	{"mesh_size", 16, 4}, {"slot 20", 20, 4}, {"data_offset", 24, 4}, {"data_size", 28, 4}, {"slot 32", 32, 4},
	{"marker_palette_count", 36, 4}, {"marker_palette_offset", 40, 4}, {"marker_palette_size", 44, 4}, {"slot 48", 48, 4},
	{"marker_count", 52, 4}, {"markers_offset", 56, 4}, {"markers_size", 60, 4}, {"slot 64", 64, 4}, {"mesh_lighting", 68, 4},
	{"connector_definitions", 72, 4}, {"flags", 76, 4}, {"reserved_reference", 80, 4}, {"team_count", 84, 4},
	{"shading_dark_amount", 88, 2}, {"shading_light_amount", 90, 2}, {"shading_dark_color", 92, 8}, {"shading_light_color", 100, 8},
	{"shading_midpoint", 108, 4}, {"ceiling_height", 112, 2}, {"padding 114", 114, 2}, {"observer_edges", 116, 8}, {"ambient_sound", 124, 4},
	{"map_action_count", 128, 4}, {"map_actions_offset", 132, 4}, {"map_actions_size", 136, 4}, {"map_string_list", 140, 4},
	{"engine fields 144", 144, 8}, {"secondary_collection", 152, 4}, {"engine fields 156", 156, 36},
	{"media_coverage_region_offset", 192, 4}, {"media_coverage_region_size", 196, 4}, {"slot 200", 200, 4}, {"mesh_lod_data_offset", 204, 4},
	{"mesh_lod_data_size", 208, 4}, {"slot 212", 212, 4}, {"object_tint", 216, 8}, {"object_tint_amount", 224, 2}, {"padding 226", 226, 2},
	{"wind", 228, 4}, {"engine fields 232", 232, 12}, {"blood_color", 244, 8}, {"engine fields 252", 252, 16},
	{"reverb_environment", 268, 4}, {"reverb_volume", 272, 4}, {"reverb_decay_time", 276, 4}, {"reverb_damping", 280, 4},
	{"connector_count", 284, 4}, {"connectors_offset", 288, 4}, {"connectors_size", 292, 4}, {"slot 296", 296, 4},
	{"engine block 300", 300, 192}, {"map_string_list_2", 492, 4}, {"engine words 496", 496, 8}, {"engine fields 504", 504, 12},
	{"carried 516", 516, 32}, {"carried 548", 548, 4}, {"carried 552", 552, 442}, {"index slots 994", 994, 14}, {"carried 1008", 1008, 16},
};

// Copies the field's bytes out by plain iterator arithmetic, so the data must hold at least the
// whole header.
std::vector<uint8_t> field_bytes(const std::vector<uint8_t> &data, const header_field &field)
{
	return std::vector<uint8_t>(data.begin() + field.offset, data.begin() + field.offset + field.size);
}

TEST(mesh_file, header_fields_cover_the_header_once)
{
	// Holds the end of the previous field. A gap or an overlap shows up as an offset that differs
	// from it: submesh_height ends at 10 + 2 = 12, which is where mesh_offset has to start.
	int next = 0;
	for (const header_field &field : header_fields)
	{
		SCOPED_TRACE(field.name);
		EXPECT_EQ(field.offset, next);
		next = field.offset + field.size;
	}
	EXPECT_EQ(next, MESH_HEADER_SIZE);
	// The byte swap codes are a second description of the same layout. If their sizes differed
	// from the constants, encoding and decoding would run short of a record or past its end.
	EXPECT_EQ(byte_swap_description_size("mesh header", mesh_header_definition.codes), MESH_HEADER_SIZE);
	EXPECT_EQ(byte_swap_description_size("mesh cell", mesh_cell_definition.codes), MESH_CELL_SIZE);
}

// The stored bytes of the defaults of a new map.
TEST(mesh_file, new_map_defaults_in_disk_order)
{
	mesh_header header;
	// 2 by 3 submeshes are 64 by 96 cells of 12 bytes, 73728 bytes or 0x00012000, which is the 0,
	// 1, 0x20, 0 that recurs in the rows below.
	mesh_header_new(&header, TAG('t', 'e', 'm', 'a'), water_media, 2, 3);
	std::vector<uint8_t> data(MESH_HEADER_SIZE);
	mesh_header_encode(&header, data.data());

	struct expected_bytes
	{
		int offset;
		// Compared as raw bytes, not through the decoder, so a mistake made the same way in
		// encoding and decoding can't hide. In the row at 88, for example, 0x0F5C is 3932 and
		// 0xF333 is 62259, the shading values the upgrade tests expect as numbers.
		std::vector<uint8_t> bytes;
	};
	const expected_bytes rows[] = {
		{0, {'t', 'e', 'm', 'a', 'w', 'a', 't', 'r', 0, 2, 0, 3}},
		{16, {0, 1, 0x20, 0}},                 // mesh_size 73728
		{24, {0, 0, 4, 0, 0, 1, 0x20, 0}},     // data_offset, data_size
		{40, {0, 1, 0x20, 0}},                 // marker_palette_offset
		{56, {0, 1, 0x20, 0}},                 // markers_offset
		{68, {'g', 'r', 'a', 's', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
		{88, {0, 230, 0, 25, 0, 0, 0, 0, 0x0F, 0x5C, 0, 0, 0xFF, 0xFF, 0xA1, 0x47, 0, 0, 0, 0, 0, 0, 0xF3, 0x33, 0x08, 0}},
		{124, {0xFF, 0xFF, 0xFF, 0xFF}},
		{140, std::vector<uint8_t>(52, 0xFF)}, // string list, secondary collection, engine fields
		{228, {0xFF, 0xFF, 0xFF, 0xFF}},       // wind
		{244, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0}},
		{268, {0, 0, 0, 0, 0x3F, 0, 0, 0, 0x3F, 0xBF, 0x1A, 0xA0, 0x3F, 0, 0, 0}},
		{492, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}},
		{1000, {0, 0}}, // landscape collection index, stored as 0
		{1004, {0, 0}}, // media index, stored as 0
	};
	for (const expected_bytes &row : rows)
	{
		SCOPED_TRACE(row.offset);
		EXPECT_EQ(std::vector<uint8_t>(data.begin() + row.offset, data.begin() + row.offset + static_cast<long>(row.bytes.size())), row.bytes);
	}

	mesh_header decoded;
	ASSERT_TRUE(mesh_header_decode(data.data(), MESH_HEADER_SIZE, &decoded));
	EXPECT_FLOAT_EQ(decoded.reverb_decay_time, 1.493f);
	EXPECT_EQ(decoded.mesh_size, 64 * 96 * 12);
	// One byte less than a full header has to be refused, not decoded in part.
	EXPECT_FALSE(mesh_header_decode(data.data(), MESH_HEADER_SIZE - 1, &decoded));
}

// Which fields each stored version gets defaults for; the others are kept.
TEST(mesh_file, upgrade_gives_later_fields_their_defaults)
{
	struct upgrade_row
	{
		int32_t version;
		// Each flag says whether a header of that version gets the default for that group. The
		// table is a staircase: reserved_reference is filled in up to version 5, shading up to 7,
		// connector_definitions up to 8, the engine block up to 9 and the last group up to 10.
		// Version 11 is current and keeps everything.
		bool reserved_reference, shading, connector_definitions, engine_block, version_11;
	};
	const upgrade_row rows[] = {
		{1, true, true, true, true, true},
		{4, true, true, true, true, true},
		{5, true, true, true, true, true},
		{6, false, true, true, true, true},
		{7, false, true, true, true, true},
		{8, false, false, true, true, true},
		{9, false, false, false, true, true},
		{10, false, false, false, false, true},
		{11, false, false, false, false, false},
	};
	for (const upgrade_row &row : rows)
	{
		SCOPED_TRACE(row.version);
		mesh_header header;
		// Fills every field with a pattern that equals none of the defaults checked below (a 16
		// bit field reads 0x5A5A, 23130), so a field that was given its default can be told from
		// one that was kept.
		memset(&header, 0x5A, sizeof(header));
		const mesh_header before = header;
		ASSERT_TRUE(mesh_header_upgrade(&header, row.version));
		// The comparison is itself a bool matched against the row, so the check works both ways: a
		// default that is missing fails, and so does one that overwrites a value the version
		// already stored.
		EXPECT_EQ(header.reserved_reference == static_cast<tag>(NONE), row.reserved_reference);
		EXPECT_EQ(header.shading_dark_amount == 230 && header.shading_light_amount == 25 && header.shading_midpoint == 62259 &&
				header.shading_dark_color[2] == 3932 && header.shading_light_color[1] == 41287,
			row.shading);
		EXPECT_EQ(header.connector_definitions == static_cast<tag>(NONE), row.connector_definitions);
		EXPECT_EQ(header.engine_block[0] == 0 && header.engine_block[MESH_ENGINE_BLOCK_SIZE - 1] == 0, row.engine_block);
		EXPECT_EQ(header.map_string_list_2 == static_cast<tag>(NONE) && header.engine_words_496[0] == NONE && header.engine_words_496[2] == NONE &&
				header.engine_words_496[3] == 0 && header.engine_fields_504[0] == 0,
			row.version_11);
		// Fields no version introduced stay as they were.
		EXPECT_EQ(header.landscape_collection, before.landscape_collection);
		EXPECT_EQ(header.team_count, before.team_count);
		// Only the first of these fields is reset for versions before 11. Its neighbour has to
		// keep its stored value, so the upgrade can't simply clear the whole array.
		EXPECT_EQ(header.engine_fields_504[1], before.engine_fields_504[1]);
		EXPECT_EQ(memcmp(header.unused_552, before.unused_552, sizeof(header.unused_552)), 0);
	}
	mesh_header header = {};
	// The accepted versions are 1 to 11, and the values just outside both ends are refused.
	EXPECT_FALSE(mesh_header_upgrade(&header, 0));
	EXPECT_FALSE(mesh_header_upgrade(&header, 12));
}

TEST(mesh_file, sizes_of_submesh_counts)
{
	struct size_row
	{
		int16_t width, height;
		int32_t size;
	};
	// A submesh is 32 by 32 cells, so the size is width * height * 1024 * 12. A count of zero, a
	// negative count or one above the maximum gives NONE, and so does a pair of allowed counts
	// whose product doesn't fit: one row of the maximum passes, the maximum squared doesn't.
	const size_row rows[] = {
		{1, 1, 32 * 32 * 12}, {2, 3, 73728}, {16, 16, 512 * 512 * 12}, {0, 1, NONE}, {1, 0, NONE}, {-1, 4, NONE},
		{MAXIMUM_SUBMESH_COUNT + 1, 1, NONE}, {MAXIMUM_SUBMESH_COUNT, 1, MAXIMUM_SUBMESH_COUNT * 1024 * 12},
		{MAXIMUM_SUBMESH_COUNT, MAXIMUM_SUBMESH_COUNT, NONE}, // would overflow 32 bits
	};
	for (const size_row &row : rows)
	{
		SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
		mesh_header header = {};
		header.submesh_width = row.width;
		header.submesh_height = row.height;
		EXPECT_EQ(mesh_expected_cells_size(&header), row.size);
	}
}

// An empty map: every section size 0 and every offset at mesh_size.
// A map's title for map lists and entry points comes from its description
// string list when the archive holds it, else from its tag name.
TEST(mesh_file, titles_from_the_description_string_list)
{
	const tag list_tag = FOUR_CHARACTER_CODE('d', 'e', 's', 'c');
	struct
	{
		const char *name;
		tag named_list;    // the header's map_string_list
		// A null list and an empty one are different cases: null leaves the list out of the
		// archive, while "" packs a list of zero bytes. Each leads to its own problem text.
		const char *list;  // the packed list's data, null: not packed
		int32_t list_size; // -1: strlen
		std::string title;
		const char *problem; // null: none
	} rows[] = {
		{"no list named", static_cast<tag>(NONE), "Ignored\r\n", -1, "tag name", nullptr},
		{"first line", list_tag, "Green Hollow\r\nA small lake.\r\n", -1, "Green Hollow", nullptr},
		{"last line without its end", list_tag, "Only", -1, "Only", nullptr},
		{"list not packed", list_tag, nullptr, 0, "tag name", "'tag name': its description string list 'desc' is not there"},
		{"empty list", list_tag, "", 0, "tag name", "'tag name': its description string list 'desc' has no title line"},
		{"empty first line", list_tag, "\r\nSecond\r\n", -1, "tag name", "'tag name': its description string list 'desc' has no title line"},
		{"damaged list", list_tag, "A\0B", 3, "tag name", "'tag name': its description string list 'desc' is damaged: line 1 holds a NUL"},
		{"a long title is cut to 63 characters", list_tag, nullptr, -2, std::string(63, 'x'), nullptr},
	};
	// Lives outside the loop because the packed tag only points at its characters. With 100
	// letters it is well over the 63 the title may keep.
	const std::string long_list = std::string(100, 'x') + "\r\n";
	for (const auto &row : rows)
	{
		SCOPED_TRACE(row.name);
		mesh_header header;
		mesh_header_new(&header, 1, 2, 1, 1);
		header.map_string_list = row.named_list;
		// The map tag consists of the encoded header alone, without any cells, which is enough for
		// a title to be found.
		std::vector<uint8_t> map_data(MESH_HEADER_SIZE);
		mesh_header_encode(&header, map_data.data());
		std::vector<monolithic_file_tag> tags(1);
		tags[0].group_tag = MESH_GROUP_TAG;
		snprintf(tags[0].name, sizeof(tags[0].name), "tag name");
		tags[0].data = map_data.data();
		tags[0].size = static_cast<int32_t>(map_data.size());
		// A size of -2 picks the long list built above. Being negative, it is then measured with
		// strlen like -1, which gives 102 bytes.
		const char *list = row.list_size == -2 ? long_list.c_str() : row.list;
		if (list)
		{
			monolithic_file_tag packed = {};
			packed.group_tag = STRING_LIST_DEFINITION_GROUP_TAG;
			packed.subgroup_tag = list_tag;
			packed.data = list;
			packed.size = row.list_size >= 0 ? row.list_size : static_cast<int32_t>(strlen(list));
			tags.push_back(packed);
		}
		std::vector<std::string> titles, problems;
		mesh_titles_for_archive(tags.data(), static_cast<int32_t>(tags.size()), &titles, &problems);
		// Even a map without a usable list gets a printable name, a copy of its tag name. The
		// check is fatal because the next line builds a string from the pointer.
		ASSERT_NE(tags[0].printable_name, nullptr);
		EXPECT_EQ(std::string(tags[0].printable_name), row.title);
		// A map that names no list falls back to its tag name without a problem being reported.
		// Only a list that is named but can't be used adds one.
		EXPECT_EQ(problems, row.problem ? std::vector<std::string>{row.problem} : std::vector<std::string>{});
		if (list)
		{
			EXPECT_EQ(tags[1].printable_name, nullptr); // only maps get titles
		}
	}
}

TEST(mesh_file, assembly_of_a_map_without_sections)
{
	mesh_header header;
	mesh_header_new(&header, 1, 2, 1, 1);
	// In stored order a cell is height, normals, flags, object link, media height and a last word.
	// Bits 9 and 15 are run-time marks that the assembly has to drop, and bit 12 is a stored flag
	// that has to survive beside the terrain byte 0x66.
	std::vector<mesh_cell> cells(1024, mesh_cell{5, 7, 0x66 | FLAG(9) | FLAG(15) | FLAG(12), 33, 9, 44});
	// After the cells come palette, markers and map actions, each with a record count, then
	// coverage and LOD words, which have none, then the connectors with theirs. A null pointer
	// stands for an empty section.
	mesh_data_source source = {cells.data(), 1024, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 0};
	std::vector<uint8_t> data;
	ASSERT_TRUE(mesh_data_assemble(&header, &source, &data, "empty"));
	ASSERT_EQ(data.size(), static_cast<size_t>(MESH_HEADER_SIZE + 12288));
	EXPECT_EQ(be32(data, 28), 12288u);
	// These are the section offsets. With no section bytes after the cells, each of them points to
	// the end of the cells, 1024 * 12 = 12288, and is not left at 0. Offsets count from the start
	// of the data block, not of the tag.
	for (int offset : {40, 56, 132, 192, 204, 288}) EXPECT_EQ(be32(data, static_cast<size_t>(offset)), 12288u) << offset;
	// The counts and byte sizes of the same sections.
	for (int offset : {36, 44, 52, 60, 128, 136, 196, 208, 284, 292}) EXPECT_EQ(be32(data, static_cast<size_t>(offset)), 0u) << offset;
	// The run-time marks never reach the file; the cell is otherwise as it was.
	EXPECT_EQ(be16(data, MESH_HEADER_SIZE + 4), 0x66 | FLAG(12));
	EXPECT_EQ(be16(data, MESH_HEADER_SIZE + 0), 5);
	EXPECT_EQ(be16(data, MESH_HEADER_SIZE + 8), 9);
	// The marks are stripped from the bytes written, not from the caller's cells, so a running map
	// keeps them when it is saved.
	EXPECT_EQ(cells[0].flags & FLAG(15), FLAG(15));
}

// The foreign sections land in disk order, back to back, and are found again.
TEST(mesh_file, sections_are_written_back_to_back_and_located)
{
	mesh_header header;
	mesh_header_new(&header, 1, 2, 1, 1);
	std::vector<mesh_cell> cells(1024);
	// Each section has its own fill byte, so one that lands in the wrong place is noticed. The map
	// actions are 74 bytes for a count of 1: their size isn't tied to a whole number of 64 byte
	// records as long as the counted records fit.
	std::vector<uint8_t> palette(64, 0xA1), markers(128, 0xB2), actions(64 + 10, 0xC3), connectors(64, 0xD4);
	std::vector<int16_t> coverage = {3, 256, -2}, lod = {0x1234};
	mesh_data_source source = {cells.data(), 1024, &palette, 2, &markers, 2, &actions, 1, &coverage, &lod, &connectors, 1};
	std::vector<uint8_t> data;
	ASSERT_TRUE(mesh_data_assemble(&header, &source, &data, "full"));
	mesh_header decoded;
	ASSERT_TRUE(mesh_header_decode(data.data(), static_cast<int32_t>(data.size()), &decoded));
	ASSERT_TRUE(mesh_data_check(&decoded, decoded.data_size, "full"));
	// The coverage's three words take 6 bytes and the single LOD word 2. The sum leaves no room
	// for padding between sections.
	EXPECT_EQ(decoded.data_size, 12288 + 64 + 128 + 74 + 6 + 2 + 64);
	EXPECT_EQ(static_cast<size_t>(MESH_HEADER_SIZE + decoded.data_size), data.size());
	mesh_data_sections sections;
	// Locating works from the decoded header and the start of the data block, so the header's
	// length has to be added to the buffer first. The word sections are still big-endian bytes at
	// this point: 256 is stored as 01 00 and -2 as FF FE.
	mesh_data_locate(&decoded, data.data() + MESH_HEADER_SIZE, &sections);
	EXPECT_EQ(sections.marker_palette[0], 0xA1);
	EXPECT_EQ(sections.markers[127], 0xB2);
	EXPECT_EQ(sections.map_actions[73], 0xC3);
	EXPECT_EQ(sections.media_coverage_region[2], 1); // 256, big-endian
	EXPECT_EQ(sections.media_coverage_region[4], 0xFF);
	EXPECT_EQ(sections.mesh_lod_data[0], 0x12);
	EXPECT_EQ(sections.connectors[63], 0xD4);
	EXPECT_EQ(decoded.marker_palette_count, 2);
	EXPECT_EQ(decoded.map_action_count, 1);
	EXPECT_EQ(decoded.connector_count, 1);
}

// Load, save and create -------------------------------------------------------------

TEST_F(mesh_test, loads_a_map_with_its_references)
{
	map_fixture map;
	tag subgroup_tag = write_map(build_map_data(map, landscape));
	ASSERT_TRUE(mesh_load_map(subgroup_tag));
	EXPECT_TRUE(mesh_is_loaded());
	EXPECT_EQ(mesh_width(), 32);
	EXPECT_EQ(mesh_height(), 32);
	EXPECT_EQ(mesh_submesh_width(), 1);
	const mesh_header *header = mesh_get_header();
	ASSERT_NE(header, nullptr);
	// Loading resolves the tags in the header to indices. The ambient sound slot stays NONE
	// without making the load fail, so that reference is optional, unlike the two above it.
	EXPECT_NE(header->resolved_indices[_mesh_landscape_collection_slot], NONE);
	EXPECT_NE(header->resolved_indices[_mesh_media_slot], NONE);
	EXPECT_EQ(header->resolved_indices[_mesh_ambient_sound_slot], NONE);
	EXPECT_EQ(media_get_map_media(), header->resolved_indices[_mesh_media_slot]);
	EXPECT_EQ(header->team_count, 3);
	ASSERT_NE(mesh_cells(), nullptr);
	EXPECT_EQ(mesh_get_cell(3, 2)->object_link, NONE);
	EXPECT_NE(mesh_landscape_bitmap(0, _landscape_texture), nullptr);
	// The bitmap has 256 texels across 32 cells of 512 units, so a texel covers 64 units. The
	// point (330, 511) lies at 10 and 63 units into texel (5, 7), and any other point in that
	// square would give the same texel.
	EXPECT_EQ(mesh_landscape_bitmap(0, _landscape_texture)[5 + 256 * 7], mesh_landscape_texel(5 * 64 + 10, 7 * 64 + 63, _landscape_texture));

	mesh_header stored;
	// Reads the header from the tag store into the caller's own copy, separate from the header of
	// the loaded map.
	EXPECT_TRUE(mesh_read_header(tag_file_find(mesh_group, subgroup_tag), &stored));
	EXPECT_EQ(stored.submesh_width, 1);
	EXPECT_EQ(stored.ceiling_height, 3000);
}

TEST_F(mesh_test, refuses_missing_references)
{
	struct reference_row
	{
		const char *what;
		// Zero is not a tag here: it makes the row use the fixture's own landscape, so that only
		// the media is at fault.
		tag landscape_tag;
		tag media_tag;
		const char *message;
	};
	const reference_row rows[] = {
		{"no landscape", TAG('n', 'o', 'n', 'e'), water_media, "couldn't load landscape collection 'none' for mesh test map."},
		{"no media", 0, TAG('d', 'r', 'y', ' '), "couldn't load media 'dry ' for mesh test map."},
		{"media none", 0, static_cast<tag>(NONE), "mesh test map has no media."},
	};
	for (const reference_row &row : rows)
	{
		SCOPED_TRACE(row.what);
		clear_log_for_next_row();
		// Each row starts from a reopened store, so a map or tag written for one row can't help
		// the next one to load.
		reopen();
		map_fixture map;
		tag subgroup_tag = write_map(build_map_data(map, row.landscape_tag ? row.landscape_tag : landscape, row.media_tag));
		EXPECT_FALSE(mesh_load_map(subgroup_tag));
		EXPECT_FALSE(mesh_is_loaded());
		// A refused load leaves nothing half loaded: the landscape may already have been found
		// when the media fails, yet no cells remain reachable.
		EXPECT_EQ(mesh_cells(), nullptr);
		EXPECT_TRUE(log_has(row.message));
		error_consume();
	}
}

TEST_F(mesh_test, media_with_an_unresolved_collection_reference_fails_the_load)
{
	// The media tag itself exists, but its definition names a collection that doesn't. The message
	// still names the media, which is the reference the map holds.
	write_media_definition("mud", TAG('m', 'u', 'd', ' '), water_definition(TAG('n', 'o', 'p', 'e')));
	tag subgroup_tag = write_map(build_map_data(map_fixture(), landscape, TAG('m', 'u', 'd', ' ')));
	EXPECT_FALSE(mesh_load_map(subgroup_tag));
	EXPECT_TRUE(log_has("couldn't load media 'mud ' for mesh test map."));
}

// Load then save: the carried fields and sections come back byte for byte;
// a second save is identical to the first.
TEST_F(mesh_test, round_trip_keeps_every_carried_field)
{
	map_fixture map;
	fill_pattern_cells(&map);
	map.media_coverage_region = {0, 256, 3, 9, 256};
	map.mesh_lod_data = {1, -2, 300, 0x7FFF};
	// This mark is put into the stored data while the connector mark below is set on the loaded
	// map, so the test covers marks that come in from a file as well as marks made in memory.
	map.cells[40].flags |= FLAG(_cell_fire_mark_bit);
	const std::vector<uint8_t> original = build_map_data(map, landscape);
	tag subgroup_tag = write_map(original);

	ASSERT_TRUE(mesh_load_map(subgroup_tag));
	mesh_get_cell(7, 9)->flags |= FLAG(_cell_connector_mark_bit);
	// Copied before the save so that the saved normals can be compared with those the load worked
	// out. They are not compared with the fixture's, because loading computes them again.
	std::vector<mesh_cell> loaded(mesh_cells(), mesh_cells() + 1024);
	ASSERT_TRUE(mesh_save());
	const std::vector<uint8_t> saved = map_bytes(subgroup_tag);
	ASSERT_EQ(saved.size(), original.size());

	for (const header_field &field : header_fields)
	{
		SCOPED_TRACE(field.name);
		// The slots hold indices that mean something only while the game runs, so they are not
		// compared with the original bytes.
		if (field.offset == 994)
		{
			// Only the collection and media indices have a stored value.
			EXPECT_EQ(be16(saved, 1000), 0);
			EXPECT_EQ(be16(saved, 1004), 0);
			continue;
		}
		// Relies on team_count having the same offset in the struct as on disk, which is 84. The
		// first check makes sure the original count was not zero, since otherwise a refreshed
		// count of zero would look the same as a carried one.
		if (static_cast<size_t>(field.offset) == offsetof(mesh_header, team_count))
		{
			// Refreshed from the game's team table (empty here), not carried.
			EXPECT_NE(be32(original, static_cast<size_t>(field.offset)), 0u);
			EXPECT_EQ(be32(saved, static_cast<size_t>(field.offset)), static_cast<uint32_t>(team_count()));
			continue;
		}
		EXPECT_EQ(field_bytes(saved, field), field_bytes(original, field));
	}

	int32_t cells_start = MESH_HEADER_SIZE;
	for (int32_t index = 0; index < 1024; index++)
	{
		size_t offset = static_cast<size_t>(cells_start + index * MESH_CELL_SIZE);
		SCOPED_TRACE(index);
		const mesh_cell &before = map.cells[static_cast<size_t>(index)];
		EXPECT_EQ(static_cast<int16_t>(be16(saved, offset)), before.height);
		EXPECT_EQ(be16(saved, offset + 2), loaded[static_cast<size_t>(index)].normals);
		// The derived bits may be set by the load; the run-time marks are never stored.
		uint16_t derived = FLAG(_cell_shore_bit) | FLAG(_cell_submerged_bit);
		// The model covered bit is only masked out of the comparison. The check on cleared bits
		// names the fire and connector marks alone, because the derived pass leaves row 0 and
		// column 0 untouched.
		uint16_t runtime = FLAG(_cell_fire_mark_bit) | FLAG(_cell_connector_mark_bit) | FLAG(_cell_model_covered_bit);
		EXPECT_EQ(be16(saved, offset + 4) & ~(derived | runtime), before.flags & ~(derived | runtime));
		EXPECT_EQ(be16(saved, offset + 4) & (FLAG(_cell_fire_mark_bit) | FLAG(_cell_connector_mark_bit)), 0);
		// The object link is written as NONE whatever it held, since a link into the running game
		// has no meaning in a file.
		EXPECT_EQ(be16(saved, offset + 6), 0xFFFF);
		EXPECT_EQ(static_cast<int16_t>(be16(saved, offset + 8)), before.media_height);
	}
	size_t sections_start = static_cast<size_t>(MESH_HEADER_SIZE + 1024 * MESH_CELL_SIZE);
	// Everything after the cells is compared as one run of bytes, so a change in the order or
	// length of any section fails too.
	EXPECT_EQ(std::vector<uint8_t>(saved.begin() + static_cast<long>(sections_start), saved.end()),
		std::vector<uint8_t>(original.begin() + static_cast<long>(sections_start), original.end()));

	// The connector mark stays in memory, the fire mark is gone for good.
	EXPECT_TRUE(TEST_FLAG(mesh_get_cell(7, 9)->flags, _cell_connector_mark_bit));
	EXPECT_FALSE(TEST_FLAG(mesh_cells()[40].flags, _cell_fire_mark_bit));

	// Starting over from the saved file shows that saving has settled: team count, normals and
	// derived bits were refreshed by the first save, and a second one finds nothing left to
	// change.
	reopen();
	ASSERT_TRUE(mesh_load_map(subgroup_tag));
	ASSERT_TRUE(mesh_save());
	EXPECT_EQ(map_bytes(subgroup_tag), saved);
	int32_t words = 0;
	// The call also sets words to the number of 16 bit words in the section, 4 for the LOD data
	// here. The coverage query further down reuses the same variable.
	EXPECT_EQ(mesh_lod_data(&words)[2], 300);
	EXPECT_EQ(words, 4);
	EXPECT_EQ(mesh_media_coverage_region(&words)[1], 256);
}

TEST_F(mesh_test, version_7_map_is_upgraded_and_saved_as_version_11)
{
	map_fixture map;
	// Without the patterns the bytes planted below are the ones that matter in the fields being
	// looked at.
	map.carried_patterns = false;
	std::vector<uint8_t> data = build_map_data(map, landscape);
	// What a version 7 map holds where later versions put new fields.
	for (int offset : {72, 300, 400, 491, 492, 496, 504}) data[static_cast<size_t>(offset)] = 0x77;
	// Covers both shading amounts, both colours and the midpoint, which together fill 88 to 111.
	for (int offset = 88; offset < 112; offset++) data[static_cast<size_t>(offset)] = 0x11;
	data[81] = 0x42; // reserved_reference came in version 6
	tag subgroup_tag = write_map(data, 7);

	ASSERT_TRUE(mesh_load_map(subgroup_tag));
	EXPECT_EQ(mesh_get_stored_version(), 7);
	const mesh_header *header = mesh_get_header();
	EXPECT_EQ(header->shading_dark_amount, 230);
	EXPECT_EQ(header->shading_light_amount, 25);
	EXPECT_EQ(header->shading_dark_color[2], 3932);
	EXPECT_EQ(header->shading_light_color[0], 65535);
	EXPECT_EQ(header->shading_midpoint, 62259);
	EXPECT_EQ(header->connector_definitions, static_cast<tag>(NONE));
	EXPECT_EQ(header->engine_block[0], 0);
	EXPECT_EQ(header->engine_block[191], 0);
	EXPECT_EQ(header->map_string_list_2, static_cast<tag>(NONE));
	EXPECT_EQ(header->engine_words_496[0], NONE);
	EXPECT_EQ(header->engine_words_496[3], 0);
	EXPECT_EQ(header->engine_fields_504[0], 0);
	// Byte 81 is the second byte of the big-endian tag at 80, so it lands in bits 16 to 23 of the
	// value. That explains the mask.
	EXPECT_EQ(header->reserved_reference & 0x00FF0000u, 0x00420000u); // kept: not new after version 5

	ASSERT_TRUE(mesh_save());
	// Saving always writes the current layout, so the tag's version has to move along with it.
	// Left at 7, the next load would overwrite the shading and the other later fields with
	// defaults again.
	EXPECT_EQ(tag_file_get_version(tag_file_find(mesh_group, subgroup_tag)), MESH_DEFINITION_VERSION);
	reopen();
	ASSERT_TRUE(mesh_load_map(subgroup_tag));
	EXPECT_EQ(mesh_get_stored_version(), MESH_DEFINITION_VERSION);
	EXPECT_EQ(mesh_get_header()->shading_dark_amount, 230);
}

TEST_F(mesh_test, version_4_map_takes_every_default_from_version_5_on)
{
	map_fixture map;
	std::vector<uint8_t> data = build_map_data(map, landscape);
	// Fills reserved_reference, which a version 7 map keeps. From version 4 it has to be replaced
	// by NONE.
	for (int offset = 80; offset < 84; offset++) data[static_cast<size_t>(offset)] = 0x55;
	tag subgroup_tag = write_map(data, 4);

	ASSERT_TRUE(mesh_load_map(subgroup_tag));
	EXPECT_EQ(mesh_get_stored_version(), 4);
	const mesh_header *header = mesh_get_header();
	EXPECT_EQ(header->reserved_reference, static_cast<tag>(NONE));
	EXPECT_EQ(header->shading_dark_amount, 230);
	EXPECT_EQ(header->connector_definitions, static_cast<tag>(NONE));
	EXPECT_EQ(header->map_string_list_2, static_cast<tag>(NONE));
}

TEST_F(mesh_test, versions_out_of_range_are_refused)
{
	// The values next to the accepted range of 1 to 11, each with the part of the message that
	// tells old from new.
	const std::pair<int16_t, const char *> rows[] = {{0, "is too old (#0<#11)."}, {12, "is too new (#12>#11)."}};
	for (const auto &row : rows)
	{
		SCOPED_TRACE(row.first);
		reopen();
		clear_log_for_next_row();
		tag subgroup_tag = write_map(build_map_data(map_fixture(), landscape), row.first);
		EXPECT_FALSE(mesh_load_map(subgroup_tag));
		EXPECT_FALSE(mesh_is_loaded());
		EXPECT_TRUE(log_has(row.second));
		error_consume();
	}
}

TEST_F(mesh_test, create_writes_header_and_cells)
{
	// Has to carry the same name as the map: the new map refers to the landscape by its own
	// subgroup tag, and the two checks on bytes 0 to 3 below show that both tags are equal.
	// Without it the load at the end would find no landscape.
	tag created_landscape = write_landscape("new land", 6);
	int32_t tag_index = tag_file_new(mesh_group, "new land", MESH_DEFINITION_VERSION);
	ASSERT_NE(tag_index, NONE);
	ASSERT_TRUE(mesh_create(tag_index, water_media, 2, 3));
	tag subgroup_tag = tag_file_get_subgroup_tag(tag_index);
	std::vector<uint8_t> data = map_bytes(subgroup_tag);
	ASSERT_EQ(data.size(), static_cast<size_t>(MESH_HEADER_SIZE + 73728));
	EXPECT_EQ(be32(data, 0), subgroup_tag);
	EXPECT_EQ(be32(data, 0), created_landscape);
	EXPECT_EQ(be32(data, 16), 73728u);
	EXPECT_EQ(be32(data, 28), 73728u);
	bool all_grass = true;
	// Flags are at byte 4 of a cell, so byte 5 is their low half. Its two nibbles are the terrain
	// of the two triangles, and 6 in both means grass all over.
	for (int32_t index = 0; index < 64 * 96; index++) all_grass &= data[static_cast<size_t>(MESH_HEADER_SIZE + index * 12 + 5)] == 0x66;
	EXPECT_TRUE(all_grass);

	ASSERT_TRUE(mesh_load_map(subgroup_tag));
	EXPECT_EQ(mesh_width(), 64);
	EXPECT_EQ(mesh_height(), 96);
	// 20000 >> 9 is 39, a row that exists only because the map is 96 cells high and not 32.
	EXPECT_EQ(mesh_terrain_type(100, 20000), _terrain_grass);
	EXPECT_EQ(mesh_height_at(3000, 3000, _mesh_height_surface), 0);
}

TEST_F(mesh_test, create_refuses_bad_sizes)
{
	int32_t tag_index = tag_file_new(mesh_group, "bad", MESH_DEFINITION_VERSION);
	EXPECT_FALSE(mesh_create(tag_index, water_media, 0, 3));
	// Each count is allowed by itself, but the cell data of the two together would overflow 32
	// bits.
	EXPECT_FALSE(mesh_create(tag_index, water_media, MAXIMUM_SUBMESH_COUNT, MAXIMUM_SUBMESH_COUNT));
	EXPECT_TRUE(log_has("mesh bad has an invalid size of #0 by #3 submeshes."));
}

// A write that fails after half the data leaves the old tag whole and the
// map in memory usable; the next save goes through.
TEST_F(mesh_test, interrupted_save_keeps_the_previous_tag)
{
	tag subgroup_tag = write_map(build_map_data(map_fixture(), landscape));
	const std::vector<uint8_t> before = map_bytes(subgroup_tag);
	ASSERT_TRUE(mesh_load_map(subgroup_tag));
	// Makes memory differ from the stored tag. Otherwise a save that wrongly went through would
	// leave the same bytes and not be noticed.
	mesh_get_cell(4, 4)->height = 1111;
	int32_t tag_index = tag_file_find(mesh_group, subgroup_tag);
	tag_info info;
	ASSERT_TRUE(tag_file_get_info(tag_index, &info));
	const std::string path = local_path(mesh_group, info.name);
	// The file is kept as raw bytes in addition to the tag's data, so that stray bytes left
	// anywhere else in the file by the failed write would be found as well.
	const std::string file_before = read_whole_file(path);

	// Counts in bytes: half the map's size lets the write begin and then fail partway through.
	// NONE lifts the limit again, and it has to be lifted before the later save.
	platform_fail_writes_after(static_cast<int64_t>(before.size() / 2));
	EXPECT_FALSE(mesh_save());
	platform_fail_writes_after(NONE);
	EXPECT_TRUE(log_has("couldn't save the map 'test map'."));
	error_consume();
	EXPECT_EQ(read_whole_file(path), file_before);
	// The tag read back through the store must be the old one as well. A store that had already
	// switched to the new size or position would fail here with the file unchanged.
	EXPECT_EQ(map_bytes(subgroup_tag), before);
	EXPECT_EQ(mesh_get_cell(4, 4)->height, 1111);
	EXPECT_EQ(mesh_height_at(4 * 512, 4 * 512, _mesh_height_ground), 1111);

	ASSERT_TRUE(mesh_save());
	reopen();
	ASSERT_TRUE(mesh_load_map(subgroup_tag));
	EXPECT_EQ(mesh_get_cell(4, 4)->height, 1111);
}

// Corruption rows: one field of a valid map patched per row.
struct corruption_row
{
	const char *what;
	int offset;
	int32_t value; // stored as 32 bits, or 16 when size is 2
	int size;
	// Some patched values are still valid and have to load. They mark the last accepted value next
	// to a row that is refused one step further.
	bool loads;
	// Matched as a part of the log text, so several rows give only a fragment. Null for the rows
	// that load.
	const char *message;
};

class mesh_corruption_test : public mesh_test, public ::testing::WithParamInterface<corruption_row>
{
};

// 12288 + 10 + 8 = 12306. The coverage starts at 12288, the LOD data at 12298, and the connectors,
// which are empty, at 12306. The numbers in the rows below rest on this layout.
const int32_t fixture_data_size = 32 * 32 * 12 + 10 + 8; // cells, coverage, LOD

// The checks go from the outside in: submesh counts, cell size, data block inside the tag, then
// each section inside the block. Cells at offset 18 end at 18 + 12288 = 12306 and still load
// although they overlap other sections, since only the bounds of the block count. An empty section
// may sit exactly at the end, but not one byte beyond it.
const corruption_row corruption_rows[] = {
	{"submesh width 0", 8, 0, 2, false, "mesh test map has an invalid size of #0 by #1 submeshes."},
	{"submesh width negative", 8, -3, 2, false, "has an invalid size of #-3 by #1 submeshes."},
	{"submesh height too large", 10, MAXIMUM_SUBMESH_COUNT + 1, 2, false, "has an invalid size of #1 by #1024 submeshes."},
	{"more submeshes than the data holds", 8, 2, 2, false, "assert: header->mesh_size==mesh_width*mesh_height*sizeof(struct mesh_cell)"},
	{"mesh size off by one cell", 16, 32 * 32 * 12 + 12, 4, false, "assert: header->mesh_size==mesh_width*mesh_height*sizeof(struct mesh_cell)"},
	{"data offset past the tag", 24, 1 << 20, 4, false, "mesh data of test map (#12306 bytes at #1048576) lies outside the tag"},
	{"data offset negative", 24, -4, 4, false, "lies outside the tag"},
	{"data size one past the tag", 28, fixture_data_size + 1, 4, false, "mesh data of test map (#12307 bytes at #1024) lies outside the tag"},
	{"data size huge", 28, INT32_MAX, 4, false, "lies outside the tag"},
	{"data size negative", 28, -1, 4, false, "lies outside the tag"},
	{"mesh offset at the last place it fits", 12, 18, 4, true, nullptr},
	{"mesh offset past the block", 12, 19, 4, false, "mesh cells of mesh test map (#12288 bytes at #19) lie outside its data (#12306 bytes)."},
	{"palette at the end of the block", 40, fixture_data_size, 4, true, nullptr},
	{"palette one past the end", 40, fixture_data_size + 1, 4, false, "marker palette of mesh test map (#0 bytes at #12307) lie outside"},
	{"palette size past the end", 44, 32, 4, false, "marker palette of mesh test map (#32 bytes at #12288) lie outside"},
	{"palette count without bytes", 36, 1, 4, false, "marker palette of mesh test map: #0 bytes don't hold #1 records."},
	{"palette count negative", 36, -1, 4, false, "don't hold #-1 records."},
	{"markers offset overflowing", 56, INT32_MAX, 4, false, "markers of mesh test map (#0 bytes at #2147483647) lie outside"},
	{"markers size negative", 60, -64, 4, false, "markers of mesh test map (#-64 bytes at #12288) lie outside"},
	{"map action count without bytes", 128, 1, 4, false, "map actions of mesh test map: #0 bytes don't hold #1 records."},
	{"coverage size odd", 196, 9, 4, false, "media coverage region of mesh test map: #9 bytes don't hold"},
	{"coverage reaching past the block", 196, 20, 4, false, "media coverage region of mesh test map (#20 bytes at #12288) lie outside"},
	{"LOD data exactly to the end", 204, 12288 + 10, 4, true, nullptr},
	{"LOD data one past the end", 204, 12288 + 11, 4, false, "mesh LOD data of mesh test map (#8 bytes at #12299) lie outside"},
	{"connectors size not a record", 292, 10, 4, false, "connectors of mesh test map (#10 bytes at #12306) lie outside"},
	{"connector count without bytes", 284, 2, 4, false, "connectors of mesh test map: #0 bytes don't hold #2 records."},
};

TEST_P(mesh_corruption_test, refuses_damaged_headers)
{
	const corruption_row &row = GetParam();
	map_fixture map;
	// Five coverage words and four LOD words are what gives fixture_data_size. Changing either
	// list shifts the numbers in the rows, which the check below reports before anything is
	// patched.
	map.media_coverage_region = {0, 3, 7, 256, 256};
	map.mesh_lod_data = {1, 2, 3, 4};
	std::vector<uint8_t> data = build_map_data(map, landscape);
	ASSERT_EQ(be32(data, 28), static_cast<uint32_t>(fixture_data_size));
	// The width matters: writing 32 bits over submesh_width would change submesh_height as well,
	// and the row would no longer test a single field.
	if (row.size == 2) write_be16(&data, static_cast<size_t>(row.offset), static_cast<uint16_t>(row.value));
	else write_be32(&data, static_cast<size_t>(row.offset), static_cast<uint32_t>(row.value));
	tag subgroup_tag = write_map(data);

	EXPECT_EQ(mesh_load_map(subgroup_tag), row.loads);
	EXPECT_EQ(mesh_is_loaded(), row.loads);
	if (row.message) EXPECT_TRUE(log_has(row.message)) << "expected: " << row.message;
	if (!row.loads) EXPECT_EQ(mesh_cells(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(rows, mesh_corruption_test, ::testing::ValuesIn(corruption_rows),
	[](const ::testing::TestParamInfo<corruption_row> &info) {
		// Test names may hold only letters, digits and underscores, so "submesh width 0" becomes
		// submesh_width_0. The names must also be unique, so two rows may not differ in
		// punctuation alone. The cast keeps isalnum from being given a negative value.
		std::string name = info.param.what;
		for (char &c : name)
		{
			if (!isalnum(static_cast<unsigned char>(c))) c = '_';
		}
		return name;
	});

// Heights and terrain ------------------------------------------------------------------

// The height formula as the table gives it, for points inside the map.
int32_t reference_height(const map_fixture &map, int32_t x, int32_t y, int mode)
{
	// Indexed by triangle code, then corner, giving column and row steps from the cell. Codes 0
	// and 1 are the secondary and primary triangles of an even cell, 2 and 3 those of an odd one.
	// The first corner is the one at the right angle, from which both rises are measured.
	static const int corners[4][3][2] = {{{0, 1}, {1, 1}, {0, 0}}, {{1, 0}, {0, 0}, {1, 1}}, {{0, 0}, {1, 0}, {0, 1}}, {{1, 1}, {0, 1}, {1, 0}}};
	int32_t width = fixture_width(map), height = fixture_height(map);
	// A cell is 512 units wide. Shifting and masking also work below zero: x = -1 gives cell -1
	// with fx = 511, where a division would have rounded to cell 0.
	int32_t ui = x >> 9, uj = y >> 9, fx = x & 511, fy = y & 511;
	// Only the cell that is read is clamped to the map. Parity and fractions come from the
	// unclamped position, so the pattern of triangles goes on past the edge.
	int32_t i = std::clamp(ui, 0, width - 1), j = std::clamp(uj, 0, height - 1);
	int parity = (ui ^ uj) & 1;
	// Even cells are split along the diagonal from the cell's own point, odd cells along the other
	// one. A point exactly on the diagonal counts as primary.
	bool primary = parity ? fy >= 512 - fx : fx >= fy;
	int code = 2 * parity + primary;
	// Each pair holds the distances from the right-angled corner along the two edges. For code 1
	// at fx = 300, fy = 100 the weights are 212 towards the cell's own point and 100 towards the
	// opposite one.
	const int32_t weights[4][2] = {{fx, 512 - fy}, {512 - fx, fy}, {fx, fy}, {512 - fx, 512 - fy}};
	int32_t h[3];
	for (int corner = 0; corner < 3; corner++)
	{
		int32_t ci = i + corners[code][corner][0], cj = j + corners[code][corner][1];
		// A corner beyond the last column or row is replaced as a whole by the cell's own point,
		// not moved back along one axis.
		if (ci >= width || cj >= height) ci = i, cj = j;
		const mesh_cell &cell = map.cells[static_cast<size_t>(cj) * width + ci];
		// Either media bit makes the corner count as covered, whichever triangle it was set for.
		bool media = (cell.flags & (FLAG(11) | FLAG(12))) != 0;
		h[corner] = mode == _mesh_height_ground ? cell.height : mode == _mesh_height_media ? cell.media_height : media ? cell.media_height : cell.height;
	}
	// The weights are in 512ths, so the sum is shifted down by 9 at the end. The shift rounds
	// towards minus infinity, so a falling slope rounds differently from what a division would
	// give.
	return h[0] + (((h[1] - h[0]) * weights[code][0] + (h[2] - h[0]) * weights[code][1]) >> 9);
}

class mesh_runtime_test : public mesh_test
{
protected:
	// Stays as it was written to the tag, so tests compare the engine's answers with the source
	// cells and not with cells the load has changed.
	map_fixture map;

	void SetUp() override
	{
		// The base class has to run first, because the landscape tag and the store used below come
		// from it. If the load then fails, the fatal check keeps the test body from running.
		mesh_test::SetUp();
		fill_pattern_cells(&map);
		ASSERT_TRUE(mesh_load_map(write_map(build_map_data(map, landscape))));
	}

	// Valid for 0 to 31 in both directions only, since the width of 32 is fixed here and nothing
	// is clamped.
	int16_t height_of(int32_t i, int32_t j) const { return map.cells[static_cast<size_t>(j) * 32 + i].height; }
};

TEST_F(mesh_runtime_test, heights_at_mesh_points_are_the_points_own)
{
	for (int32_t j = 0; j < 32; j++)
	for (int32_t i = 0; i < 32; i++)
	{
		SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
		// At a mesh point both fractions are 0. An even cell then weighs its own point with the
		// full 512, and an odd cell starts from it with weights of 0, so the height comes out
		// exactly, in the last row and column too.
		EXPECT_EQ(mesh_height_at(512 * i, 512 * j, _mesh_height_ground), height_of(i, j));
		EXPECT_EQ(mesh_height_at(512 * i, 512 * j, _mesh_height_media), map.cells[static_cast<size_t>(j) * 32 + i].media_height);
	}
}

TEST_F(mesh_runtime_test, diagonal_midpoints_average_the_diagonal_corners)
{
	const std::pair<int32_t, int32_t> cells[] = {{2, 2}, {3, 2}, {2, 3}, {17, 20}, {18, 20}, {30, 30}, {30, 29}};
	for (const auto &cell : cells)
	{
		int32_t i = cell.first, j = cell.second;
		SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
		bool even = ((i ^ j) & 1) == 0;
		// The midpoint lies on the split, where both weights are 256 and the right-angled corner
		// cancels out. Shifting by 1 rounds down just as the formula's shift by 9 does, also for
		// negative sums.
		int32_t expected = even ? (height_of(i, j) + height_of(i + 1, j + 1)) >> 1 : (height_of(i + 1, j) + height_of(i, j + 1)) >> 1;
		EXPECT_EQ(mesh_height_at(512 * i + 256, 512 * j + 256, _mesh_height_ground), expected);
	}
}

TEST_F(mesh_runtime_test, heights_follow_the_formula_inside_and_outside_the_map)
{
	// The odd steps don't divide 512, so the points fall at ever different places inside their
	// cells. 700 units reach past the cell next to the edge and into the one after it.
	for (int32_t y = -700; y < 32 * 512 + 700; y += 173)
	for (int32_t x = -700; x < 32 * 512 + 700; x += 211)
	{
		SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
		for (int mode = 0; mode < NUMBER_OF_MESH_HEIGHT_MODES; mode++)
		{
			EXPECT_EQ(mesh_height_at(x, y, static_cast<int16_t>(mode)), reference_height(map, x, y, mode));
		}
	}
	// Past the last column the missing corners are the edge cell's own point.
	int32_t j = 10;
	EXPECT_EQ(mesh_height_at(32 * 512 + 5, 512 * j, _mesh_height_ground),
		reference_height(map, 32 * 512 + 5, 512 * j, _mesh_height_ground));
}

TEST_F(mesh_runtime_test, surface_mode_takes_media_where_a_corner_has_it)
{
	// Cell (6, 5) lies in the media block; (20, 20) is dry.
	EXPECT_EQ(mesh_height_at(6 * 512, 5 * 512, _mesh_height_surface), map.cells[5 * 32 + 6].media_height);
	EXPECT_EQ(mesh_height_at(20 * 512, 20 * 512, _mesh_height_surface), height_of(20, 20));
	// Being under media depends on the triangle the point falls in and not on the height there, so
	// one cell can give both answers, as the last two checks show.
	EXPECT_TRUE(mesh_point_under_media(6 * 512 + 300, 5 * 512 + 100));
	EXPECT_FALSE(mesh_point_under_media(20 * 512 + 300, 20 * 512 + 100));
	// (12, 6) has only its primary triangle under media (even: fx >= fy).
	EXPECT_TRUE(mesh_point_under_media(12 * 512 + 400, 6 * 512 + 100));
	EXPECT_FALSE(mesh_point_under_media(12 * 512 + 100, 6 * 512 + 400));
}

TEST_F(mesh_runtime_test, model_covered_cell_reports_minus_4096_everywhere)
{
	mesh_get_cell(9, 14)->flags |= FLAG(_cell_model_covered_bit);
	for (int32_t dy : {0, 100, 511})
	for (int32_t dx : {0, 256, 511})
	for (int mode = 0; mode < NUMBER_OF_MESH_HEIGHT_MODES; mode++)
	{
		// The mark overrides all height modes and both triangles, so callers get a fixed value in
		// place of a height they could mistake for ground.
		EXPECT_EQ(mesh_height_at(9 * 512 + dx, 14 * 512 + dy, static_cast<int16_t>(mode)), MESH_MODEL_COVERED_HEIGHT);
	}
	// The next cell carries no mark and still gives a computed height.
	EXPECT_NE(mesh_height_at(10 * 512 + 1, 14 * 512, _mesh_height_ground), MESH_MODEL_COVERED_HEIGHT);
}

TEST_F(mesh_runtime_test, triangle_codes_and_terrain)
{
	struct triangle_row
	{
		int32_t x, y;
		int16_t code;
	};
	// The code is 2 * parity + primary. In cell (1, 0) the point (256, 256) has fy >= 512 - fx, so
	// it is primary with code 3; one unit to the left the limit is 257 and the code is 2.
	const triangle_row rows[] = {
		{0, 0, 1}, {511, 0, 1}, {0, 511, 0}, {300, 299, 1}, {299, 300, 0},     // cell (0, 0), even
		{512, 0, 2}, {512 + 511, 1, 3}, {512 + 256, 256, 3}, {512 + 255, 256, 2}, // cell (1, 0), odd
		{-1, 0, 2},                                                                // cell (-1, 0), odd
	};
	for (const triangle_row &row : rows)
	{
		SCOPED_TRACE(std::to_string(row.x) + "," + std::to_string(row.y));
		EXPECT_EQ(mesh_triangle_code(row.x, row.y), row.code);
	}
	const mesh_cell *cell = mesh_get_cell(3, 4);
	// The low four bits are the terrain of the primary triangle and the next four that of the
	// secondary. In this odd cell 500 >= 512 - 500 selects the primary, while 10 >= 512 - 10
	// fails.
	EXPECT_EQ(mesh_terrain_type(3 * 512 + 500, 4 * 512 + 500), cell->flags & 15);      // odd, primary
	EXPECT_EQ(mesh_terrain_type(3 * 512 + 10, 4 * 512 + 10), (cell->flags >> 4) & 15); // odd, secondary
	// A cell outside the map gives null and a log line, unlike the height queries, which clamp.
	EXPECT_EQ(mesh_get_cell(32, 0), nullptr);
	EXPECT_EQ(mesh_get_cell(-1, 3), nullptr);
	EXPECT_TRUE(log_has("(#32,#0) is not a valid mesh point in (#32,#32). - x>=0 && x<mesh_width && y>=0 && y<mesh_height"));
}

TEST_F(mesh_runtime_test, normals_point_up_and_match_the_slope)
{
	const mesh_normal *table = mesh_normal_table();
	EXPECT_EQ(table[0].x, 0);
	EXPECT_EQ(table[0].y, 0);
	EXPECT_EQ(table[0].z, MESH_NORMAL_ONE);
	for (int index = 0; index < NUMBER_OF_MESH_NORMALS; index++)
	{
		double length = std::sqrt(double(table[index].x) * table[index].x + double(table[index].y) * table[index].y + double(table[index].z) * table[index].z);
		// The entries are stored as whole numbers, so their length can only be close to one unit.
		EXPECT_NEAR(length, MESH_NORMAL_ONE, 64) << index;
		EXPECT_GE(table[index].z, 0) << index;
	}
	// Entry 0 is straight up, so a flat cell has normals of 0. The counts of sloped triangles and
	// cells in these tests rely on that.
	EXPECT_EQ(mesh_nearest_normal(0, 0, MESH_NORMAL_ONE), 0);
	EXPECT_EQ(mesh_nearest_normal(table[77].x, table[77].y, table[77].z), 77);

	// Each triangle's normal is the entry nearest to its plane's upward normal,
	// in every cell: the load reuses the normals of triangles it has seen
	// with the same kind and rises, which must never hand one a wrong one.
	static const int corners[4][3][2] = {{{0, 1}, {1, 1}, {0, 0}}, {{1, 0}, {0, 0}, {1, 1}}, {{0, 0}, {1, 0}, {0, 1}}, {{1, 1}, {0, 1}, {1, 0}}};
	// Normals belong to the visible surface, so a covered corner counts with its media height, as
	// in the surface height mode.
	auto surface_of = [&](int32_t i, int32_t j) {
		const mesh_cell &cell = map.cells[static_cast<size_t>(j) * 32 + i];
		return (cell.flags & (FLAG(11) | FLAG(12))) ? cell.media_height : cell.height;
	};
	int32_t sloped = 0;
	// Stops one short of the edge, where all three corners of each triangle still exist.
	for (int32_t j = 0; j < 31; j++)
	for (int32_t i = 0; i < 31; i++)
	for (bool primary : {false, true})
	{
		SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j) + (primary ? " primary" : " secondary"));
		int code = 2 * ((i ^ j) & 1) + primary;
		double p[3][3];
		for (int corner = 0; corner < 3; corner++)
		{
			int32_t ci = i + corners[code][corner][0], cj = j + corners[code][corner][1];
			p[corner][0] = 512.0 * ci;
			p[corner][1] = 512.0 * cj;
			p[corner][2] = surface_of(ci, cj);
		}
		double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
		double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
		// The cross product of the two edges. With this corner order it points down for even cells
		// and up for odd ones, hence the sign below. Its z is 512 * 512 either way, so the length
		// can't be 0.
		double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
		double sign = n[2] < 0 ? -1.0 : 1.0;
		double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
		uint8_t expected = mesh_nearest_normal(static_cast<int32_t>(sign * n[0] / length * 16384), static_cast<int32_t>(sign * n[1] / length * 16384),
			static_cast<int32_t>(sign * n[2] / length * 16384));
		if (expected != 0) sloped++;
		// A point well inside the triangle.
		static const int32_t inside[4][2] = {{100, 400}, {400, 100}, {100, 100}, {400, 400}};
		int32_t x = 512 * i + inside[code][0], y = 512 * j + inside[code][1];
		ASSERT_EQ(mesh_triangle_code(x, y), code);
		// The query returns a pointer into the table, so subtracting the table's start gives the
		// entry's index.
		ASSERT_EQ(mesh_normal_at(x, y) - table, expected) << i << "," << j;
	}
	// There are two triangles in each of the 31 by 31 cells, so this asks for more than half. On a
	// flat pattern the comparisons above would prove little.
	EXPECT_GT(sloped, 31 * 31) << "most of the pattern should slope";
}

// Ridges where triangles of different kinds meet the same two rises: the
// secondary triangle of an even cell and of an odd cell both see rises of
// 50 and ±300, yet lie in different planes. A normal remembered by the
// rises alone would be handed to the wrong kind.
TEST_F(mesh_runtime_test, normals_of_triangles_with_equal_rises_follow_their_kind)
{
	mesh_cell *cells = mesh_cells();
	ASSERT_NE(cells, nullptr);
	for (int32_t j = 0; j < 32; j++)
	for (int32_t i = 0; i < 32; i++)
	{
		mesh_cell &cell = cells[static_cast<size_t>(j) * 32 + i];
		// Rows alternate by 300 while columns rise by 50. In cell (0, 0) the secondary triangle
		// starts at its corner (0, 1) and sees +50 and -300. In cell (0, 1), which is odd, it
		// starts at its own point and sees the same two numbers, but the ground now falls with y
		// instead of rising.
		cell.height = static_cast<int16_t>(50 * i + 300 * (j & 1));
		// Without the media bits the surface is the height just set.
		cell.flags = static_cast<uint16_t>(cell.flags & ~(FLAG(11) | FLAG(12)));
	}
	// Changing cells doesn't refresh their normals, so the stored ones are out of date until this
	// call. The range excludes its end, as the row by row calls in the next test show.
	mesh_update_normals(0, 0, 32, 32);
	const mesh_normal *table = mesh_normal_table();
	static const int32_t inside[4][2] = {{100, 400}, {400, 100}, {100, 100}, {400, 400}};
	for (int32_t j = 0; j < 31; j++)
	for (int32_t i = 0; i < 31; i++)
	for (int primary = 0; primary < 2; primary++)
	{
		int code = 2 * ((i ^ j) & 1) + primary;
		// The plane through the cell's corners, as the triangle's corners span it.
		static const int corners[4][3][2] = {{{0, 1}, {1, 1}, {0, 0}}, {{1, 0}, {0, 0}, {1, 1}}, {{0, 0}, {1, 0}, {0, 1}}, {{1, 1}, {0, 1}, {1, 0}}};
		double p[3][3];
		for (int corner = 0; corner < 3; corner++)
		{
			int32_t ci = i + corners[code][corner][0], cj = j + corners[code][corner][1];
			p[corner][0] = 512.0 * ci;
			p[corner][1] = 512.0 * cj;
			// Taken from the formula and not from the cells, so the expected normals don't depend
			// on what was written into the map.
			p[corner][2] = 50.0 * ci + 300.0 * (cj & 1);
		}
		double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
		double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
		double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
		double sign = n[2] < 0 ? -1.0 : 1.0, length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
		uint8_t expected = mesh_nearest_normal(static_cast<int32_t>(sign * n[0] / length * 16384), static_cast<int32_t>(sign * n[1] / length * 16384),
			static_cast<int32_t>(sign * n[2] / length * 16384));
		int32_t x = 512 * i + inside[code][0], y = 512 * j + inside[code][1];
		ASSERT_EQ(mesh_normal_at(x, y) - table, expected) << i << "," << j << " code " << code;
	}
}

// A map large enough for its normals to be worked out on two threads at
// load: every cell must get what the work gives one row at a time, the rows
// where the two halves meet included.
TEST_F(mesh_test, normals_of_a_large_map_are_those_of_one_row_at_a_time)
{
	map_fixture map;
	// 8 submeshes of 32 cells give 256 cells each way.
	map.submesh_width = map.submesh_height = 8;
	fill_pattern_cells(&map);
	ASSERT_TRUE(mesh_load_map(write_map(build_map_data(map, landscape))));
	int32_t width = mesh_width(), height = mesh_height();
	ASSERT_EQ(width, 256);
	mesh_cell *cells = mesh_cells();
	std::vector<uint16_t> loaded(static_cast<size_t>(width) * height);
	for (size_t index = 0; index < loaded.size(); index++) loaded[index] = cells[index].normals;
	// The same whole-map work again, over normals spoiled first.
	for (size_t index = 0; index < loaded.size(); index++) cells[index].normals = 0xFFFF;
	mesh_update_normals(0, 0, width, height);
	for (size_t index = 0; index < loaded.size(); index++) ASSERT_EQ(cells[index].normals, loaded[index]) << index % width << "," << index / width;
	for (size_t index = 0; index < loaded.size(); index++) cells[index].normals = 0xFFFF;
	// One row per call leaves nothing to divide up or to carry over from other rows, so this is
	// the plain result the others are measured against. The normals are spoiled again before it
	// for the same reason as above.
	for (int32_t j = 0; j < height; j++) mesh_update_normals(0, j, width, j + 1);
	for (size_t index = 0; index < loaded.size(); index++) ASSERT_EQ(cells[index].normals, loaded[index]) << index % width << "," << index / width;
	int32_t sloped = 0;
	// Counts cells in which at least one of the two triangles isn't flat.
	for (uint16_t normals : loaded) sloped += normals != 0;
	EXPECT_GT(sloped, width * height / 2);
}

// The quick search must pick exactly what the scan picks: unit vectors as
// the cells give them, vectors anywhere (inside and outside the grid the
// search keeps, on the edges of its boxes), and exact ties between two
// entries, where the lower index wins.
void expect_the_entries_the_full_scan_picks(void)
{
	const mesh_normal *table = mesh_normal_table();
	std::vector<std::array<int32_t, 3>> vectors;
	// A fixed seed, so a mismatch shows up again on the next run.
	std::mt19937 random(16);
	std::uniform_real_distribution<double> unit(-1.0, 1.0);
	for (int count = 0; count < 200000; count++)
	{
		// The z part is made positive because the table's entries never point down. Vectors that
		// do point down come from the next group.
		double v[3] = {unit(random), unit(random), std::fabs(unit(random))};
		double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
		// Dividing by a length near 0 would give meaningless components.
		if (length < 1e-6) continue;
		vectors.push_back({static_cast<int32_t>(v[0] / length * 16384), static_cast<int32_t>(v[1] / length * 16384), static_cast<int32_t>(v[2] / length * 16384)});
	}
	std::uniform_int_distribution<int32_t> anywhere(-40000, 40000);
	for (int count = 0; count < 100000; count++) vectors.push_back({anywhere(random), anywhere(random), anywhere(random)});
	// The steps follow multiples of 512, and each point is tried on the multiple and one unit
	// below it, where rounding to the wrong box would show. 16896 is one step past the unit length
	// of 16384, so the outside of the grid is reached too.
	for (int32_t x = -16896; x <= 16896; x += 512)
	for (int32_t y = -16896; y <= 16896; y += 1024)
	for (int32_t z = -512; z <= 16896; z += 512)
	for (int32_t edge : {-1, 0})
	{
		vectors.push_back({x + edge, y + edge, z + edge});
	}
	int32_t ties = 0;
	for (int a = 0; a < NUMBER_OF_MESH_NORMALS; a++)
	{
		vectors.push_back({table[a].x, table[a].y, table[a].z});
		for (int b = a + 1; b < NUMBER_OF_MESH_NORMALS; b++)
		{
			int32_t sum[3] = {table[a].x + table[b].x, table[a].y + table[b].y, table[a].z + table[b].z};
			// Joining the three sums with OR tests them all for oddness at once. An odd sum has no
			// whole midpoint, and rounding it would break the tie.
			if ((sum[0] | sum[1] | sum[2]) & 1) continue;
			// The midpoint is exactly as far from both.
			std::array<int32_t, 3> midpoint = {sum[0] / 2, sum[1] / 2, sum[2] / 2};
			vectors.push_back(midpoint);
			// Often some third entry lies nearer to the midpoint than either of the two. The tie
			// counts only when the scan picks a, which is then the nearest entry, tied with b, and
			// has the lower index.
			if (nearest_normal_by_scan(table, midpoint[0], midpoint[1], midpoint[2]) == a) ties++;
		}
	}
	EXPECT_GT(ties, 0) << "no exact tie was tried";
	int32_t mismatches = 0;
	for (const std::array<int32_t, 3> &v : vectors)
	{
		uint8_t expected = nearest_normal_by_scan(table, v[0], v[1], v[2]);
		uint8_t found = mesh_nearest_normal(v[0], v[1], v[2]);
		// Every mismatch is counted but only the first ten are printed, since one error in the
		// search could produce thousands. The indices are cast to int because a uint8_t would be
		// printed as a character.
		if (found != expected && ++mismatches <= 10) ADD_FAILURE() << v[0] << "," << v[1] << "," << v[2] << ": " << int(found) << " instead of " << int(expected);
	}
	EXPECT_EQ(mismatches, 0) << "of " << vectors.size();
}

TEST_F(mesh_test, nearest_normal_is_the_entry_the_full_scan_picks)
{
	expect_the_entries_the_full_scan_picks();
}

// The same with the boxes for unit vectors built ahead by the preparing
// thread, which the search waits for.
TEST_F(mesh_test, nearest_normal_built_ahead_is_the_entry_the_full_scan_picks)
{
	mesh_prepare_blocks(1 << 20);
	expect_the_entries_the_full_scan_picks();
}

// The derived pass never touches row 0 and column 0; elsewhere it clears the
// run-time marks and sets shore and submerged from the four cells around.
TEST_F(mesh_test, derived_flags_spare_row_0_and_column_0)
{
	map_fixture map;
	fill_pattern_cells(&map);
	for (int32_t index = 0; index < 32; index++)
	{
		map.cells[static_cast<size_t>(index)].flags |= FLAG(_cell_fire_mark_bit) | FLAG(_cell_secondary_media_bit);
		// Cell 0 belongs to both the row and the column and so gets all three marks.
		map.cells[static_cast<size_t>(index) * 32].flags |= FLAG(_cell_model_covered_bit);
	}
	// The same kind of marks on an inner cell, which the load has to clear. This sets it apart
	// from the edge cells.
	map.cells[20 * 32 + 20].flags |= FLAG(_cell_fire_mark_bit) | FLAG(_cell_model_covered_bit);
	ASSERT_TRUE(mesh_load_map(write_map(build_map_data(map, landscape))));

	// The first pass sees the cells as the load left them, the second after one more update over
	// the whole map. Running the derivation again must change nothing that is checked here.
	for (int pass = 0; pass < 2; pass++)
	{
		SCOPED_TRACE(pass);
		for (int32_t index = 0; index < 32; index++)
		{
			// The fire mark never reaches the file; everything else stays.
			uint16_t stored = static_cast<uint16_t>(~FLAG(_cell_fire_mark_bit));
			EXPECT_EQ(mesh_get_cell(index, 0)->flags, map.cells[static_cast<size_t>(index)].flags & stored) << index;
			EXPECT_EQ(mesh_get_cell(0, index)->flags, map.cells[static_cast<size_t>(index) * 32].flags & stored) << index;
		}
		const mesh_cell *cell = mesh_get_cell(20, 20);
		EXPECT_FALSE(TEST_FLAG(cell->flags, _cell_fire_mark_bit));
		EXPECT_FALSE(TEST_FLAG(cell->flags, _cell_model_covered_bit));
		// Inside the media block all four cells around are covered.
		EXPECT_TRUE(TEST_FLAG(mesh_get_cell(7, 6)->flags, _cell_submerged_bit));
		EXPECT_TRUE(TEST_FLAG(mesh_get_cell(7, 6)->flags, _cell_shore_bit));
		// Just beyond it only some are: shore, not submerged.
		EXPECT_TRUE(TEST_FLAG(mesh_get_cell(11, 9)->flags, _cell_shore_bit));
		EXPECT_FALSE(TEST_FLAG(mesh_get_cell(11, 9)->flags, _cell_submerged_bit));
		EXPECT_FALSE(TEST_FLAG(mesh_get_cell(20, 20)->flags, _cell_shore_bit));
		// Row 1 lies next to the covered row 0.
		EXPECT_TRUE(TEST_FLAG(mesh_get_cell(5, 1)->flags, _cell_shore_bit));
		mesh_update_derived_data(0, 0, 32, 32);
	}
	// Shore and submerged are only ever set.
	mesh_get_cell(7, 6)->flags &= static_cast<uint16_t>(~(FLAG(11) | FLAG(12)));
	// The cell has lost its own media but lies inside the updated range, and still stays
	// submerged. Code that removes media has to clear the derived bits itself.
	mesh_update_derived_data(5, 5, 10, 10);
	EXPECT_TRUE(TEST_FLAG(mesh_get_cell(7, 6)->flags, _cell_submerged_bit));
}

// Segment walk ----------------------------------------------------------------------------

struct walk_record
{
	std::vector<std::pair<int, int>> cells;
	// The number of cells after which the walk is told to stop. The default is never reached.
	size_t stop_at = SIZE_MAX;
};

int record_cell(int16_t i, int16_t j, const world_point2d *, const world_point2d *, void *context)
{
	walk_record *record = static_cast<walk_record *>(context);
	// Recorded before the comparison, so the cell at which the walk stops is part of the list.
	record->cells.emplace_back(i, j);
	return record->cells.size() == record->stop_at;
}

// Whether the segment passes through the cell's square, grown by slack.
bool segment_meets_cell(const world_point2d &a, const world_point2d &b, int i, int j, double slack)
{
	double x0 = 512.0 * i - slack, x1 = 512.0 * (i + 1) + slack, y0 = 512.0 * j - slack, y1 = 512.0 * (j + 1) + slack;
	double t0 = 0, t1 = 1, dx = b.x - a.x, dy = b.y - a.y;
	// Clips the line against the four sides in turn. For (100, 100) to (2000, 100) and cell (1, 0)
	// without slack, it enters at 412 / 1900 = 0.22 and leaves at 924 / 1900 = 0.49, so the two
	// meet.
	const double p[4] = {-dx, dx, -dy, dy}, q[4] = {a.x - x0, x1 - a.x, a.y - y0, y1 - a.y};
	for (int k = 0; k < 4; k++)
	{
		if (p[k] == 0)
		{
			// The segment runs parallel to this side, so it can't cross it: it is either outside
			// for its whole length or not limited by this side at all. This also avoids a division
			// by 0.
			if (q[k] < 0) return false;
			continue;
		}
		double t = q[k] / p[k];
		// A negative p means the line comes in through this side, which can only raise the start;
		// otherwise it goes out and can only lower the end. The segment meets the cell if some
		// stretch is left.
		if (p[k] < 0) t0 = std::max(t0, t);
		else t1 = std::min(t1, t);
	}
	return t0 <= t1;
}

TEST(mesh_walk, visits_connected_cells_along_the_segment)
{
	const std::pair<world_point2d, world_point2d> segments[] = {
		{{100, 100}, {300, 400}},          // one cell
		{{100, 100}, {2000, 100}},         // along a row
		{{100, 2000}, {100, 100}},         // up a column
		{{100, 100}, {1800, 700}},         // x major, right and down
		{{100, 100}, {1800, 1100}},        // x major, a row crossed in the last column
		{{100, 100}, {1100, 1800}},        // y major, a column crossed in the last row
		{{1800, 1100}, {100, 100}},        // the same backwards
		{{5000, 3000}, {200, 2500}},       // x major, left and up
		{{700, 100}, {1500, 5000}},        // y major, down
		{{4000, 9000}, {2500, 600}},       // y major, up and left
		{{256, 256}, {40000 + 256, 39000}}, // long: differences beyond 16 bits
		{{100, 60000}, {70000, 200}},      // long the other way
		{{-600, 300}, {900, -800}},        // outside the map
	};
	for (const auto &segment : segments)
	{
		const world_point2d &a = segment.first, &b = segment.second;
		SCOPED_TRACE(std::to_string(a.x) + "," + std::to_string(a.y) + " to " + std::to_string(b.x) + "," + std::to_string(b.y));
		walk_record record;
		// False means the visitor never asked to stop and the walk reached the end.
		EXPECT_FALSE(mesh_walk_segment(&a, &b, record_cell, &record));
		ASSERT_FALSE(record.cells.empty());
		// The shift rounds down for negative coordinates: the last segment starts at x = -600,
		// which is column -2, and ends at y = -800, which is row -2.
		EXPECT_EQ(record.cells.front(), std::make_pair(a.x >> 9, a.y >> 9));
		EXPECT_EQ(record.cells.back(), std::make_pair(b.x >> 9, b.y >> 9));
		// The slope has 8 fractional bits, which long segments feel.
		double slack = 2.0 + (std::abs(b.x - a.x) + std::abs(b.y - a.y)) / 256.0;
		std::set<std::pair<int, int>> seen;
		for (size_t index = 0; index < record.cells.size(); index++)
		{
			const auto &cell = record.cells[index];
			EXPECT_TRUE(seen.insert(cell).second) << "visited twice: " << cell.first << "," << cell.second;
			EXPECT_TRUE(segment_meets_cell(a, b, cell.first, cell.second, slack)) << "off the line: " << cell.first << "," << cell.second;
			if (index == 0) continue;
			const auto &previous = record.cells[index - 1];
			// Exactly one step in one direction, so the walk may not cut a corner diagonally and
			// skip a cell the segment brushes.
			EXPECT_EQ(std::abs(cell.first - previous.first) + std::abs(cell.second - previous.second), 1) << index;
		}
	}
}

TEST(mesh_walk, stops_at_the_first_non_zero_visit)
{
	world_point2d a = {100, 100}, b = {5000, 100};
	walk_record record;
	record.stop_at = 3;
	EXPECT_TRUE(mesh_walk_segment(&a, &b, record_cell, &record));
	EXPECT_EQ(record.cells.size(), 3u);
	// Resets the list and the stop count. Old entries would make the count start at 3 and never
	// equal 1.
	record = {};
	record.stop_at = 1;
	// A segment without length still visits the one cell it lies in, so a visitor that stops there
	// is obeyed.
	EXPECT_TRUE(mesh_walk_segment(&a, &a, record_cell, &record));
}

} // namespace
