// mesh_file.cpp: the stored form of a map: header and cell descriptions,
// defaults and upgrade, the checks of a data block and its assembly.
#include "mesh_file.h"

#include "error_manager.h"
#include "string_lists.h"
#include "tag_files/monolithic_file_writer.h"

#include <algorithm>
#include <climits>
#include <cstring>

// Converts maps between their stored bytes and the structures in memory. On the reading side the
// header is decoded and, for an older map, upgraded step by step; mesh_data_check then tests its
// sizes and offsets against the data block, and mesh_data_locate turns them into pointers, so the
// check has to come first. On the writing side mesh_data_assemble lays out the sections, encodes
// the header and appends each section in the order of its offset. The byte-swap codes below drive
// both directions. The title functions need only the header and a description string list.
static const byte_swap_code mesh_header_codes[] = {
	_begin_bs_array, 1,
	_4byte, _4byte, _2byte, _2byte, _4byte, _4byte, 4,
	_4byte, _4byte, 4,
	_4byte, _4byte, _4byte, 4,
	_4byte, _4byte, _4byte, 4,
	_4byte, _4byte, _4byte, _4byte, _4byte,
	_2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte,
	_4byte, _2byte, 2, _2byte, _2byte, _2byte, _2byte,
	// 124..199: references, map actions, engine fields, coverage
	_begin_bs_array, 19, _4byte, _end_bs_array,
	4, _4byte, _4byte, 4,
	_2byte, _2byte, _2byte, _2byte, _2byte, 2,
	_4byte, _4byte, _4byte, _4byte,
	_2byte, _2byte, _2byte, _2byte,
	// 252..299: engine fields, reverb, connectors
	_begin_bs_array, 12, _4byte, _end_bs_array,
	MESH_ENGINE_BLOCK_SIZE,
	_4byte, _2byte, _2byte, _2byte, _2byte, _4byte, _4byte, _4byte,
	32, _4byte, 442, 14, 16,
	_end_bs_array};

// Bare numbers are bytes passed over unconverted, here object_link and second_link. Conversions
// and gaps together have to span one cell: 2 + 2 + 2 + 2 + 2 + 2 = 12.
static const byte_swap_code mesh_cell_codes[] = {_begin_bs_array, 1, _2byte, _2byte, _2byte, 2, _2byte, 2, _end_bs_array};

// The static_asserts in the header guard the struct's layout, not these codes, so a field that
// changes width or position needs its code changed with it.
const bs_definition mesh_header_definition = {"mesh header", MESH_HEADER_SIZE, mesh_header_codes};
const bs_definition mesh_cell_definition = {"mesh cell", MESH_CELL_SIZE, mesh_cell_codes};

int32_t mesh_expected_cells_size(const mesh_header *header)
{
	// At the limit 1023 × 32 = 32736 still fits a signed 16-bit number; 1024 × 32 = 32768 would
	// not.
	if (header->submesh_width < 1 || header->submesh_width > MAXIMUM_SUBMESH_COUNT) return NONE;
	if (header->submesh_height < 1 || header->submesh_height > MAXIMUM_SUBMESH_COUNT) return NONE;
	// Multiplied in 64 bits because two valid counts can still exceed 32: 2 × 2 submeshes give 64
	// × 64 × 12 = 49152 bytes, but 1023 × 1023 give about 12.9 billion, which returns NONE.
	int64_t size = static_cast<int64_t>(header->submesh_width) * MESH_POINTS_PER_SUBMESH * header->submesh_height * MESH_POINTS_PER_SUBMESH *
		MESH_CELL_SIZE;
	return size > INT32_MAX ? NONE : static_cast<int32_t>(size);
}

bool mesh_header_decode(const void *data, int32_t size, mesh_header *header)
{
	if (!data || size < MESH_HEADER_SIZE) return false;
	// The conversion runs in place on this copy, so the caller's bytes stay in disk order and need
	// no alignment. Nothing in the fields is judged here; that is mesh_data_check's part.
	memcpy(header, data, sizeof(*header));
	byte_swap_structures(&mesh_header_definition, header, 1);
	return true;
}

std::string mesh_title(const void *map_data, int32_t size, const char *tag_name,
	const std::function<bool(tag subgroup_tag, std::string *data)> &find_list, std::string *problem)
{
	// The tag name stands unless the last branch below replaces it. Each failing branch sets only
	// the reason, so the caller gets a usable title even when a problem is reported.
	std::string title = tag_name ? tag_name : "";
	std::string reason;
	mesh_header header;
	std::string data;
	std::vector<std::string> lines;
	char code[FOUR_CHARACTER_CODE_TEXT_SIZE];
	// The decode has to come first: the header is not filled in when it fails, and the second test
	// reads it.
	if (!mesh_header_decode(map_data, size, &header) || header.map_string_list == static_cast<tag>(NONE))
	{
		// No description to take a title from: the tag name is the title.
		// (A header too short to read is the map's damage, which the
		// store reports when it loads the map.)
	}
	else if (!find_list(header.map_string_list, &data))
	{
		reason = std::string("its description string list '") + four_character_code_text(header.map_string_list, code) + "' is not there";
	}
	else if (!string_list_parse(data.data(), static_cast<int32_t>(data.size()), &lines, &reason))
	{
		// The parser has put its own message in reason; the right side is built from it in full
		// before the assignment overwrites it.
		reason = std::string("its description string list '") + four_character_code_text(header.map_string_list, code) + "' is damaged: " + reason;
	}
	else if (lines.empty() || lines[0].empty())
	{
		reason = std::string("its description string list '") + four_character_code_text(header.map_string_list, code) + "' has no title line";
	}
	else
	{
		title = lines[0];
	}
	// Applies to the tag name as well as to a title line. The limit counts bytes: a text of 70 is
	// cut to its first 63.
	if (title.size() > MAXIMUM_MAP_TITLE_LENGTH) title.resize(MAXIMUM_MAP_TITLE_LENGTH);
	if (problem) *problem = reason;
	return title;
}

void mesh_titles_for_archive(monolithic_file_tag *tags, int32_t count, std::vector<std::string> *titles, std::vector<std::string> *problems)
{
	// Sized once: the tags keep pointers into it.
	titles->assign(static_cast<size_t>(std::max(count, 0)), std::string());
	problems->clear();
	// The first string list with the wanted subgroup tag decides. If its data is unusable the
	// search ends with false instead of going on to a later duplicate.
	auto find_list = [tags, count](tag subgroup_tag, std::string *data) {
		for (int32_t index = 0; index < count; index++)
		{
			const monolithic_file_tag *list = &tags[index];
			if (list->group_tag != STRING_LIST_DEFINITION_GROUP_TAG || list->subgroup_tag != subgroup_tag) continue;
			if (list->size < 0 || (list->size > 0 && !list->data)) return false;
			data->assign(static_cast<const char *>(list->data), static_cast<size_t>(list->size));
			return true;
		}
		return false;
	};
	for (int32_t index = 0; index < count; index++)
	{
		monolithic_file_tag *map = &tags[index];
		if (map->group_tag != MESH_GROUP_TAG) continue;
		std::string problem;
		// Titles share their index with the tags, so entries of tags that are not maps stay empty.
		std::string &title = (*titles)[static_cast<size_t>(index)];
		title = mesh_title(map->data, map->size, map->name, find_list, &problem);
		// Taken only after the assignment, which may move the string's text. The pointer holds as
		// long as the caller leaves titles unchanged.
		map->printable_name = title.c_str();
		if (!problem.empty()) problems->push_back(std::string("'") + map->name + "': " + problem);
	}
}

void mesh_header_encode(const mesh_header *header, void *data)
{
	// Works on a copy, so the caller's header keeps its run-time slots and resolved indices after
	// a save.
	mesh_header stored = *header;
	memset(stored.mesh_cells_slot, 0, sizeof(stored.mesh_cells_slot));
	memset(stored.marker_palette_slot, 0, sizeof(stored.marker_palette_slot));
	memset(stored.markers_slot, 0, sizeof(stored.markers_slot));
	memset(stored.map_actions_slot, 0, sizeof(stored.map_actions_slot));
	// Only these two of the seven indices are cleared; the others go out with the values they
	// hold, in memory order.
	stored.resolved_indices[_mesh_landscape_collection_slot] = 0;
	stored.resolved_indices[_mesh_media_slot] = 0;
	byte_swap_structures(&mesh_header_definition, &stored, 1);
	memcpy(data, &stored, sizeof(stored));
}

// Shared by new maps and the upgrade step from version 7, so a changed value here affects both.
static void set_shading_defaults(mesh_header *header)
{
	static const uint16_t dark[4] = {0, 0, 3932, 0};
	static const uint16_t light[4] = {65535, 41287, 0, 0};
	header->shading_dark_amount = 230;
	header->shading_light_amount = 25;
	memcpy(header->shading_dark_color, dark, sizeof(dark));
	memcpy(header->shading_light_color, light, sizeof(light));
	// In 16.16 fixed point 62259 / 65536 is about 0.95.
	header->shading_midpoint = 62259;
}

// Also the last upgrade step. Only the first of the three fields at 504 is set: a new map has the
// other two at 0 from its memset, an upgraded one keeps what was stored.
static void set_version_11_defaults(mesh_header *header)
{
	header->map_string_list_2 = static_cast<tag>(NONE);
	header->engine_words_496[0] = NONE;
	header->engine_words_496[1] = NONE;
	header->engine_words_496[2] = NONE;
	header->engine_words_496[3] = 0;
	header->engine_fields_504[0] = 0;
}

void mesh_header_new(mesh_header *header, tag landscape_collection, tag media, int16_t submesh_width, int16_t submesh_height)
{
	memset(header, 0, sizeof(*header));
	header->landscape_collection = landscape_collection;
	header->media = media;
	header->submesh_width = submesh_width;
	header->submesh_height = submesh_height;
	// Reads the submesh counts, so they have to be set before it. An invalid count gives NONE,
	// stored as 0; such a header does not pass mesh_data_check.
	header->mesh_size = mesh_expected_cells_size(header);
	if (header->mesh_size < 0) header->mesh_size = 0;
	header->data_offset = MESH_HEADER_SIZE;
	header->data_size = header->mesh_size;
	// The six sections after the cells start empty, all at the end of the cells: for 2 × 2
	// submeshes each has offset 49152 and size 0, which the section check accepts.
	header->marker_palette_offset = header->markers_offset = header->mesh_size;
	header->map_actions_offset = header->media_coverage_region_offset = header->mesh_size;
	header->mesh_lod_data_offset = header->connectors_offset = header->mesh_size;
	header->mesh_lighting = DEFAULT_MESH_LIGHTING;
	header->connector_definitions = static_cast<tag>(NONE);
	header->reserved_reference = static_cast<tag>(NONE);
	set_shading_defaults(header);
	header->ceiling_height = 2048;
	header->ambient_sound = static_cast<tag>(NONE);
	// 140..191: the string list, the secondary collection and the engine fields between.
	memset(&header->map_string_list, 0xFF, offsetof(mesh_header, media_coverage_region_offset) - offsetof(mesh_header, map_string_list));
	header->wind = static_cast<tag>(NONE);
	header->blood_color[0] = 65535;
	header->reverb_environment = 0;
	header->reverb_volume = 0.5f;
	header->reverb_decay_time = 1.493f;
	header->reverb_damping = 0.5f;
	set_version_11_defaults(header);
	// The memset at the top left these at 0, which would read as a resolved index; -1 means none.
	for (int16_t &slot : header->resolved_indices) slot = NONE;
}

bool mesh_header_upgrade(mesh_header *header, int32_t stored_version)
{
	// Versions 1 to 11 pass. A refused version leaves the header untouched.
	if (stored_version < MINIMUM_UPGRADABLE_MESH_VERSION || stored_version > MESH_DEFINITION_VERSION) return false;
	// Each step gives the fields of the next version their defaults. Maps
	// older than version 5 take every default from version 5 on; their
	// markers are converted when the data is read.
	int32_t first = stored_version < MARKERS_CONVERTED_FROM_VERSION ? MARKERS_CONVERTED_FROM_VERSION : stored_version;
	// Version 8 runs steps 8, 9 and 10; version 3 starts at 5 and runs all six; version 11 runs
	// none. Raising MESH_DEFINITION_VERSION calls for a new case, since a version without one
	// passes through silently.
	for (int32_t version = first; version < MESH_DEFINITION_VERSION; version++)
	{
		switch (version)
		{
		case 5: header->reserved_reference = static_cast<tag>(NONE); break;
		case 6: break;
		case 7: set_shading_defaults(header); break;
		case 8: header->connector_definitions = static_cast<tag>(NONE); break;
		case 9: memset(header->engine_block, 0, sizeof(header->engine_block)); break;
		case 10: set_version_11_defaults(header); break;
		}
	}
	return true;
}

// Whether [offset, offset + size) lies in a block of block_size bytes.
static bool section_fits(int32_t offset, int32_t size, int32_t block_size)
{
	// The sum is taken in 64 bits, as two large 32-bit values would overflow. An empty section may
	// sit exactly at the end of the block.
	return offset >= 0 && size >= 0 && static_cast<int64_t>(offset) + size <= block_size;
}

bool mesh_data_check(const mesh_header *header, int32_t block_size, const char *name)
{
	// Tested first because the size comparison below relies on submesh counts within range.
	int32_t cells_size = mesh_expected_cells_size(header);
	if (cells_size == NONE)
	{
		RECORD_ERROR(_error_data_corrupted, "mesh %s has an invalid size of #%d by #%d submeshes.", name, header->submesh_width, header->submesh_height);
		return false;
	}
	// A wrong size would read cells from the sections after them.
	int64_t mesh_width = header->submesh_width * MESH_POINTS_PER_SUBMESH, mesh_height = header->submesh_height * MESH_POINTS_PER_SUBMESH;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare" // a negative size must fail the check, as it does
	if (!VCHECK(header->mesh_size==mesh_width*mesh_height*sizeof(struct mesh_cell))) return false;
#pragma GCC diagnostic pop

	// One row for each section, so a single loop can test them all. Rows that are not counted
	// carry 0, which is also the record count their error message shows.
	struct section_check
	{
		const char *what;
		int32_t offset;
		int32_t size;
		bool counted;
		int32_t count;
		int32_t element_size; // 0: words, the size must be even; NONE: records and parameter bytes
	};
	const section_check sections[] = {
		{"mesh cells", header->mesh_offset, header->mesh_size, false, 0, MESH_CELL_SIZE},
		{"marker palette", header->marker_palette_offset, header->marker_palette_size, true, header->marker_palette_count, MARKER_PALETTE_ENTRY_SIZE},
		{"markers", header->markers_offset, header->markers_size, true, header->marker_count, MARKER_SIZE},
		{"map actions", header->map_actions_offset, header->map_actions_size, true, header->map_action_count, NONE},
		{"media coverage region", header->media_coverage_region_offset, header->media_coverage_region_size, false, 0, 0},
		{"mesh LOD data", header->mesh_lod_data_offset, header->mesh_lod_data_size, false, 0, 0},
		{"connectors", header->connectors_offset, header->connectors_size, true, header->connector_count, CONNECTOR_SIZE},
	};
	for (const section_check &section : sections)
	{
		if (!section_fits(section.offset, section.size, block_size))
		{
			RECORD_ERROR(_error_data_corrupted, "%s of mesh %s (#%d bytes at #%d) lie outside its data (#%d bytes).", section.what, name, section.size,
				section.offset, block_size);
			return false;
		}
		bool count_ok = true;
		// The cells match none of these branches, their size having been compared above. Three
		// markers need exactly 3 × 64 = 192 bytes, while two map actions need at least 128, so 150
		// bytes pass and leave 22 for parameters.
		if (section.element_size == 0) count_ok = (section.size & 1) == 0;
		else if (section.counted && section.element_size > 0)
		{
			count_ok = section.count >= 0 && static_cast<int64_t>(section.count) * section.element_size == section.size;
		}
		else if (section.counted) count_ok = section.count >= 0 && static_cast<int64_t>(section.count) * MESH_MAP_ACTION_RECORD_SIZE <= section.size;
		if (!count_ok)
		{
			RECORD_ERROR(_error_data_corrupted, "%s of mesh %s: #%d bytes don't hold #%d records.", section.what, name, section.size, section.count);
			return false;
		}
	}
	return true;
}

// Does no checking and copies nothing: block is the start of the data block, not of the tag, and
// has to outlive the pointers. An empty section's pointer may be one past the end, so its size
// must be consulted before reading.
void mesh_data_locate(const mesh_header *header, const uint8_t *block, mesh_data_sections *sections)
{
	sections->cells = block + header->mesh_offset;
	sections->marker_palette = block + header->marker_palette_offset;
	sections->markers = block + header->markers_offset;
	sections->map_actions = block + header->map_actions_offset;
	sections->media_coverage_region = block + header->media_coverage_region_offset;
	sections->mesh_lod_data = block + header->mesh_lod_data_offset;
	sections->connectors = block + header->connectors_offset;
}

static void append_words(std::vector<uint8_t> *data, const std::vector<int16_t> *words)
{
	if (!words) return;
	for (int16_t word : *words)
	{
		// High byte first, whatever the machine's own order: 0x1234 becomes 12 34, and -2 becomes
		// FF FE.
		data->push_back(static_cast<uint8_t>(static_cast<uint16_t>(word) >> 8));
		data->push_back(static_cast<uint8_t>(word));
	}
}

// A null section counts as empty here and in word_bytes, matching the writing code, which appends
// nothing for it.
static int64_t byte_count(const std::vector<uint8_t> *bytes)
{
	return bytes ? static_cast<int64_t>(bytes->size()) : 0;
}

static int64_t word_bytes(const std::vector<int16_t> *words)
{
	return words ? 2 * static_cast<int64_t>(words->size()) : 0;
}

bool mesh_data_assemble(mesh_header *header, const mesh_data_source *source, std::vector<uint8_t> *tag_data, const char *name)
{
	// Listed in the order the sections are written; the offsets below and the appends at the end
	// both depend on it.
	int64_t sizes[7] = {static_cast<int64_t>(source->cell_count) * MESH_CELL_SIZE, byte_count(source->marker_palette), byte_count(source->markers),
		byte_count(source->map_actions), word_bytes(source->media_coverage_region), word_bytes(source->mesh_lod_data), byte_count(source->connectors)};
	int64_t total = MESH_HEADER_SIZE;
	for (int64_t size : sizes) total += size;
	// Tested before anything is changed, so a failure leaves header and tag_data as they were. The
	// total is 64-bit and cannot wrap on the way here.
	if (total > INT32_MAX - 64 || source->cell_count < 0)
	{
		RECORD_ERROR(_error_data_corrupted, "mesh %s is too large to save (#%d bytes).", name, static_cast<int>(total > INT32_MAX ? INT32_MAX : total));
		return false;
	}

	// Each offset is the previous offset plus the previous size. With 1024 cells and two palette
	// entries, the palette starts at 12288 and the markers at 12288 + 64 = 12352. Record counts
	// are taken from source as given and have to agree with the bytes, or mesh_data_check refuses
	// the map when it is read.
	header->mesh_offset = 0;
	header->mesh_size = static_cast<int32_t>(sizes[0]);
	header->marker_palette_offset = header->mesh_size;
	header->marker_palette_size = static_cast<int32_t>(sizes[1]);
	header->marker_palette_count = source->marker_palette_count;
	header->markers_offset = header->marker_palette_offset + header->marker_palette_size;
	header->markers_size = static_cast<int32_t>(sizes[2]);
	header->marker_count = source->marker_count;
	header->map_actions_offset = header->markers_offset + header->markers_size;
	header->map_actions_size = static_cast<int32_t>(sizes[3]);
	header->map_action_count = source->map_action_count;
	header->media_coverage_region_offset = header->map_actions_offset + header->map_actions_size;
	header->media_coverage_region_size = static_cast<int32_t>(sizes[4]);
	header->mesh_lod_data_offset = header->media_coverage_region_offset + header->media_coverage_region_size;
	header->mesh_lod_data_size = static_cast<int32_t>(sizes[5]);
	header->connectors_offset = header->mesh_lod_data_offset + header->mesh_lod_data_size;
	header->connectors_size = static_cast<int32_t>(sizes[6]);
	header->connector_count = source->connector_count;
	header->data_size = header->connectors_offset + header->connectors_size;
	header->data_offset = MESH_HEADER_SIZE;

	tag_data->clear();
	tag_data->reserve(static_cast<size_t>(total));
	tag_data->resize(MESH_HEADER_SIZE);
	// Encoded only now that the layout fields are final; later changes to header would not reach
	// the tag data.
	mesh_header_encode(header, tag_data->data());

	size_t cells_start = tag_data->size();
	tag_data->resize(cells_start + static_cast<size_t>(sizes[0]));
	// Taken after the resize, which may move the buffer, and not used once further sections are
	// appended.
	mesh_cell *cells = reinterpret_cast<mesh_cell *>(tag_data->data() + cells_start);
	if (source->cell_count) memcpy(cells, source->cells, static_cast<size_t>(sizes[0]));
	// Clears the marks in the copy, leaving the source cells alone, and before the swap, while the
	// flags are still in memory order and the bit numbers apply.
	for (int32_t index = 0; index < source->cell_count; index++)
	{
		// The run-time marks never reach the file.
		cells[index].flags = static_cast<uint16_t>(cells[index].flags & ~(FLAG(9) | FLAG(15)));
	}
	byte_swap_structures(&mesh_cell_definition, cells, source->cell_count);

	// These sections are already in disk order and go in unchanged, back to back without padding,
	// as the offsets assume.
	for (const std::vector<uint8_t> *section : {source->marker_palette, source->markers, source->map_actions})
	{
		if (section) tag_data->insert(tag_data->end(), section->begin(), section->end());
	}
	append_words(tag_data, source->media_coverage_region);
	append_words(tag_data, source->mesh_lod_data);
	// Connectors come last, after the two word arrays, because their offset was computed from the
	// end of the LOD data.
	if (source->connectors) tag_data->insert(tag_data->end(), source->connectors->begin(), source->connectors->end());
	return true;
}
