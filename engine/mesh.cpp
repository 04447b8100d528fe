// mesh.cpp: the loaded map: the "mesh" definitions, the data read, the
// save and the creation of a map, and the run-time queries on its cells.
#include "mesh.h"

#include "connectors.h"
#include "cseries/windows_utilities.h"
#include "definitions.h"
#include "map_actions/map_actions.h"
#include "markers.h"
#include "media.h"
#include "shapes.h"
#include "string_lists.h"
#include "tag_files/tag_files.h"
#include "world/players.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

enum
{
	NUMBER_OF_TRIG_STEPS = 1024,
	NORMAL_FIRST_ELEVATION = 16416, // just over a quarter turn: straight up
	NORMAL_ELEVATION_STEP = 1092,   // about 6 degrees per ring
	NORMAL_FIRST_AZIMUTH = 32,

	// The nearest-normal grid covers x and y in [-16384, 16896) and z in
	// [0, 16896) (every unit vector that points up) in boxes of 512.
	NORMAL_GRID_BOX_BITS = 9,
	NORMAL_GRID_ORIGIN = MESH_NORMAL_ONE,
	NORMAL_GRID_COLUMNS = (2 * MESH_NORMAL_ONE >> NORMAL_GRID_BOX_BITS) + 1,
	NORMAL_GRID_LAYERS = (MESH_NORMAL_ONE >> NORMAL_GRID_BOX_BITS) + 1,
};

static void mesh_dependencies(definition_globals *definitions, int32_t tag_index, void *definition, definition_add_procedure add);
static bool mesh_postprocess(definition_globals *definitions, int16_t definition_index, int32_t tag_index, void *definition);
static bool mesh_update(definition_globals *definitions, int32_t tag_index, int32_t old_version, const void *old_definition, void *definition);


definition_globals mesh_definitions = {"mesh", MESH_GROUP_TAG, MESH_DEFINITION_VERSION, 1, MESH_HEADER_SIZE, mesh_dependencies,
	mesh_postprocess, mesh_update, 0, nullptr, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr};

enum
{
	NUMBER_OF_NORMAL_MEMO_ENTRIES = 1 << 14,
	// From this many cells up, the normals are worked out on two threads.
	MINIMUM_SHARED_NORMAL_CELLS = 1 << 16,
};

struct triangle_normal_memo
{
	uint64_t key; // the two height differences; see triangle_normal
	uint8_t code; // NONE (255): empty
	uint8_t normal;
};

// What one thread's nearest-normal search keeps: the last vector it was
// asked for and its answer, the memo of its triangles, and whether it may
// add boxes to the lookup grid (not while two threads search it).
struct normal_search
{
	int32_t last_vector[3];
	uint8_t last;
	triangle_normal_memo *memo;
	bool may_build;
};

struct mesh_globals
{
	bool loaded;
	bool data_read; // set by the postprocess when the whole map came in
	int32_t tag_index;
	int16_t stored_version;
	int16_t width;
	int16_t height;
	mesh_header *header; // the definitions cache's copy
	mesh_cell_vector cells;
	std::vector<int16_t> media_coverage_region;
	std::vector<int16_t> mesh_lod_data;

	mesh_normal normals[NUMBER_OF_MESH_NORMALS];
	int16_t sine_table[NUMBER_OF_TRIG_STEPS];
	bool normals_ready;
	// The last nearest normal, since most of a map shares a few.
	normal_search search;
	// The nearest-normal grid: per box of vectors, NONE until first asked,
	// else where its candidates start in normal_candidates (a count, then
	// the entries in ascending order).
	std::vector<int32_t> normal_grid;
	std::vector<uint8_t> normal_candidates;
	// A triangle's normal depends only on its kind (code) and its corners'
	// height differences, and ground repeats these everywhere: the normals
	// already worked out, by both (direct-mapped, so a clash just recomputes).
	triangle_normal_memo normal_memo[NUMBER_OF_NORMAL_MEMO_ENTRIES];
	// A second memo, for the thread that works out half of a large map's
	// normals (update_normals); whatever it holds stays true.
	triangle_normal_memo helper_normal_memo[NUMBER_OF_NORMAL_MEMO_ENTRIES];
	bool unit_normal_boxes_built;
	uint8_t *read_block; // what the load reads the map's data into
	size_t read_block_capacity;
	// Both made ready on a thread of their own (mesh_prepare_blocks); the
	// next load takes them over.
	std::thread preparer;
	uint8_t *prepared_read_block;
	size_t prepared_read_block_capacity;
	mesh_cell_vector prepared_cells;
	mesh_cells_watcher cells_watcher;
};

static mesh_globals mesh_state;
// Kept apart from the map's state: it never goes back, not even across maps.
static uint32_t mesh_cells_changes = 0;

// Corners of a triangle by code: offsets (di, dj) from the cell's point.
struct triangle_corners
{
	int8_t di[3];
	int8_t dj[3];
};

static const triangle_corners corner_table[4] = {
	{{0, 1, 0}, {1, 1, 0}}, // even, secondary
	{{1, 0, 1}, {0, 0, 1}}, // even, primary
	{{0, 1, 0}, {0, 0, 1}}, // odd, secondary
	{{1, 0, 1}, {1, 1, 0}}, // odd, primary
};

static void reset_map_state(void)
{
	mesh_state.loaded = false;
	mesh_state.data_read = false;
	mesh_state.tag_index = NONE;
	mesh_state.stored_version = NONE;
	mesh_state.width = mesh_state.height = 0;
	mesh_state.header = nullptr;
	// The cells' memory stays for the next map: a large map's cells are tens
	// of megabytes, and fresh memory costs a page fault every 4 KB when it is
	// first written (mesh_dispose lets it go).
	mesh_state.cells.clear();
	std::vector<int16_t>().swap(mesh_state.media_coverage_region);
	std::vector<int16_t>().swap(mesh_state.mesh_lod_data);
}

// Trigonometry and the normal table ------------------------------------------

static void build_sine_table(void)
{
	const double pi = 3.14159265358979323846;
	for (int index = 0; index < NUMBER_OF_TRIG_STEPS; index++)
	{
		mesh_state.sine_table[index] = static_cast<int16_t>(std::lround(static_cast<double>(MESH_NORMAL_ONE) * std::sin(2.0 * pi * index / static_cast<double>(NUMBER_OF_TRIG_STEPS))));
	}
}

int16_t mesh_sine(angle value)
{
	return mesh_state.sine_table[(value >> 6) & (NUMBER_OF_TRIG_STEPS - 1)];
}

int16_t mesh_cosine(angle value)
{
	return mesh_sine(static_cast<angle>(value + NUMBER_OF_ANGLES / 4));
}

static angle angle_of(double x, double y)
{
	const double pi = 3.14159265358979323846;
	double turns = std::atan2(y, x) / (2.0 * pi);
	if (turns < 0) turns += 1.0;
	return static_cast<angle>(static_cast<int32_t>(std::lround(turns * static_cast<double>(NUMBER_OF_ANGLES))) & 0xFFFF);
}

static void build_normal_table(void)
{
	int count = 0;
	for (int32_t elevation = NORMAL_FIRST_ELEVATION; count < NUMBER_OF_MESH_NORMALS; elevation -= NORMAL_ELEVATION_STEP)
	{
		angle e = static_cast<angle>(elevation & 0xFFFF);
		int32_t ring = (4 * mesh_cosine(e)) / NORMAL_ELEVATION_STEP + 1;
		if (ring < 1) ring = 1;
		for (int32_t k = 0; k < ring && count < NUMBER_OF_MESH_NORMALS; k++)
		{
			angle a = static_cast<angle>(NORMAL_FIRST_AZIMUTH + k * (NUMBER_OF_ANGLES / ring));
			mesh_normal &normal = mesh_state.normals[count++];
			normal.x = static_cast<int16_t>((mesh_cosine(a) * mesh_cosine(e)) >> 14);
			normal.y = static_cast<int16_t>((mesh_sine(a) * mesh_cosine(e)) >> 14);
			normal.z = mesh_sine(e);
			normal.azimuth = angle_of(normal.x, normal.y);
			normal.elevation = angle_of(std::sqrt(static_cast<double>(normal.x) * normal.x + static_cast<double>(normal.y) * normal.y), normal.z);
			normal.unused[0] = normal.unused[1] = normal.unused[2] = 0;
		}
	}
	mesh_state.normals_ready = true;
	mesh_state.search = {{INT32_MIN, 0, 0}, 0, mesh_state.normal_memo, true};
	mesh_state.normal_grid.assign(size_t(NORMAL_GRID_COLUMNS) * NORMAL_GRID_COLUMNS * NORMAL_GRID_LAYERS, NONE);
	mesh_state.normal_candidates.clear();
	mesh_state.unit_normal_boxes_built = false;
}

const mesh_normal *mesh_normal_table(void)
{
	return mesh_state.normals;
}

// The entry with the smallest squared distance among the given ones, which
// are in ascending order, so a tie goes to the lower index as over the whole
// table.
static uint8_t nearest_of(int32_t x, int32_t y, int32_t z, const uint8_t *entries, int32_t count)
{
	int64_t best_distance = INT64_MAX;
	uint8_t best = 0;
	for (int32_t k = 0; k < count; k++)
	{
		const mesh_normal &normal = mesh_state.normals[entries ? entries[k] : k];
		int64_t dx = int64_t(x) - normal.x, dy = int64_t(y) - normal.y, dz = int64_t(z) - normal.z;
		int64_t distance = dx * dx + dy * dy + dz * dz;
		if (distance < best_distance)
		{
			best_distance = distance;
			best = static_cast<uint8_t>(entries ? entries[k] : k);
		}
	}
	return best;
}

// The entries that can be nearest to some point of the box [low, high]:
// the winner at any point p is no farther from p than the entry whose
// farthest point of the box is nearest, so an entry whose nearest point of
// the box lies beyond that can never win there, not even on a tie.
// The box's lowest corner in the normals' units.
static void normal_box_low(int32_t box, int64_t low[3])
{
	const int64_t size = 1 << NORMAL_GRID_BOX_BITS;
	low[0] = int64_t(box % NORMAL_GRID_COLUMNS) * size - NORMAL_GRID_ORIGIN;
	low[1] = int64_t(box / NORMAL_GRID_COLUMNS % NORMAL_GRID_COLUMNS) * size - NORMAL_GRID_ORIGIN;
	low[2] = int64_t(box / (NORMAL_GRID_COLUMNS * NORMAL_GRID_COLUMNS)) * size;
}

static int32_t build_normal_box(int32_t box)
{
	const int32_t size = 1 << NORMAL_GRID_BOX_BITS;
	int64_t low[3];
	normal_box_low(box, low);
	int64_t nearest[NUMBER_OF_MESH_NORMALS];
	int64_t bound = INT64_MAX;
	for (int32_t index = 0; index < NUMBER_OF_MESH_NORMALS; index++)
	{
		const mesh_normal &normal = mesh_state.normals[index];
		const int64_t components[3] = {normal.x, normal.y, normal.z};
		int64_t near_sum = 0, far_sum = 0;
		for (int axis = 0; axis < 3; axis++)
		{
			int64_t lo = low[axis], hi = low[axis] + size - 1, c = components[axis];
			int64_t gap = c < lo ? lo - c : c > hi ? c - hi : 0;
			int64_t reach = std::max(c - lo, hi - c);
			near_sum += gap * gap;
			far_sum += reach * reach;
		}
		nearest[index] = near_sum;
		bound = std::min(bound, far_sum);
	}
	int32_t start = static_cast<int32_t>(mesh_state.normal_candidates.size());
	mesh_state.normal_candidates.push_back(0);
	for (int32_t index = 0; index < NUMBER_OF_MESH_NORMALS; index++)
	{
		if (nearest[index] <= bound) mesh_state.normal_candidates.push_back(static_cast<uint8_t>(index));
	}
	// At least the entry that set the bound is there, so count − 1 fits a byte.
	mesh_state.normal_candidates[static_cast<size_t>(start)] = static_cast<uint8_t>(mesh_state.normal_candidates.size() - static_cast<size_t>(start) - 2);
	return start;
}

// The boxes a unit vector's components (truncated, so at most one unit
// short along each axis) can fall in, built ahead; any other box is built
// on first use as before.
static void build_unit_normal_boxes(void)
{
	const int64_t size = 1 << NORMAL_GRID_BOX_BITS;
	const int64_t outer = int64_t(MESH_NORMAL_ONE) * MESH_NORMAL_ONE, inner = int64_t(MESH_NORMAL_ONE - 2) * (MESH_NORMAL_ONE - 2);
	for (int32_t box = 0; box < NORMAL_GRID_COLUMNS * NORMAL_GRID_COLUMNS * NORMAL_GRID_LAYERS; box++)
	{
		int64_t low[3];
		normal_box_low(box, low);
		int64_t nearest = 0, farthest = 0;
		for (int axis = 0; axis < 3; axis++)
		{
			int64_t lo = low[axis], hi = low[axis] + size - 1;
			int64_t gap = lo > 0 ? lo : hi < 0 ? -hi : 0;
			nearest += gap * gap;
			farthest += std::max(lo * lo, hi * hi);
		}
		int32_t &start = mesh_state.normal_grid[static_cast<size_t>(box)];
		if (nearest <= outer && farthest >= inner && start == NONE) start = build_normal_box(box);
	}
	mesh_state.unit_normal_boxes_built = true;
}

static void take_prepared_blocks(void);

static uint8_t nearest_normal(normal_search &search, int32_t x, int32_t y, int32_t z)
{
	if (x == search.last_vector[0] && y == search.last_vector[1] && z == search.last_vector[2]) return search.last;
	uint8_t best;
	int64_t column = (int64_t(x) + NORMAL_GRID_ORIGIN) >> NORMAL_GRID_BOX_BITS, row = (int64_t(y) + NORMAL_GRID_ORIGIN) >> NORMAL_GRID_BOX_BITS,
		layer = int64_t(z) >> NORMAL_GRID_BOX_BITS;
	int32_t start = NONE;
	if (column >= 0 && column < NORMAL_GRID_COLUMNS && row >= 0 && row < NORMAL_GRID_COLUMNS && layer >= 0 && layer < NORMAL_GRID_LAYERS &&
		!mesh_state.normal_grid.empty())
	{
		int32_t box = static_cast<int32_t>((layer * NORMAL_GRID_COLUMNS + row) * NORMAL_GRID_COLUMNS + column);
		int32_t &entry = mesh_state.normal_grid[static_cast<size_t>(box)];
		if (entry == NONE && search.may_build) entry = build_normal_box(box);
		start = entry;
	}
	if (start != NONE)
	{
		const uint8_t *candidates = &mesh_state.normal_candidates[static_cast<size_t>(start)];
		best = nearest_of(x, y, z, candidates + 1, int32_t(candidates[0]) + 1);
	}
	else
	{
		// The whole table gives the same answer, only slower.
		best = nearest_of(x, y, z, nullptr, NUMBER_OF_MESH_NORMALS);
	}
	search.last_vector[0] = x;
	search.last_vector[1] = y;
	search.last_vector[2] = z;
	search.last = best;
	return best;
}

uint8_t mesh_nearest_normal(int32_t x, int32_t y, int32_t z)
{
	// The grid may still be in the hands of mesh_prepare_blocks's thread.
	if (mesh_state.preparer.joinable()) take_prepared_blocks();
	return nearest_normal(mesh_state.search, x, y, z);
}

// Lifecycle ----------------------------------------------------------------------

void mesh_start(void)
{
	mesh_definitions.byte_swapping_data = mesh_header_definition.codes;
	definitions_register(&mesh_definitions);
	build_sine_table();
	build_normal_table();
	for (triangle_normal_memo &memo : mesh_state.normal_memo) memo = {0, static_cast<uint8_t>(NONE), 0};
	for (triangle_normal_memo &memo : mesh_state.helper_normal_memo) memo = {0, static_cast<uint8_t>(NONE), 0};
	reset_map_state();
}

void mesh_new_map(void)
{
	if (mesh_state.loaded) mesh_dispose_map();
	definitions_new_map(&mesh_definitions);
	reset_map_state();
}

void mesh_dispose_map(void)
{
	reset_map_state();
	definitions_dispose_map(&mesh_definitions);
}

// The blocks mesh_prepare_blocks made, once its thread is done, in place of
// smaller ones kept.
static void take_prepared_blocks(void)
{
	if (!mesh_state.preparer.joinable()) return;
	mesh_state.preparer.join();
	if (mesh_state.prepared_read_block_capacity > mesh_state.read_block_capacity)
	{
		std::swap(mesh_state.read_block, mesh_state.prepared_read_block);
		std::swap(mesh_state.read_block_capacity, mesh_state.prepared_read_block_capacity);
	}
	// The cells of a map loaded stay where they are.
	if (!mesh_state.loaded && mesh_state.prepared_cells.capacity() > mesh_state.cells.capacity()) mesh_state.cells.swap(mesh_state.prepared_cells);
	large_block_free(mesh_state.prepared_read_block);
	mesh_state.prepared_read_block = nullptr;
	mesh_state.prepared_read_block_capacity = 0;
	mesh_cell_vector().swap(mesh_state.prepared_cells);
}

void mesh_prepare_blocks(int32_t data_size)
{
	take_prepared_blocks();
	if (data_size <= 0 || static_cast<size_t>(data_size) <= mesh_state.read_block_capacity) return;
	// Written once here, the blocks cost the load no page faults. The
	// thread touches nothing but its own three fields and the normal
	// lookup grid, which waits for it (mesh_nearest_normal).
	mesh_state.preparer = std::thread([data_size] {
		uint8_t *block = static_cast<uint8_t *>(large_block_allocate(static_cast<size_t>(data_size)));
		if (block) memset(block, 0, static_cast<size_t>(data_size));
		mesh_state.prepared_read_block = block;
		mesh_state.prepared_read_block_capacity = block ? static_cast<size_t>(data_size) : 0;
		try
		{
			// The cells are part of the data, so never more than this.
			mesh_state.prepared_cells.resize(static_cast<size_t>(data_size / MESH_CELL_SIZE));
		}
		catch (const std::bad_alloc &)
		{
			mesh_cell_vector().swap(mesh_state.prepared_cells);
		}
		// Not the map's work but the normal table's: a map's first load
		// would build these boxes as it goes.
		if (!mesh_state.normal_grid.empty()) build_unit_normal_boxes();
	});
}

// A program that ends without mesh_dispose must not destroy a thread that
// still runs: that aborts the process.
struct mesh_preparer_guard
{
	~mesh_preparer_guard()
	{
		if (mesh_state.preparer.joinable()) mesh_state.preparer.join();
	}
};
static mesh_preparer_guard join_preparer_at_exit;

void mesh_dispose(void)
{
	mesh_dispose_map();
	take_prepared_blocks();
	mesh_cell_vector().swap(mesh_state.cells);
	large_block_free(mesh_state.read_block);
	mesh_state.read_block = nullptr;
	mesh_state.read_block_capacity = 0;
	std::vector<int32_t>().swap(mesh_state.normal_grid);
	std::vector<uint8_t>().swap(mesh_state.normal_candidates);
}

// Reference resolution, upgrade and the data read ----------------------------------

static void mesh_dependencies(definition_globals *, int32_t, void *definition, definition_add_procedure add)
{
	const mesh_header *header = static_cast<const mesh_header *>(definition);
	add(COLLECTION_GROUP_TAG, header->landscape_collection);
	add(MEDIA_DEFINITION_GROUP_TAG, header->media);
}

static bool mesh_update(definition_globals *, int32_t, int32_t old_version, const void *, void *definition)
{
	return mesh_header_upgrade(static_cast<mesh_header *>(definition), old_version);
}

static definition_globals *registered_group(tag group_tag)
{
	for (int16_t position = 0; position < definitions_registered_count(); position++)
	{
		definition_globals *definitions = definitions_registered(position);
		if (definitions && definitions->group_tag == group_tag) return definitions;
	}
	return nullptr;
}

// Resolves one optional reference of the header; false (reported) when it
// names a definition that cannot be loaded.
static bool resolve_optional(tag group_tag, tag subgroup_tag, int16_t *slot, const char *what, const char *map_name)
{
	char code_text[FOUR_CHARACTER_CODE_TEXT_SIZE];
	*slot = NONE;
	if (subgroup_tag == static_cast<tag>(NONE)) return true;
	if (group_tag == COLLECTION_GROUP_TAG)
	{
		*slot = collection_get(subgroup_tag);
	}
	else if (group_tag == STRING_LIST_DEFINITION_GROUP_TAG)
	{
		// String lists are text, read by their own module's reader.
		*slot = string_list_get(subgroup_tag);
	}
	else
	{
		definition_globals *definitions = registered_group(group_tag);
		if (definitions && definitions->count != NONE) *slot = definitions_get(definitions, subgroup_tag);
	}
	if (*slot == NONE)
	{
		RECORD_ERROR(_error_data_missing, "couldn't load %s '%s' for mesh %s.", what, four_character_code_text(subgroup_tag, code_text), map_name);
		return false;
	}
	return true;
}

static bool resolve_references(mesh_header *header, const char *name)
{
	char code_text[FOUR_CHARACTER_CODE_TEXT_SIZE];

	for (int16_t &slot : header->resolved_indices) slot = NONE;
	int16_t collection_index = collection_get(header->landscape_collection);
	if (collection_index == NONE)
	{
		RECORD_ERROR(_error_data_missing, "couldn't load landscape collection '%s' for mesh %s.", four_character_code_text(header->landscape_collection, code_text), name);
		return false;
	}
	if (header->media == static_cast<tag>(NONE))
	{
		RECORD_ERROR(_error_data_missing, "mesh %s has no media.", name);
		return false;
	}
	int16_t media_index = definitions_get(&media_definitions, header->media);
	if (media_index == NONE || !media_definition_is_ready(media_index))
	{
		RECORD_ERROR(_error_data_missing, "couldn't load media '%s' for mesh %s.", four_character_code_text(header->media, code_text), name);
		return false;
	}
	header->resolved_indices[_mesh_landscape_collection_slot] = collection_index;
	header->resolved_indices[_mesh_media_slot] = media_index;

	if (!resolve_optional(STRING_LIST_DEFINITION_GROUP_TAG, header->map_string_list_2, &header->resolved_indices[_mesh_map_string_list_2_slot],
		"string list", name)) return false;
	bool resolved = true;
	resolved &= resolve_optional(AMBIENT_SOUND_DEFINITION_GROUP_TAG, header->ambient_sound, &header->resolved_indices[_mesh_ambient_sound_slot],
		"ambient sound", name);
	resolved &= resolve_optional(COLLECTION_GROUP_TAG, header->secondary_collection, &header->resolved_indices[_mesh_secondary_collection_slot],
		"collection", name);
	resolved &= resolve_optional(STRING_LIST_DEFINITION_GROUP_TAG, header->map_string_list, &header->resolved_indices[_mesh_map_string_list_slot],
		"string list", name);
	resolved &= resolve_optional(CONNECTOR_DEFINITIONS_GROUP_TAG, header->connector_definitions,
		&header->resolved_indices[_mesh_connector_definitions_slot], "connector definitions", name);
	return resolved;
}

// Reads the data block and hands every section to its owner.
static bool read_mesh_data(mesh_header *header, int32_t tag_index, const char *name)
{
	tag_info info;
	if (!tag_file_get_info(tag_index, &info)) return false;
	if (header->data_offset < 0 || header->data_size < 0 || static_cast<int64_t>(header->data_offset) + header->data_size > info.size)
	{
		RECORD_ERROR(_error_data_corrupted, "mesh data of %s (#%d bytes at #%d) lies outside the tag (#%d bytes).", name, header->data_size,
			header->data_offset, info.size);
		return false;
	}
	// The counts first, so that a damaged header never asks for a huge block.
	if (!mesh_data_check(header, header->data_size, name)) return false;

	// The block the data is read into stays for the next map (mesh_dispose
	// lets it go): fresh memory would cost a page fault every 4 KB.
	size_t block_size = header->data_size ? static_cast<size_t>(header->data_size) : 1;
	take_prepared_blocks();
	if (mesh_state.read_block_capacity < block_size)
	{
		large_block_free(mesh_state.read_block);
		mesh_state.read_block_capacity = 0;
		mesh_state.read_block = static_cast<uint8_t *>(large_block_allocate(block_size));
		if (!mesh_state.read_block)
		{
			RECORD_ERROR(_error_out_of_memory, "couldn't allocate #%d bytes for mesh data for %s.", header->data_size, name);
			return false;
		}
		mesh_state.read_block_capacity = block_size;
	}
	uint8_t *block = mesh_state.read_block;
	if (header->data_size && !single_file_read(tag_index, header->data_offset, header->data_size, block))
	{
		RECORD_ERROR(_error_file_system_read, "couldn't read mesh data from %s.", name);
		return false;
	}

	mesh_data_sections sections;
	mesh_data_locate(header, block, &sections);
	int32_t cell_count = header->mesh_size / MESH_CELL_SIZE;
	bool read = true;
	try
	{
		mesh_state.cells.resize(static_cast<size_t>(cell_count));
		mesh_state.media_coverage_region.resize(static_cast<size_t>(header->media_coverage_region_size / 2));
		mesh_state.mesh_lod_data.resize(static_cast<size_t>(header->mesh_lod_data_size / 2));
	}
	catch (const std::bad_alloc &)
	{
		RECORD_ERROR(_error_out_of_memory, "couldn't allocate #%d bytes for mesh data for %s.", header->mesh_size, name);
		read = false;
	}
	if (read)
	{
		memcpy(mesh_state.cells.data(), sections.cells, static_cast<size_t>(header->mesh_size));
		byte_swap_structures(&mesh_cell_definition, mesh_state.cells.data(), cell_count);
		for (size_t index = 0; index < mesh_state.media_coverage_region.size(); index++)
		{
			const uint8_t *word = sections.media_coverage_region + 2 * index;
			mesh_state.media_coverage_region[index] = static_cast<int16_t>(word[0] << 8 | word[1]);
		}
		for (size_t index = 0; index < mesh_state.mesh_lod_data.size(); index++)
		{
			const uint8_t *word = sections.mesh_lod_data + 2 * index;
			mesh_state.mesh_lod_data[index] = static_cast<int16_t>(word[0] << 8 | word[1]);
		}
		read = markers_load(sections.marker_palette, header->marker_palette_size, header->marker_palette_count, sections.markers,
				   header->markers_size, header->marker_count, tag_file_get_version(tag_index)) &&
			map_actions_load(sections.map_actions, header->map_actions_size, header->map_action_count) &&
			connectors_load(sections.connectors, header->connectors_size, header->connector_count);
	}
	return read;
}

static bool mesh_postprocess(definition_globals *, int16_t, int32_t tag_index, void *definition)
{
	mesh_header *header = static_cast<mesh_header *>(definition);
	const char *name = tag_file_get_name(tag_index);

	mesh_state.data_read = false;
	if (!resolve_references(header, name)) return false;
	mesh_state.width = static_cast<int16_t>(header->submesh_width * MESH_POINTS_PER_SUBMESH);
	mesh_state.height = static_cast<int16_t>(header->submesh_height * MESH_POINTS_PER_SUBMESH);
	if (!read_mesh_data(header, tag_index, name))
	{
		mesh_state.width = mesh_state.height = 0;
		return false;
	}
	mesh_state.header = header;
	mesh_state.data_read = true;
	return true;
}

bool mesh_load_map(tag mesh_subgroup_tag)
{
	if (!VCHECK(!mesh_state.loaded)) return false;
	if (!VCHECK(mesh_definitions.count != NONE)) return false;
	reset_map_state();

	int32_t tag_index = tag_file_find(MESH_GROUP_TAG, mesh_subgroup_tag);
	int16_t stored_version = tag_index == NONE ? static_cast<int16_t>(NONE) : tag_file_get_version(tag_index);
	int16_t index = definitions_get(&mesh_definitions, mesh_subgroup_tag);
	if (index == NONE || !mesh_state.data_read)
	{
		reset_map_state();
		return false;
	}
	mesh_state.header = static_cast<mesh_header *>(definitions_get_pointer(&mesh_definitions, index));
	mesh_state.tag_index = tag_index;
	mesh_state.stored_version = stored_version;
	mesh_state.loaded = true;

	mesh_update_all_derived_data();
	media_set_map_media(mesh_state.header->resolved_indices[_mesh_media_slot]);
	media_start_surface_effect(mesh_state.width, mesh_state.height);
	return true;
}

// "1 thing was ..." or "3 things were ...", ended by a new line.
static std::string counted(int32_t count, const char *one, const char *many)
{
	char text[256];
	snprintf(text, sizeof(text), "%d %s\n", count, count == 1 ? one : many);
	return text;
}

std::string mesh_load_repairs(void)
{
	std::string repairs;
	int32_t dropped = markers_dropped_on_load();
	int32_t clamped = map_actions_clamped_on_load();
	if (dropped)
	{
		repairs += counted(dropped, "marker named a marker palette entry that does not exist and was dropped.",
			"markers named a marker palette entry that does not exist and were dropped.");
	}
	if (clamped)
	{
		repairs += counted(clamped, "map action had an indentation above 9 or a deactivation mode above 4 and was clamped.",
			"map actions had an indentation above 9 or a deactivation mode above 4 and were clamped.");
	}
	if (!repairs.empty()) repairs.pop_back();
	return repairs;
}

bool mesh_read_header(int32_t tag_index, mesh_header *header)
{
	uint8_t stored[MESH_HEADER_SIZE];
	if (!tag_file_read(tag_index, 0, MESH_HEADER_SIZE, stored))
	{
		RECORD_ERROR(_error_file_system_read, "couldn't read the header of mesh %s.", tag_file_get_name(tag_index));
		return false;
	}
	return mesh_header_decode(stored, MESH_HEADER_SIZE, header);
}

// Save and create ---------------------------------------------------------------

// One whole write of the tag data. The tag store writes it into a new file
// that replaces the old one only once complete, so a failure keeps the old
// tag; the tag takes exactly the data's size.
static bool write_whole_tag(int32_t *tag_index, std::vector<uint8_t> *tag_data, const char *name)
{
	if (!tag_file_write_whole(tag_index, static_cast<int32_t>(tag_data->size()), tag_data->data()))
	{
		RECORD_ERROR(_error_file_system_write, "couldn't save the map '%s'.", name);
		return false;
	}
	return true;
}

bool mesh_save(void)
{
	if (!VCHECK(mesh_state.loaded && mesh_state.header)) return false;
	char name[MAXIMUM_TAG_NAME_LENGTH + 1];
	snprintf(name, sizeof(name), "%s", tag_file_get_name(mesh_state.tag_index));

	std::vector<uint8_t> map_actions, palette, markers, connectors, tag_data;
	int32_t map_action_count = 0, palette_count = 0, marker_count = 0, connector_count = 0;
	if (!map_actions_serialize(&map_actions, &map_action_count) || !markers_serialize(&palette, &palette_count, &markers, &marker_count) ||
		!connectors_serialize(&connectors, &connector_count))
	{
		RECORD_ERROR(_error_unknown, "couldn't prepare the sections of mesh %s for saving.", name);
		return false;
	}
	// The fire marks are dropped for good; the connector marks stay in memory.
	for (mesh_cell &cell : mesh_state.cells) cell.flags = static_cast<uint16_t>(cell.flags & ~FLAG(_cell_fire_mark_bit));

	// Work on a copy: a failed save leaves the loaded header as it was.
	mesh_header header = *mesh_state.header;
	// The number of teams the game's table holds now, not what was loaded.
	header.team_count = team_count();
	mesh_data_source source = {mesh_state.cells.data(), static_cast<int32_t>(mesh_state.cells.size()), &palette, palette_count, &markers,
		marker_count, &map_actions, map_action_count, &mesh_state.media_coverage_region, &mesh_state.mesh_lod_data, &connectors, connector_count};
	if (!mesh_data_assemble(&header, &source, &tag_data, name)) return false;

	int32_t tag_index = mesh_state.tag_index;
	if (!write_whole_tag(&tag_index, &tag_data, name)) return false;
	mesh_state.tag_index = tag_index; // a monolithic map now has its local copy
	if (tag_file_get_version(tag_index) < MESH_DEFINITION_VERSION && !tag_file_set_version(&tag_index, MESH_DEFINITION_VERSION))
	{
		RECORD_ERROR(_error_file_system_write, "couldn't save the map '%s'.", name);
		return false;
	}
	mesh_state.tag_index = tag_index;
	*mesh_state.header = header;
	return true;
}

bool mesh_create(int32_t tag_index, tag media, int16_t submesh_width, int16_t submesh_height)
{
	char name[MAXIMUM_TAG_NAME_LENGTH + 1];
	snprintf(name, sizeof(name), "%s", tag_file_get_name(tag_index));

	mesh_header header;
	mesh_header_new(&header, tag_file_get_subgroup_tag(tag_index), media, submesh_width, submesh_height);
	int32_t cells_size = mesh_expected_cells_size(&header);
	if (cells_size == NONE)
	{
		RECORD_ERROR(_error_data_corrupted, "mesh %s has an invalid size of #%d by #%d submeshes.", name, submesh_width, submesh_height);
		return false;
	}
	std::vector<mesh_cell> cells;
	std::vector<uint8_t> tag_data;
	try
	{
		cells.assign(static_cast<size_t>(cells_size / MESH_CELL_SIZE), mesh_cell{0, 0, MESH_NEW_CELL_TERRAIN, 0, 0, 0});
	}
	catch (const std::bad_alloc &)
	{
		RECORD_ERROR(_error_out_of_memory, "couldn't allocate mesh cells for %s.", name);
		return false;
	}
	mesh_data_source source = {cells.data(), static_cast<int32_t>(cells.size()), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 0};
	if (!mesh_data_assemble(&header, &source, &tag_data, name)) return false;
	return write_whole_tag(&tag_index, &tag_data, name);
}

// The loaded map -------------------------------------------------------------------

bool mesh_is_loaded(void) { return mesh_state.loaded; }
mesh_header *mesh_get_header(void) { return mesh_state.loaded ? mesh_state.header : nullptr; }
int32_t mesh_get_tag_index(void) { return mesh_state.loaded ? mesh_state.tag_index : NONE; }
int16_t mesh_get_stored_version(void) { return mesh_state.stored_version; }
int16_t mesh_width(void) { return mesh_state.width; }
int16_t mesh_height(void) { return mesh_state.height; }
int16_t mesh_submesh_width(void) { return static_cast<int16_t>(mesh_state.width / MESH_POINTS_PER_SUBMESH); }
int16_t mesh_submesh_height(void) { return static_cast<int16_t>(mesh_state.height / MESH_POINTS_PER_SUBMESH); }
mesh_cell *mesh_cells(void) { return mesh_state.cells.empty() ? nullptr : mesh_state.cells.data(); }

bool mesh_point_is_valid(int32_t i, int32_t j)
{
	return !mesh_state.cells.empty() && i >= 0 && i < mesh_state.width && j >= 0 && j < mesh_state.height;
}

mesh_cell *mesh_get_cell(int32_t x, int32_t y)
{
	if (!mesh_point_is_valid(x, y))
	{
		char explanation[GUARDED_FORMAT_BUFFER_SIZE];
		int16_t mesh_width = mesh_state.width, mesh_height = mesh_state.height;
		VASSERT(x>=0 && x<mesh_width && y>=0 && y<mesh_height,
			guarded_format(explanation, "(#%d,#%d) is not a valid mesh point in (#%d,#%d).", x, y, mesh_width, mesh_height));
		return nullptr;
	}
	return &mesh_state.cells[static_cast<size_t>(y) * mesh_state.width + x];
}

// Queries ------------------------------------------------------------------------------

static int16_t triangle_code(world_distance x, world_distance y)
{
	int32_t i = x >> WORLD_ONE_BITS, j = y >> WORLD_ONE_BITS;
	int32_t fx = x & (WORLD_ONE - 1), fy = y & (WORLD_ONE - 1);
	int16_t parity = static_cast<int16_t>((i ^ j) & 1);
	bool primary = parity ? fy >= WORLD_ONE - fx : fx >= fy;
	return static_cast<int16_t>(2 * parity + (primary ? 1 : 0));
}

int16_t mesh_triangle_code(world_distance x, world_distance y)
{
	return triangle_code(x, y);
}

bool mesh_point_in_primary_triangle(world_distance x, world_distance y)
{
	return (triangle_code(x, y) & 1) != 0;
}

// The cell that holds the point, clamped to the map; null without a map.
static mesh_cell *clamped_cell(world_distance x, world_distance y, int32_t *ci, int32_t *cj)
{
	if (mesh_state.cells.empty()) return nullptr;
	int32_t i = std::clamp<int32_t>(x >> WORLD_ONE_BITS, 0, mesh_state.width - 1);
	int32_t j = std::clamp<int32_t>(y >> WORLD_ONE_BITS, 0, mesh_state.height - 1);
	if (ci) *ci = i;
	if (cj) *cj = j;
	return &mesh_state.cells[static_cast<size_t>(j) * mesh_state.width + i];
}

int16_t mesh_terrain_type(world_distance x, world_distance y)
{
	const mesh_cell *cell = clamped_cell(x, y, nullptr, nullptr);
	if (!cell) return NONE;
	return static_cast<int16_t>(mesh_point_in_primary_triangle(x, y) ? cell->flags & TERRAIN_TYPE_MASK : (cell->flags >> 4) & TERRAIN_TYPE_MASK);
}

bool mesh_point_under_media(world_distance x, world_distance y)
{
	const mesh_cell *cell = clamped_cell(x, y, nullptr, nullptr);
	if (!cell) return false;
	return TEST_FLAG(cell->flags, mesh_point_in_primary_triangle(x, y) ? _cell_primary_media_bit : _cell_secondary_media_bit);
}

static int32_t height_by_mode(const mesh_cell *cell, int16_t mode)
{
	switch (mode)
	{
	case _mesh_height_ground: return cell->height;
	case _mesh_height_media: return cell->media_height;
	default:
		return (cell->flags & (FLAG(_cell_secondary_media_bit) | FLAG(_cell_primary_media_bit))) ? cell->media_height : cell->height;
	}
}

world_height mesh_height_at(world_distance x, world_distance y, int16_t mode)
{
	int32_t i, j;
	const mesh_cell *cell = clamped_cell(x, y, &i, &j);
	if (!cell) return 0;
	if (TEST_FLAG(cell->flags, _cell_model_covered_bit)) return MESH_MODEL_COVERED_HEIGHT;

	int32_t fx = x & (WORLD_ONE - 1), fy = y & (WORLD_ONE - 1);
	int16_t code = triangle_code(x, y);
	const triangle_corners &corners = corner_table[code];
	int32_t h[3];
	for (int corner = 0; corner < 3; corner++)
	{
		int32_t ci = i + corners.di[corner], cj = j + corners.dj[corner];
		const mesh_cell *corner_cell = mesh_point_is_valid(ci, cj) ? &mesh_state.cells[static_cast<size_t>(cj) * mesh_state.width + ci] : cell;
		h[corner] = height_by_mode(corner_cell, mode);
	}
	int32_t w1, w2;
	switch (code)
	{
	case 0: w1 = fx; w2 = WORLD_ONE - fy; break;
	case 1: w1 = WORLD_ONE - fx; w2 = fy; break;
	case 2: w1 = fx; w2 = fy; break;
	default: w1 = WORLD_ONE - fx; w2 = WORLD_ONE - fy; break;
	}
	return static_cast<world_height>(h[0] + (((h[1] - h[0]) * w1 + (h[2] - h[0]) * w2) >> WORLD_ONE_BITS));
}

bool mesh_surface_texel_row(int32_t tx0, int32_t ty, int32_t count, int16_t *heights, uint8_t *normal_indices)
{
	if (mesh_state.cells.empty()) return false;
	const int32_t texel_bits = 6, last_x = mesh_state.width * (WORLD_ONE >> texel_bits) - 1, last_y = mesh_state.height * (WORLD_ONE >> texel_bits) - 1;
	world_distance y = std::clamp(ty, 0, last_y) << texel_bits;
	for (int32_t index = 0; index < count; index++)
	{
		world_distance x = std::clamp(tx0 + index, 0, last_x) << texel_bits;
		if (heights) heights[index] = mesh_height_at(x, y, _mesh_height_surface);
		const mesh_cell *cell = &mesh_state.cells[static_cast<size_t>(y >> WORLD_ONE_BITS) * mesh_state.width + (x >> WORLD_ONE_BITS)];
		normal_indices[index] = static_cast<uint8_t>(triangle_code(x, y) & 1 ? cell->normals & 0xFF : cell->normals >> 8);
	}
	return true;
}

const mesh_normal *mesh_normal_at(world_distance x, world_distance y)
{
	const mesh_cell *cell = clamped_cell(x, y, nullptr, nullptr);
	if (!cell) return nullptr;
	uint8_t index = static_cast<uint8_t>(mesh_point_in_primary_triangle(x, y) ? cell->normals & 0xFF : cell->normals >> 8);
	return &mesh_state.normals[index];
}

// Segment walk ---------------------------------------------------------------------------

bool mesh_walk_segment(const world_point2d *from, const world_point2d *to, mesh_segment_visitor visitor, void *context)
{
	if (!VCHECK(from && to && visitor)) return false;
	int32_t x0 = from->x, y0 = from->y, x1 = to->x, y1 = to->y;
	int32_t i = x0 >> WORLD_ONE_BITS, j = y0 >> WORLD_ONE_BITS;
	int32_t i1 = x1 >> WORLD_ONE_BITS, j1 = y1 >> WORLD_ONE_BITS;
	auto visit = [&](int32_t ci, int32_t cj) { return visitor(static_cast<int16_t>(ci), static_cast<int16_t>(cj), from, to, context) != 0; };

	if (visit(i, j)) return true;
	if (j == j1)
	{
		while (i != i1)
		{
			i += i1 > i ? 1 : -1;
			if (visit(i, j)) return true;
		}
		return false;
	}
	if (i == i1)
	{
		while (j != j1)
		{
			j += j1 > j ? 1 : -1;
			if (visit(i, j)) return true;
		}
		return false;
	}
	int64_t dx = static_cast<int64_t>(x1) - x0, dy = static_cast<int64_t>(y1) - y0;
	// The slope keeps its full width: a 16-bit difference would turn long segments around.
	if ((dy < 0 ? -dy : dy) < (dx < 0 ? -dx : dx))
	{
		int64_t slope = dy * 256 / dx;
		int32_t step = i1 > i ? 1 : -1;
		auto row_at = [&](int64_t column) {
			int32_t r = static_cast<int32_t>((y0 - ((x0 * slope) >> 8) + ((column * WORLD_ONE * slope) >> 8)) >> WORLD_ONE_BITS);
			return j1 > j ? std::min(r, j1) : std::max(r, j1); // never past the end point's row
		};
		if (step < 0)
		{
			// Moving left, the row may change before the start column's own left edge.
			int32_t r = row_at(i);
			if (r != j && visit(i, r)) return true;
			j = r;
		}
		for (;;)
		{
			int32_t w = i + step;
			int32_t r = row_at(w);
			if (r != j && visit(step > 0 ? i : w, step > 0 ? r : j)) return true;
			if (visit(w, r)) return true;
			// The segment may still cross into the end point's row inside the last column.
			if (w == i1) return r != j1 && visit(i1, j1);
			i = w;
			j = r;
		}
	}
	int64_t slope = dx * 256 / dy;
	int32_t step = j1 > j ? 1 : -1;
	auto column_at = [&](int64_t row) {
		int32_t c = static_cast<int32_t>((x0 - ((y0 * slope) >> 8) + ((row * WORLD_ONE * slope) >> 8)) >> WORLD_ONE_BITS);
		return i1 > i ? std::min(c, i1) : std::max(c, i1);
	};
	if (step < 0)
	{
		int32_t c = column_at(j);
		if (c != i && visit(c, j)) return true;
		i = c;
	}
	for (;;)
	{
		int32_t w = j + step;
		int32_t c = column_at(w);
		if (c != i && visit(step > 0 ? c : i, step > 0 ? j : w)) return true;
		if (visit(c, w)) return true;
		if (w == j1) return c != i1 && visit(i1, j1);
		j = w;
		i = c;
	}
}

// Derived data -----------------------------------------------------------------------------

// The mode-0 height of the point at index in the cell array, 0 past its end.
static int32_t corner_surface_height(int64_t index)
{
	if (index < 0 || index >= static_cast<int64_t>(mesh_state.cells.size())) return 0;
	return height_by_mode(&mesh_state.cells[static_cast<size_t>(index)], _mesh_height_surface);
}

// The normal from the corners' height differences (the second and third
// corner against the first) in the kind's corner order.
static uint8_t normal_of_differences(normal_search &search, int16_t code, int32_t rise1, int32_t rise2)
{
	const triangle_corners &corners = corner_table[code];
	double a[3] = {static_cast<double>(WORLD_ONE) * (corners.di[1] - corners.di[0]), static_cast<double>(WORLD_ONE) * (corners.dj[1] - corners.dj[0]),
		static_cast<double>(rise1)};
	double b[3] = {static_cast<double>(WORLD_ONE) * (corners.di[2] - corners.di[0]), static_cast<double>(WORLD_ONE) * (corners.dj[2] - corners.dj[0]),
		static_cast<double>(rise2)};
	double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
	if (n[2] < 0)
	{
		n[0] = -n[0];
		n[1] = -n[1];
		n[2] = -n[2];
	}
	double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
	if (length <= 0) return nearest_normal(search, 0, 0, MESH_NORMAL_ONE);
	const double one = MESH_NORMAL_ONE;
	return nearest_normal(search, static_cast<int32_t>(n[0] / length * one), static_cast<int32_t>(n[1] / length * one),
		static_cast<int32_t>(n[2] / length * one));
}

static uint8_t triangle_normal(normal_search &search, int32_t i, int32_t j, int16_t code)
{
	const triangle_corners &corners = corner_table[code];
	int32_t h[3];
	for (int corner = 0; corner < 3; corner++)
	{
		int32_t ci = i + corners.di[corner], cj = j + corners.dj[corner];
		h[corner] = corner_surface_height(static_cast<int64_t>(cj) * mesh_state.width + ci);
	}
	// Heights are 16-bit, so both differences are exact in 32 bits each.
	int32_t rise1 = h[1] - h[0], rise2 = h[2] - h[0];
	uint64_t key = static_cast<uint64_t>(static_cast<uint32_t>(rise1)) << 32 | static_cast<uint32_t>(rise2);
	uint64_t mixed = (key ^ static_cast<uint64_t>(code) << 17) * 0x9E3779B97F4A7C15ull;
	triangle_normal_memo &memo = search.memo[mixed >> (64 - 14)];
	static_assert(NUMBER_OF_NORMAL_MEMO_ENTRIES == 1 << 14);
	if (memo.code == code && memo.key == key) return memo.normal;
	uint8_t normal = normal_of_differences(search, code, rise1, rise2);
	memo.key = key;
	memo.code = static_cast<uint8_t>(code);
	memo.normal = normal;
	return normal;
}

// Each cell writes only its own normals and links and reads its corners'
// heights, so two threads may take rows of their own.
static void update_normal_rows(normal_search &search, int32_t i0, int32_t j0, int32_t i1, int32_t j1, bool links)
{
	int32_t width = mesh_state.width;
	mesh_cell *cells = mesh_state.cells.data();
	for (int32_t j = j0; j < j1; j++)
	for (int32_t i = i0; i < i1; i++)
	{
		mesh_cell &cell = cells[static_cast<size_t>(j) * width + i];
		if (links) cell.object_link = cell.second_link = NONE;
		int16_t parity = static_cast<int16_t>((i ^ j) & 1);
		uint8_t primary = triangle_normal(search, i, j, static_cast<int16_t>(2 * parity + 1));
		uint8_t secondary = triangle_normal(search, i, j, static_cast<int16_t>(2 * parity));
		cell.normals = static_cast<uint16_t>(secondary << 8 | primary);
	}
}

static void update_normals(int32_t i0, int32_t j0, int32_t i1, int32_t j1, bool links)
{
	// The lookup grid may still be in the hands of mesh_prepare_blocks's thread.
	if (mesh_state.preparer.joinable()) take_prepared_blocks();
	int64_t area = int64_t(std::max(i1 - i0, 0)) * std::max(j1 - j0, 0);
	if (area < MINIMUM_SHARED_NORMAL_CELLS || std::thread::hardware_concurrency() < 2)
	{
		update_normal_rows(mesh_state.search, i0, j0, i1, j1, links);
		return;
	}
	// A large map's normals, half of the rows on a second thread. Neither
	// may add boxes to the lookup grid while the other reads it, so the
	// boxes a normal can fall in are built first (a box missing all the
	// same is searched over the whole table).
	if (!mesh_state.unit_normal_boxes_built && !mesh_state.normal_grid.empty()) build_unit_normal_boxes();
	// Each thread keeps its search on its own stack: its last normal,
	// written on almost every triangle, must share no cache line with what
	// the other reads.
	normal_search shared = {{INT32_MIN, 0, 0}, 0, mesh_state.normal_memo, false};
	int32_t middle = j0 + (j1 - j0) / 2;
	std::thread second;
	try
	{
		second = std::thread([i0, middle, i1, j1, links] {
			normal_search helper = {{INT32_MIN, 0, 0}, 0, mesh_state.helper_normal_memo, false};
			update_normal_rows(helper, i0, middle, i1, j1, links);
		});
	}
	catch (const std::system_error &)
	{
		// No thread to be had: this one does all of it.
	}
	update_normal_rows(shared, i0, j0, i1, middle, links);
	if (second.joinable()) second.join();
	else update_normal_rows(shared, i0, middle, i1, j1, links);
}

void mesh_update_normals(int32_t i0, int32_t j0, int32_t i1, int32_t j1)
{
	if (mesh_state.cells.empty()) return;
	update_normals(std::max(i0, 0), std::max(j0, 0), std::min<int32_t>(i1, mesh_state.width), std::min<int32_t>(j1, mesh_state.height), false);
	mesh_cells_changed(i0, j0, i1, j1);
}

void mesh_cells_changed(int32_t i0, int32_t j0, int32_t i1, int32_t j1)
{
	mesh_cells_changes++;
	if (mesh_state.cells_watcher) mesh_state.cells_watcher(i0, j0, i1, j1);
}

void mesh_watch_cells(mesh_cells_watcher watcher)
{
	mesh_state.cells_watcher = watcher;
}

uint32_t mesh_cells_change_count(void)
{
	return mesh_cells_changes;
}

static void update_derived_data(int32_t i0, int32_t j0, int32_t i1, int32_t j1, bool links)
{
	if (mesh_state.cells.empty()) return;
	i0 = std::max(i0, 0);
	j0 = std::max(j0, 0);
	i1 = std::min<int32_t>(i1, mesh_state.width);
	j1 = std::min<int32_t>(j1, mesh_state.height);
	int32_t width = mesh_state.width;
	mesh_cell *cells = mesh_state.cells.data();

	update_normals(i0, j0, i1, j1, links);
	mesh_cells_changed(i0, j0, i1, j1);

	const uint16_t media_bits = static_cast<uint16_t>(FLAG(_cell_secondary_media_bit) | FLAG(_cell_primary_media_bit));
	// Row 0 and column 0 have no cells above or to the left.
	for (int32_t j = std::max(j0, 1); j < j1; j++)
	for (int32_t i = std::max(i0, 1); i < i1; i++)
	{
		mesh_cell &cell = cells[static_cast<size_t>(j) * width + i];
		uint16_t around[4] = {cell.flags, cells[static_cast<size_t>(j - 1) * width + i - 1].flags, cells[static_cast<size_t>(j - 1) * width + i].flags,
			cells[static_cast<size_t>(j) * width + i - 1].flags};
		uint16_t any = around[0] | around[1] | around[2] | around[3];
		uint16_t all = around[0] & around[1] & around[2] & around[3];
		cell.flags = static_cast<uint16_t>(cell.flags & ~(FLAG(_cell_fire_mark_bit) | FLAG(_cell_model_covered_bit)));
		if ((any & media_bits) && !TEST_FLAG(any, _cell_model_covered_bit) && cell.second_link == NONE) SET_FLAG(cell.flags, _cell_shore_bit, true);
		if ((all & media_bits) == media_bits) SET_FLAG(cell.flags, _cell_submerged_bit, true);
	}
}

void mesh_update_derived_data(int32_t i0, int32_t j0, int32_t i1, int32_t j1)
{
	update_derived_data(i0, j0, i1, j1, false);
}

void mesh_update_all_derived_data(void)
{
	update_derived_data(0, 0, mesh_state.width, mesh_state.height, true);
}

// Sections held for other modules -------------------------------------------------------------

const int16_t *mesh_media_coverage_region(int32_t *word_count)
{
	if (word_count) *word_count = static_cast<int32_t>(mesh_state.media_coverage_region.size());
	return mesh_state.media_coverage_region.empty() ? nullptr : mesh_state.media_coverage_region.data();
}

bool mesh_set_media_coverage_region(const int16_t *words, int32_t word_count)
{
	if (!VCHECK(word_count >= 0 && (words || !word_count))) return false;
	mesh_state.media_coverage_region.assign(words, words + word_count);
	return true;
}

const int16_t *mesh_lod_data(int32_t *word_count)
{
	if (word_count) *word_count = static_cast<int32_t>(mesh_state.mesh_lod_data.size());
	return mesh_state.mesh_lod_data.empty() ? nullptr : mesh_state.mesh_lod_data.data();
}

bool mesh_set_lod_data(const int16_t *words, int32_t word_count)
{
	if (!VCHECK(word_count >= 0 && (words || !word_count))) return false;
	mesh_state.mesh_lod_data.assign(words, words + word_count);
	return true;
}

int16_t *mesh_lod_data_for_update(int32_t *word_count)
{
	if (word_count) *word_count = static_cast<int32_t>(mesh_state.mesh_lod_data.size());
	return mesh_state.mesh_lod_data.empty() ? nullptr : mesh_state.mesh_lod_data.data();
}

bool mesh_replace_cells(mesh_cell_vector *cells, int16_t submesh_width, int16_t submesh_height)
{
	if (!VCHECK(mesh_state.loaded && mesh_state.header && cells)) return false;
	mesh_header header = *mesh_state.header;
	header.submesh_width = submesh_width;
	header.submesh_height = submesh_height;
	int32_t size = mesh_expected_cells_size(&header);
	if (!VCHECK(size != NONE && static_cast<size_t>(size / MESH_CELL_SIZE) == cells->size())) return false;
	mesh_state.cells.swap(*cells);
	mesh_state.width = static_cast<int16_t>(submesh_width * MESH_POINTS_PER_SUBMESH);
	mesh_state.height = static_cast<int16_t>(submesh_height * MESH_POINTS_PER_SUBMESH);
	mesh_state.header->submesh_width = submesh_width;
	mesh_state.header->submesh_height = submesh_height;
	mesh_state.header->mesh_size = size;
	mesh_state.header->media_coverage_region_size = 0;
	mesh_state.header->mesh_lod_data_size = 0;
	std::vector<int16_t>().swap(mesh_state.media_coverage_region);
	std::vector<int16_t>().swap(mesh_state.mesh_lod_data);
	mesh_cells_changed(0, 0, mesh_state.width, mesh_state.height);
	return true;
}

// Landscape bitmaps -----------------------------------------------------------------------------

uint8_t *mesh_landscape_bitmap(int32_t submesh_index, int16_t kind)
{
	if (!mesh_state.loaded || !VCHECK(kind>=0 && kind<NUMBER_OF_LANDSCAPE_BITMAP_KINDS)) return nullptr;
	int32_t submesh_count = static_cast<int32_t>(mesh_submesh_width()) * mesh_submesh_height();
	if (!VCHECK(submesh_index>=0 && submesh_index<submesh_count)) return nullptr;
	int16_t collection_index = mesh_state.header->resolved_indices[_mesh_landscape_collection_slot];
	if (collection_index == NONE) return nullptr;
	return collection_get_submesh_texture(collection_index, 2 * submesh_index + kind);
}

uint8_t mesh_landscape_texel(world_distance x, world_distance y, int16_t kind)
{
	if (!mesh_state.loaded || x < 0 || y < 0) return 0;
	int32_t tx = x >> LANDSCAPE_TEXEL_BITS, ty = y >> LANDSCAPE_TEXEL_BITS;
	int32_t sx = tx >> 8, sy = ty >> 8;
	if (sx >= mesh_submesh_width() || sy >= mesh_submesh_height()) return 0;
	const uint8_t *bitmap = mesh_landscape_bitmap(sx + mesh_submesh_width() * sy, kind);
	return bitmap ? bitmap[(tx & 255) + LANDSCAPE_TEXELS_PER_SUBMESH * (ty & 255)] : 0;
}
