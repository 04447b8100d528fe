// landscape.cpp: the landscape's blocks, their levels of detail, skirts and
// media, and the shaded textures of the submeshes.
#include "landscape.h"

#include "render.h"
#include "render_frame.h"

#include "../error_manager.h"
#include "../media.h"
#include "../mesh.h"
#include "../shapes.h"
#include "../cseries/windows_utilities.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

enum
{
	// A block's grid step doubles while its cells stay at most this many
	// pixels wide on the screen.
	LANDSCAPE_LOD_PIXELS = 20,
	SKIRT_EXTRA_DEPTH = 512,
	MISSING_TEXTURE_COLOR = 0x8410, // grey
	MEDIA_MINIMUM_ALPHA = 120,
	MEDIA_MAXIMUM_ALPHA = 230,
	SUBMESH_TEXELS = 1 << LANDSCAPE_TEXTURE_BITS,
};

struct landscape_block
{
	int16_t i0, j0, i1, j1; // mesh points of its corners
	// Kept between frames: the range of its points' heights (with the media
	// surface where a cell is under media) and whether any cell has media.
	int16_t lowest, highest;
	uint8_t media; // some cell has a triangle under media
	uint8_t step;  // of the frame step_frame
	// Of the frame step_frame: above 0, the block heads a piece, a node of
	// the tree of this level drawn whole at the block's step; the piece's
	// other blocks take that step and are not drawn on their own.
	uint8_t piece_level;
	uint8_t piece_bucket; // of a piece's first block: the piece's distance bucket
	uint32_t step_frame;
};

// A node of the tree over the blocks: level L covers 2^L × 2^L blocks; its
// range and media state are its blocks' together.
struct landscape_node
{
	int16_t lowest, highest;
	uint8_t media;
	uint8_t dirty;
};

enum
{
	MAXIMUM_LANDSCAPE_TREE_LEVELS = 16,
	// Far away, a node of up to this level (4 × 4 blocks, one submesh, so
	// one texture) is drawn as one piece, up to a step as wide as the node.
	MAXIMUM_MERGED_LEVEL = 2,
	MAXIMUM_MERGED_STEP = LANDSCAPE_BLOCK_CELLS << MAXIMUM_MERGED_LEVEL,
};
static_assert(int(MAXIMUM_MERGED_STEP) == int(MESH_POINTS_PER_SUBMESH), "a merged piece lies in one submesh");
static_assert(MAXIMUM_MERGED_STEP <= UINT8_MAX, "a block's step is a byte");
static_assert(NUMBER_OF_RENDER_BUCKETS <= UINT8_MAX + 1, "a piece's bucket is a byte");

struct landscape_globals
{
	const render_landscape_source *override_source;
	render_landscape_source source;
	bool has_source;

	// The shading table and what it was built from.
	uint16_t shading_table[NUMBER_OF_SHADING_LEVELS * SHADING_TABLE_COLORS];
	bool table_valid;
	shading_parameters table_parameters;
	rgb_color table_colors[MAXIMUM_COLORS_PER_TABLE];
	int32_t table_color_count;

	// One texture (all levels together) per submesh, each in a slot of a
	// chunk: chunks are large blocks, so drawing does not miss the address
	// translations of a page per texture row; freed slots are reused.
	std::vector<uint16_t *> textures;
	std::vector<void *> texture_chunks;
	std::vector<uint16_t *> free_texture_slots;
	int16_t texture_columns, texture_rows;

	// The blocks and the tree over them, kept between frames while the
	// source's cells, size and media stay (blocks_...), updated where cells
	// change (landscape_cells_changed); outside the pool, whose size is
	// fixed, since a large map has many blocks.
	std::vector<landscape_block> block_storage;
	std::vector<landscape_node> tree[MAXIMUM_LANDSCAPE_TREE_LEVELS];
	int32_t tree_columns[MAXIMUM_LANDSCAPE_TREE_LEVELS], tree_rows[MAXIMUM_LANDSCAPE_TREE_LEVELS];
	int32_t tree_levels;
	const mesh_cell *blocks_cells;
	int16_t blocks_width, blocks_height;
	bool blocks_media;
	std::vector<uint8_t> submesh_visible_storage;
	std::vector<uint32_t> visible_blocks; // of the frame: visible_key
	std::vector<int32_t> sorted_blocks;   // of the frame: block indices
	std::vector<int32_t> row_starts;
	// Of the frame: the visible blocks by distance bucket, nearest first and
	// in sorted_blocks' order within a bucket; the blocks with media the same
	// way, with where each bucket starts.
	std::vector<uint8_t> visible_buckets;
	std::vector<int32_t> draw_order, media_order;
	int32_t media_starts[NUMBER_OF_RENDER_BUCKETS + 1];
	landscape_block *blocks; // null outside a frame with a map
	int32_t block_columns, block_rows;
	uint8_t *submesh_visible;
	uint32_t frame_serial;
	float cell_pixels; // of the frame
};

static landscape_globals landscape;

static constexpr int32_t level_offsets[NUMBER_OF_LANDSCAPE_TEXTURE_LEVELS + 1] = {
	0, 66049, 82690, 86915, 88004, 88293, 88374, 88399, 88408, 88412};

// Lifecycle --------------------------------------------------------------------------------

enum
{
	TEXTURE_TEXELS = level_offsets[NUMBER_OF_LANDSCAPE_TEXTURE_LEVELS], // all levels, with their border rows and columns
	TEXTURE_CHUNK_BYTES = 12 << 20,
	TEXTURES_PER_CHUNK = TEXTURE_CHUNK_BYTES / (TEXTURE_TEXELS * 2),
};
static_assert(TEXTURES_PER_CHUNK > 0);

static uint16_t *allocate_texture(void)
{
	if (landscape.free_texture_slots.empty())
	{
		void *block = large_block_allocate(TEXTURE_CHUNK_BYTES);
		if (!block) return nullptr;
		landscape.texture_chunks.push_back(block);
		// Taken from the back: the first slot goes first.
		for (int32_t slot = TEXTURES_PER_CHUNK - 1; slot >= 0; slot--)
		{
			landscape.free_texture_slots.push_back(static_cast<uint16_t *>(block) + static_cast<size_t>(slot) * TEXTURE_TEXELS);
		}
	}
	uint16_t *texels = landscape.free_texture_slots.back();
	landscape.free_texture_slots.pop_back();
	return texels;
}

static void free_texture(uint16_t *&texels)
{
	if (texels) landscape.free_texture_slots.push_back(texels);
	texels = nullptr;
}

static void free_textures(void)
{
	for (uint16_t *&texture : landscape.textures) free_texture(texture);
	landscape.textures.clear();
	landscape.texture_columns = landscape.texture_rows = 0;
	landscape.table_valid = false;
}

// Gives the chunks back to the system once no texture is left in them.
static void release_texture_chunks(void)
{
	free_textures();
	for (void *chunk : landscape.texture_chunks) large_block_free(chunk);
	landscape.texture_chunks = {};
	landscape.free_texture_slots = {};
}

static void forget_blocks(void);

void landscape_start(void)
{
	free_textures();
	forget_blocks();
	landscape.override_source = nullptr;
	mesh_watch_cells(landscape_cells_changed);
}

void landscape_new_map(void)
{
	free_textures();
	forget_blocks();
}

void landscape_dispose_map(void)
{
	release_texture_chunks();
	forget_blocks();
	landscape.blocks = nullptr;
	landscape.has_source = false;
}

static void forget_blocks(void)
{
	landscape.block_storage = {};
	for (std::vector<landscape_node> &level : landscape.tree) level = {};
	landscape.tree_levels = 0;
	landscape.blocks_cells = nullptr;
	landscape.blocks_width = landscape.blocks_height = 0;
	landscape.visible_blocks = {};
	landscape.sorted_blocks = {};
	landscape.row_starts = {};
	landscape.visible_buckets = {};
	landscape.draw_order = {};
	landscape.media_order = {};
}

void landscape_dispose(void)
{
	release_texture_chunks();
	forget_blocks();
	landscape.submesh_visible_storage = {};
	landscape.blocks = nullptr;
	landscape.submesh_visible = nullptr;
	landscape.textures.shrink_to_fit();
	landscape.override_source = nullptr;
	mesh_watch_cells(nullptr);
	landscape.has_source = false;
}

void landscape_set_source(const render_landscape_source *source)
{
	landscape.override_source = source;
	free_textures();
	forget_blocks();
	landscape.blocks = nullptr;
}

void landscape_invalidate(int32_t submesh_index)
{
	if (submesh_index == NONE)
	{
		for (uint16_t *&texture : landscape.textures) free_texture(texture);
		return;
	}
	if (submesh_index >= 0 && submesh_index < static_cast<int32_t>(landscape.textures.size()))
	{
		free_texture(landscape.textures[submesh_index]);
	}
}

// The source ------------------------------------------------------------------------------

static const uint8_t *mesh_bitmap(int32_t submesh_index, int16_t kind, void *)
{
	return mesh_landscape_bitmap(submesh_index, kind);
}

bool landscape_source_from_mesh(render_landscape_source *source)
{
	const mesh_header *header = mesh_get_header();
	if (!mesh_is_loaded() || !header || !mesh_cells()) return false;
	memset(source, 0, sizeof(*source));
	source->width = mesh_width();
	source->height = mesh_height();
	source->submesh_width = mesh_submesh_width();
	source->submesh_height = mesh_submesh_height();
	source->cells = mesh_cells();
	int16_t collection_index = header->resolved_indices[_mesh_landscape_collection_slot];
	source->colors = collection_index == NONE ? nullptr : collection_get_color_table(collection_index);
	source->shading.dark_amount = header->shading_dark_amount;
	source->shading.light_amount = header->shading_light_amount;
	for (int channel = 0; channel < 3; channel++)
	{
		source->shading.dark_color[channel] = header->shading_dark_color[channel];
		source->shading.light_color[channel] = header->shading_light_color[channel];
	}
	source->shading.midpoint = header->shading_midpoint;
	source->bitmap = mesh_bitmap;
	source->context = nullptr;
	const media_definition *media = media_get_definition(media_get_map_media());
	if (media)
	{
		source->has_media = true;
		for (int channel = 0; channel < 3; channel++) source->media_tint[channel] = media->tint_color[channel];
		source->media_tint_amount = media->tint_amount;
	}
	return true;
}

// Takes the source of this frame; false when there is no map to draw.
static bool refresh_source(void)
{
	render_landscape_source source;
	if (landscape.override_source) source = *landscape.override_source;
	else if (!landscape_source_from_mesh(&source))
	{
		landscape.has_source = false;
		return false;
	}
	if (!source.cells || source.width < 2 || source.height < 2 || source.submesh_width <= 0 || source.submesh_height <= 0 ||
		!VCHECK(source.width == source.submesh_width * MESH_POINTS_PER_SUBMESH && source.height == source.submesh_height * MESH_POINTS_PER_SUBMESH))
	{
		landscape.has_source = false;
		return false;
	}
	if (source.submesh_width != landscape.texture_columns || source.submesh_height != landscape.texture_rows ||
		(landscape.has_source && source.cells != landscape.source.cells))
	{
		free_textures();
		landscape.textures.assign(static_cast<size_t>(source.submesh_width) * source.submesh_height, nullptr);
		landscape.texture_columns = source.submesh_width;
		landscape.texture_rows = source.submesh_height;
	}
	landscape.source = source;
	landscape.has_source = true;

	// The shading table follows the header's fields and the colour table.
	rgb_color colors[MAXIMUM_COLORS_PER_TABLE] = {};
	int32_t color_count = 0;
	if (source.colors)
	{
		color_count = std::clamp<int32_t>(source.colors->count, 0, MAXIMUM_COLORS_PER_TABLE);
		memcpy(colors, source.colors->colors, sizeof(rgb_color) * static_cast<size_t>(color_count));
	}
	if (!landscape.table_valid || color_count != landscape.table_color_count || memcmp(colors, landscape.table_colors, sizeof(colors)) != 0 ||
		memcmp(&source.shading, &landscape.table_parameters, sizeof(source.shading)) != 0)
	{
		color_table table = {};
		table.count = color_count;
		memcpy(table.colors, colors, sizeof(colors));
		shading_table_build(&table, &source.shading, _pixel_format_565, landscape.shading_table);
		memcpy(landscape.table_colors, colors, sizeof(colors));
		landscape.table_color_count = color_count;
		landscape.table_parameters = source.shading;
		landscape.table_valid = true;
		landscape_invalidate(NONE);
	}
	return true;
}

const uint16_t *landscape_shading_table(void)
{
	return landscape.table_valid ? landscape.shading_table : nullptr;
}

static const mesh_cell &cell_at(int32_t i, int32_t j)
{
	return landscape.source.cells[static_cast<size_t>(j) * landscape.source.width + i];
}

int32_t landscape_point_height(int32_t i, int32_t j)
{
	if (!landscape.has_source) return 0;
	i = std::clamp<int32_t>(i, 0, landscape.source.width - 1);
	j = std::clamp<int32_t>(j, 0, landscape.source.height - 1);
	return cell_at(i, j).height;
}

// Textures -------------------------------------------------------------------------------------

static uint16_t shaded_texel(int32_t submesh_column, int32_t submesh_row, int32_t x, int32_t y)
{
	const render_landscape_source &source = landscape.source;
	int32_t submesh = submesh_column + submesh_row * source.submesh_width;
	const uint8_t *texture = source.bitmap ? source.bitmap(submesh, _landscape_texture, source.context) : nullptr;
	if (!texture) return MISSING_TEXTURE_COLOR;
	const uint8_t *shading = source.bitmap(submesh, _landscape_shading, source.context);
	int32_t offset = x + y * SUBMESH_TEXELS;
	int32_t level = shading ? shading[offset] >> (8 - SHADING_LEVEL_BITS) : NUMBER_OF_SHADING_LEVELS - 1;
	return landscape.shading_table[level * SHADING_TABLE_COLORS + texture[offset]];
}

static uint16_t average_565(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
	int32_t red = (a >> 11) + (b >> 11) + (c >> 11) + (d >> 11);
	int32_t green = ((a >> 5) & 63) + ((b >> 5) & 63) + ((c >> 5) & 63) + ((d >> 5) & 63);
	int32_t blue = (a & 31) + (b & 31) + (c & 31) + (d & 31);
	return static_cast<uint16_t>(((red + 2) >> 2) << 11 | ((green + 2) >> 2) << 5 | ((blue + 2) >> 2));
}

// Builds the shaded texture of a submesh with its smaller levels; null when
// it cannot be allocated (the submesh is drawn flat then).
static uint16_t *build_texture(int32_t submesh)
{
	const render_landscape_source &source = landscape.source;
	uint16_t *texels = allocate_texture();
	if (!texels) return nullptr;
	int32_t column = submesh % source.submesh_width, row = submesh / source.submesh_width;
	const int32_t stride = SUBMESH_TEXELS + 1;

	const uint8_t *texture = source.bitmap ? source.bitmap(submesh, _landscape_texture, source.context) : nullptr;
	const uint8_t *shading = texture ? source.bitmap(submesh, _landscape_shading, source.context) : nullptr;
	for (int32_t y = 0; y < SUBMESH_TEXELS; y++)
	{
		uint16_t *out = texels + y * stride;
		if (!texture)
		{
			for (int32_t x = 0; x < SUBMESH_TEXELS; x++) out[x] = MISSING_TEXTURE_COLOR;
			continue;
		}
		const uint8_t *indices = texture + y * SUBMESH_TEXELS;
		const uint8_t *levels = shading ? shading + y * SUBMESH_TEXELS : nullptr;
		for (int32_t x = 0; x < SUBMESH_TEXELS; x++)
		{
			int32_t level = levels ? levels[x] >> (8 - SHADING_LEVEL_BITS) : NUMBER_OF_SHADING_LEVELS - 1;
			out[x] = landscape.shading_table[level * SHADING_TABLE_COLORS + indices[x]];
		}
	}
	// The border column and row come from the neighbours, so filtering runs
	// on across the seam; at the map's edge they repeat the last texel.
	bool right = column + 1 < source.submesh_width, below = row + 1 < source.submesh_height;
	for (int32_t y = 0; y < SUBMESH_TEXELS; y++)
	{
		texels[y * stride + SUBMESH_TEXELS] = right ? shaded_texel(column + 1, row, 0, y) : texels[y * stride + SUBMESH_TEXELS - 1];
	}
	for (int32_t x = 0; x < SUBMESH_TEXELS; x++)
	{
		texels[SUBMESH_TEXELS * stride + x] = below ? shaded_texel(column, row + 1, x, 0) : texels[(SUBMESH_TEXELS - 1) * stride + x];
	}
	texels[SUBMESH_TEXELS * stride + SUBMESH_TEXELS] = right && below ? shaded_texel(column + 1, row + 1, 0, 0)
		: right ? texels[(SUBMESH_TEXELS - 1) * stride + SUBMESH_TEXELS] : texels[SUBMESH_TEXELS * stride + SUBMESH_TEXELS - 1];

	for (int32_t level = 1; level < NUMBER_OF_LANDSCAPE_TEXTURE_LEVELS; level++)
	{
		int32_t size = SUBMESH_TEXELS >> level, previous_stride = 2 * size + 1, level_stride = size + 1;
		const uint16_t *previous = texels + level_offsets[level - 1];
		uint16_t *out = texels + level_offsets[level];
		for (int32_t y = 0; y < size; y++)
		{
			const uint16_t *top = previous + 2 * y * previous_stride, *bottom = top + previous_stride;
			for (int32_t x = 0; x < size; x++) out[y * level_stride + x] = average_565(top[2 * x], top[2 * x + 1], bottom[2 * x], bottom[2 * x + 1]);
			out[y * level_stride + size] = out[y * level_stride + size - 1];
		}
		memcpy(out + size * level_stride, out + (size - 1) * level_stride, sizeof(uint16_t) * static_cast<size_t>(level_stride));
	}
	return texels;
}

static bool submesh_texture(int32_t submesh, raster_texture *texture)
{
	if (submesh < 0 || submesh >= static_cast<int32_t>(landscape.textures.size())) return false;
	uint16_t *&texels = landscape.textures[submesh];
	if (!texels) texels = build_texture(submesh);
	if (!texels) return false;
	texture->level_count = NUMBER_OF_LANDSCAPE_TEXTURE_LEVELS;
	texture->size_bits = LANDSCAPE_TEXTURE_BITS;
	for (int32_t level = 0; level < NUMBER_OF_LANDSCAPE_TEXTURE_LEVELS; level++) texture->levels[level] = texels + level_offsets[level];
	return true;
}

// Block summaries -----------------------------------------------------------------------------

static void summarize_block(landscape_block &block)
{
	const uint16_t media_bits = FLAG(_cell_primary_media_bit) | FLAG(_cell_secondary_media_bit);
	int32_t lowest = INT16_MAX, highest = INT16_MIN;
	uint16_t media_flags = 0;
	for (int32_t j = block.j0; j <= block.j1; j++)
	{
		const mesh_cell *cell = &cell_at(block.i0, j);
		for (int32_t i = block.i0; i <= block.i1; i++, cell++)
		{
			lowest = std::min<int32_t>(lowest, cell->height);
			highest = std::max<int32_t>(highest, cell->height);
			if (cell->flags & media_bits)
			{
				media_flags = 1;
				highest = std::max<int32_t>(highest, cell->media_height);
			}
		}
	}
	block.lowest = static_cast<int16_t>(lowest);
	block.highest = static_cast<int16_t>(highest);
	block.media = static_cast<uint8_t>(media_flags && landscape.source.has_media);
}

// Brings the node and everything dirty below it up to date.
static void refresh_node(int32_t level, int32_t column, int32_t row)
{
	landscape_node &node = landscape.tree[level][static_cast<size_t>(row) * landscape.tree_columns[level] + column];
	if (!node.dirty) return;
	node.dirty = 0;
	if (level == 0)
	{
		landscape_block &block = landscape.block_storage[static_cast<size_t>(row) * landscape.block_columns + column];
		summarize_block(block);
		node.lowest = block.lowest;
		node.highest = block.highest;
		node.media = block.media;
		return;
	}
	node.lowest = INT16_MAX;
	node.highest = INT16_MIN;
	node.media = 0;
	for (int32_t child = 0; child < 4; child++)
	{
		int32_t child_column = 2 * column + (child & 1), child_row = 2 * row + (child >> 1);
		if (child_column >= landscape.tree_columns[level - 1] || child_row >= landscape.tree_rows[level - 1]) continue;
		refresh_node(level - 1, child_column, child_row);
		const landscape_node &below = landscape.tree[level - 1][static_cast<size_t>(child_row) * landscape.tree_columns[level - 1] + child_column];
		node.lowest = std::min(node.lowest, below.lowest);
		node.highest = std::max(node.highest, below.highest);
		node.media |= below.media;
	}
}

// Lays the blocks and the tree out afresh for the source, all dirty.
static void layout_blocks(void)
{
	const render_landscape_source &source = landscape.source;
	int32_t cell_columns = source.width - 1, cell_rows = source.height - 1;
	landscape.block_columns = (cell_columns + LANDSCAPE_BLOCK_CELLS - 1) / LANDSCAPE_BLOCK_CELLS;
	landscape.block_rows = (cell_rows + LANDSCAPE_BLOCK_CELLS - 1) / LANDSCAPE_BLOCK_CELLS;
	landscape.block_storage.assign(static_cast<size_t>(landscape.block_columns) * landscape.block_rows, landscape_block{});
	for (int32_t block_row = 0; block_row < landscape.block_rows; block_row++)
	{
		for (int32_t block_column = 0; block_column < landscape.block_columns; block_column++)
		{
			landscape_block &block = landscape.block_storage[static_cast<size_t>(block_row) * landscape.block_columns + block_column];
			block.i0 = static_cast<int16_t>(block_column * LANDSCAPE_BLOCK_CELLS);
			block.j0 = static_cast<int16_t>(block_row * LANDSCAPE_BLOCK_CELLS);
			block.i1 = static_cast<int16_t>(std::min(block.i0 + LANDSCAPE_BLOCK_CELLS, cell_columns));
			block.j1 = static_cast<int16_t>(std::min(block.j0 + LANDSCAPE_BLOCK_CELLS, cell_rows));
		}
	}
	int32_t columns = landscape.block_columns, rows = landscape.block_rows, level = 0;
	for (;; level++)
	{
		landscape.tree_columns[level] = columns;
		landscape.tree_rows[level] = rows;
		landscape.tree[level].assign(static_cast<size_t>(columns) * rows, landscape_node{0, 0, 0, 1});
		if ((columns <= 1 && rows <= 1) || level + 1 == MAXIMUM_LANDSCAPE_TREE_LEVELS) break;
		columns = (columns + 1) / 2;
		rows = (rows + 1) / 2;
	}
	for (int32_t unused = level + 1; unused < MAXIMUM_LANDSCAPE_TREE_LEVELS; unused++) landscape.tree[unused] = {};
	landscape.tree_levels = level + 1;
	landscape.blocks_cells = source.cells;
	landscape.blocks_width = source.width;
	landscape.blocks_height = source.height;
	landscape.blocks_media = source.has_media;
}

void landscape_cells_changed(int32_t i0, int32_t j0, int32_t i1, int32_t j1)
{
	if (!landscape.tree_levels || landscape.block_columns <= 0 || landscape.block_rows <= 0) return;
	// A point on a block's edge belongs to the blocks on both sides.
	int32_t first_column = std::max(i0 - 1, 0) / LANDSCAPE_BLOCK_CELLS, last_column = std::min(std::max(i1 - 1, 0) / LANDSCAPE_BLOCK_CELLS, landscape.block_columns - 1);
	int32_t first_row = std::max(j0 - 1, 0) / LANDSCAPE_BLOCK_CELLS, last_row = std::min(std::max(j1 - 1, 0) / LANDSCAPE_BLOCK_CELLS, landscape.block_rows - 1);
	if (i1 <= i0 || j1 <= j0 || first_column > last_column || first_row > last_row) return;
	for (int32_t level = 0; level < landscape.tree_levels; level++)
	{
		for (int32_t row = first_row; row <= last_row; row++)
		{
			for (int32_t column = first_column; column <= last_column; column++)
			{
				landscape.tree[level][static_cast<size_t>(row) * landscape.tree_columns[level] + column].dirty = 1;
			}
		}
		first_column /= 2;
		last_column /= 2;
		first_row /= 2;
		last_row /= 2;
	}
}

// Collecting the visible blocks -----------------------------------------------------------------

enum
{
	_box_outside,
	_box_partly_inside,
	_box_inside,
};

// Where the box lies against the view's near and side planes.
static int16_t box_against_view(const render_frame *frame, const float box[2][3])
{
	// Each corner in camera space, summed from the products of its three
	// coordinates in the order render_to_camera sums them, so a corner
	// lands exactly where that would put it: 18 products instead of 72.
	const render_camera &camera = frame->camera;
	float terms[3][2][3]; // [axis][low or high][camera axis]
	for (int axis = 0; axis < 3; axis++)
	{
		for (int end = 0; end < 2; end++)
		{
			float offset = box[end][axis] - camera.position[axis];
			terms[axis][end][0] = offset * camera.right[axis];
			terms[axis][end][1] = offset * camera.up[axis];
			terms[axis][end][2] = offset * camera.forward[axis];
		}
	}
	float corners[8][3];
	for (int corner = 0; corner < 8; corner++)
	{
		const float *x = terms[0][corner & 1], *y = terms[1][(corner >> 1) & 1], *z = terms[2][corner >> 2];
		for (int out = 0; out < 3; out++) corners[corner][out] = x[out] + y[out] + z[out];
	}
	const raster_projection &projection = frame->projection;
	const float width = frame->target.width, height = frame->target.height;
	bool all_inside = true;
	for (int plane = 0; plane < 5; plane++)
	{
		bool all_outside = true;
		for (int corner = 0; corner < 8; corner++)
		{
			const float *p = corners[corner];
			float distance;
			switch (plane)
			{
			case 0: distance = p[2] - projection.near_z; break;
			case 1: distance = p[0] * projection.scale_x + projection.center_x * p[2]; break;
			case 2: distance = (width - projection.center_x) * p[2] - p[0] * projection.scale_x; break;
			case 3: distance = projection.center_y * p[2] - p[1] * projection.scale_y; break;
			default: distance = p[1] * projection.scale_y + (height - projection.center_y) * p[2]; break;
			}
			if (distance >= 0) all_outside = false;
			else all_inside = false;
		}
		if (all_outside) return _box_outside;
	}
	return all_inside ? _box_inside : _box_partly_inside;
}

static float distance_to_box(const render_frame *frame, const float box[2][3])
{
	float sum = 0;
	for (int axis = 0; axis < 3; axis++)
	{
		float p = frame->camera.position[axis];
		float nearest = std::clamp(p, box[0][axis], box[1][axis]);
		sum += (p - nearest) * (p - nearest);
	}
	return std::sqrt(sum);
}

static void block_box(const landscape_block &block, float box[2][3])
{
	box[0][0] = float(block.i0 * WORLD_ONE);
	box[0][1] = float(block.j0 * WORLD_ONE);
	box[0][2] = float(block.lowest);
	box[1][0] = float(block.i1 * WORLD_ONE);
	box[1][1] = float(block.j1 * WORLD_ONE);
	box[1][2] = float(block.highest);
}

// The grid step at the distance: it doubles, up to the maximum, while the
// cells stay small on the screen.
static int32_t step_at(float distance, int32_t maximum)
{
	int32_t step = 1;
	while (step < maximum && 2.0f * step * landscape.cell_pixels <= float(LANDSCAPE_LOD_PIXELS) * std::max(distance, 1.0f)) step *= 2;
	return step;
}

static uint8_t block_step_at(landscape_block &block, float distance)
{
	if (block.step_frame == landscape.frame_serial) return block.step;
	block.step = static_cast<uint8_t>(step_at(distance, MAXIMUM_LANDSCAPE_STEP));
	block.piece_level = 0;
	block.step_frame = landscape.frame_serial;
	return block.step;
}

static uint8_t block_step(const render_frame *frame, landscape_block &block)
{
	if (block.step_frame == landscape.frame_serial) return block.step;
	float box[2][3];
	block_box(block, box);
	return block_step_at(block, distance_to_box(frame, box));
}

// A visible block as the tree gives it: its row above its column, so the
// sort by row needs no division.
static inline uint32_t visible_key(int32_t column, int32_t row)
{
	return static_cast<uint32_t>(row) << 16 | static_cast<uint32_t>(column);
}

// The distance from the camera to the farthest point of the box.
static float farthest_in_box(const render_frame *frame, const float box[2][3])
{
	float sum = 0;
	for (int axis = 0; axis < 3; axis++)
	{
		float p = frame->camera.position[axis];
		float farthest = std::max(std::fabs(p - box[0][axis]), std::fabs(p - box[1][axis]));
		sum += farthest * farthest;
	}
	return std::sqrt(sum);
}

// The blocks [first, end) under a node of the tree (fewer at the map's
// right and lower edges).
struct block_range
{
	int32_t first_column, first_row, end_column, end_row;
};

static block_range node_blocks(int32_t level, int32_t column, int32_t row)
{
	int32_t first_column = column << level, first_row = row << level;
	return {first_column, first_row, std::min(first_column + (1 << level), landscape.block_columns),
		std::min(first_row + (1 << level), landscape.block_rows)};
}

// The node's blocks as one piece at the step: each takes the step, which
// is how their neighbours see it, and the first of them stands for all.
static void add_piece(int32_t level, int32_t column, int32_t row, int32_t step, float distance)
{
	auto [first_column, first_row, end_column, end_row] = node_blocks(level, column, row);
	for (int32_t block_row = first_row; block_row < end_row; block_row++)
	{
		landscape_block *block = &landscape.blocks[static_cast<size_t>(block_row) * landscape.block_columns + first_column];
		for (int32_t block_column = first_column; block_column < end_column; block_column++, block++)
		{
			block->step = static_cast<uint8_t>(step);
			block->piece_level = 0;
			block->step_frame = landscape.frame_serial;
		}
	}
	landscape_block &first = landscape.blocks[static_cast<size_t>(first_row) * landscape.block_columns + first_column];
	first.piece_level = static_cast<uint8_t>(level);
	// Bucketed by its centre's distance, as a block is.
	first.piece_bucket = static_cast<uint8_t>(render_frame_bucket(distance + 0.5f * float(LANDSCAPE_BLOCK_CELLS << level) * float(WORLD_ONE)));
	landscape.visible_blocks.push_back(visible_key(first_column, first_row));
}

// Gathers the blocks and merged pieces in view under the node; inside: the
// node is known to lie wholly in view.
static void collect_node(const render_frame *frame, int32_t level, int32_t column, int32_t row, bool inside)
{
	const landscape_node &node = landscape.tree[level][static_cast<size_t>(row) * landscape.tree_columns[level] + column];
	int32_t span = LANDSCAPE_BLOCK_CELLS << level;
	float box[2][3] = {{float(column * span * WORLD_ONE), float(row * span * WORLD_ONE), float(node.lowest)},
		{float(std::min(column * span + span, landscape.source.width - 1) * WORLD_ONE),
			float(std::min(row * span + span, landscape.source.height - 1) * WORLD_ONE), float(node.highest)}};
	if (!inside)
	{
		int16_t where = box_against_view(frame, box);
		if (where == _box_outside) return;
		inside = where == _box_inside;
	}
	if (level == 0)
	{
		landscape.visible_blocks.push_back(visible_key(column, row));
		return;
	}
	float farthest_distance = -1.0f;
	auto farthest = [&] {
		if (farthest_distance < 0) farthest_distance = farthest_in_box(frame, box);
		return farthest_distance;
	};
	// Far enough for every block to take the largest block step, the node
	// is drawn as one piece, at a larger step still as far as the rule
	// allows, but never finer than its children would be drawn. Media is
	// drawn block by block, so ground under it is not joined.
	if (level <= MAXIMUM_MERGED_LEVEL && !node.media)
	{
		int32_t widest = LANDSCAPE_BLOCK_CELLS << level;
		float distance = distance_to_box(frame, box);
		int32_t step = step_at(distance, widest);
		if (step >= MAXIMUM_LANDSCAPE_STEP && (step == widest || step_at(farthest(), widest / 2) == step))
		{
			add_piece(level, column, row, step, distance);
			return;
		}
	}
	if (inside && (level == 1 || step_at(farthest(), MAXIMUM_LANDSCAPE_STEP) < MAXIMUM_LANDSCAPE_STEP))
	{
		// All of its blocks, row by row: none can join a piece (a block is
		// no piece, and none is far enough), and the sort keeps that order
		// within a row, as the tree's order would have given it.
		auto [first_column, first_row, end_column, end_row] = node_blocks(level, column, row);
		for (int32_t block_row = first_row; block_row < end_row; block_row++)
		{
			for (int32_t block_column = first_column; block_column < end_column; block_column++)
			{
				landscape.visible_blocks.push_back(visible_key(block_column, block_row));
			}
		}
		return;
	}
	const landscape_node *children = landscape.tree[level - 1].data();
	size_t child_columns = static_cast<size_t>(landscape.tree_columns[level - 1]);
	__builtin_prefetch(children + 2 * static_cast<size_t>(row) * child_columns + 2 * column);
	if (2 * row + 1 < landscape.tree_rows[level - 1]) __builtin_prefetch(children + (2 * static_cast<size_t>(row) + 1) * child_columns + 2 * column);
	for (int32_t child = 0; child < 4; child++)
	{
		int32_t child_column = 2 * column + (child & 1), child_row = 2 * row + (child >> 1);
		if (child_column >= landscape.tree_columns[level - 1] || child_row >= landscape.tree_rows[level - 1]) continue;
		collect_node(frame, level - 1, child_column, child_row, inside);
	}
}

// What a visible block stands for: itself, or the piece it heads.
struct landscape_piece
{
	int32_t i0, j0, i1, j1; // mesh points of its corners
	int32_t lowest, highest; // its node's
	int32_t step;
	block_range blocks;
};

static landscape_piece piece_of(int32_t block_index)
{
	const landscape_block &block = landscape.blocks[block_index];
	int32_t level = block.piece_level;
	int32_t column = (block_index % landscape.block_columns) >> level, row = (block_index / landscape.block_columns) >> level;
	block_range blocks = node_blocks(level, column, row);
	const landscape_block &last = landscape.blocks[(blocks.end_row - 1) * landscape.block_columns + blocks.end_column - 1];
	const landscape_node &node = landscape.tree[level][static_cast<size_t>(row) * landscape.tree_columns[level] + column];
	return {block.i0, block.j0, last.i1, last.j1, node.lowest, node.highest, block.step, blocks};
}

// Puts the visible blocks' indices in sorted_blocks in ascending order. The
// tree gives them in Morton order (column bits below row bits), where the
// blocks of one row already follow each other from left to right, so a
// stable counting sort by row orders them in time linear in their number.
static void sort_visible_blocks(void)
{
	std::vector<int32_t> &starts = landscape.row_starts;
	starts.assign(static_cast<size_t>(landscape.block_rows) + 1, 0);
	for (uint32_t key : landscape.visible_blocks) starts[(key >> 16) + 1]++;
	for (int32_t row = 0; row < landscape.block_rows; row++) starts[static_cast<size_t>(row) + 1] += starts[static_cast<size_t>(row)];
	landscape.sorted_blocks.resize(landscape.visible_blocks.size());
	for (uint32_t key : landscape.visible_blocks)
	{
		int32_t row = static_cast<int32_t>(key >> 16), column = static_cast<int32_t>(key & 0xFFFF);
		landscape.sorted_blocks[static_cast<size_t>(starts[static_cast<size_t>(row)]++)] = row * landscape.block_columns + column;
	}
}

void landscape_collect(render_frame *frame)
{
	landscape.blocks = nullptr;
	landscape.submesh_visible = nullptr;
	landscape.draw_order.clear();
	landscape.media_order.clear();
	std::fill(std::begin(landscape.media_starts), std::end(landscape.media_starts), 0);
	if (!refresh_source()) return;
	const render_landscape_source &source = landscape.source;
	if (!landscape.tree_levels || source.cells != landscape.blocks_cells || source.width != landscape.blocks_width ||
		source.height != landscape.blocks_height || source.has_media != landscape.blocks_media)
	{
		layout_blocks();
	}
	landscape.blocks = landscape.block_storage.data();
	int32_t submesh_count = static_cast<int32_t>(source.submesh_width) * source.submesh_height;
	landscape.submesh_visible_storage.assign(static_cast<size_t>(submesh_count), 0);
	landscape.submesh_visible = landscape.submesh_visible_storage.data();
	landscape.cell_pixels = float(WORLD_ONE) * frame->projection.scale_x;
	if (++landscape.frame_serial == 0) landscape.frame_serial = 1; // 0 is never a frame's
	int32_t top = landscape.tree_levels - 1;
	refresh_node(top, 0, 0);

	landscape.visible_blocks.clear();
	collect_node(frame, top, 0, 0, false);
	// Row by row, as the blocks lie, so equal distances keep their order.
	sort_visible_blocks();
	const size_t visible_count = landscape.sorted_blocks.size();
	landscape.visible_buckets.resize(visible_count);
	int32_t counts[NUMBER_OF_RENDER_BUCKETS] = {}, media_counts[NUMBER_OF_RENDER_BUCKETS] = {};
	bool with_media = !TEST_FLAG(frame->view->flags, _render_view_no_media_bit);
	for (size_t position = 0; position < visible_count; position++)
	{
		// The blocks of a row lie together, but the rows are far apart.
		if (position + 8 < visible_count) __builtin_prefetch(&landscape.blocks[landscape.sorted_blocks[position + 8]]);
		int32_t index = landscape.sorted_blocks[position];
		landscape_block &block = landscape.blocks[index];
		int32_t bucket;
		if (block.step_frame == landscape.frame_serial && block.piece_level)
		{
			bucket = block.piece_bucket;
		}
		else
		{
			float box[2][3];
			block_box(block, box);
			float distance = distance_to_box(frame, box);
			block_step_at(block, distance);
			bucket = render_frame_bucket(distance + 0.5f * float(LANDSCAPE_BLOCK_CELLS) * float(WORLD_ONE));
		}
		landscape.visible_buckets[position] = static_cast<uint8_t>(bucket);
		counts[bucket]++;
		if (block.media && with_media) media_counts[bucket]++;
		int32_t submesh = (block.i0 / MESH_POINTS_PER_SUBMESH) + (block.j0 / MESH_POINTS_PER_SUBMESH) * source.submesh_width;
		landscape.submesh_visible[submesh] = 1;
	}
	// A stable counting sort by bucket: the order the frame's bucket lists
	// would give, without a list node per block.
	int32_t starts[NUMBER_OF_RENDER_BUCKETS];
	int32_t total = 0, media_total = 0;
	for (int32_t bucket = 0; bucket < NUMBER_OF_RENDER_BUCKETS; bucket++)
	{
		starts[bucket] = total;
		total += counts[bucket];
		landscape.media_starts[bucket] = media_total;
		media_total += media_counts[bucket];
	}
	landscape.media_starts[NUMBER_OF_RENDER_BUCKETS] = media_total;
	landscape.draw_order.resize(visible_count);
	landscape.media_order.resize(static_cast<size_t>(media_total));
	int32_t media_next[NUMBER_OF_RENDER_BUCKETS];
	std::copy(landscape.media_starts, landscape.media_starts + NUMBER_OF_RENDER_BUCKETS, media_next);
	for (size_t position = 0; position < visible_count; position++)
	{
		int32_t index = landscape.sorted_blocks[position], bucket = landscape.visible_buckets[position];
		landscape.draw_order[static_cast<size_t>(starts[bucket]++)] = index;
		if (landscape.blocks[index].media && with_media) landscape.media_order[static_cast<size_t>(media_next[bucket]++)] = index;
	}
}

void landscape_rasterize_maps(render_frame *frame, int16_t mode)
{
	if (!VASSERT(mode == _rasterize_shadow_maps || mode == _rasterize_light_maps, "mode==_rasterize_shadow_maps || mode==_rasterize_light_maps"))
	{
		return;
	}
	if (!landscape.has_source || !landscape.submesh_visible) return;
	// The light maps are the shaded textures of the visible submeshes; the
	// shadows are already in the shading bitmaps.
	if (mode != _rasterize_light_maps) return;
	int32_t submesh_count = static_cast<int32_t>(landscape.textures.size());
	for (int32_t submesh = 0; submesh < submesh_count; submesh++)
	{
		if (landscape.submesh_visible[submesh] && !landscape.textures[submesh]) landscape.textures[submesh] = build_texture(submesh);
	}
}

// Drawing ------------------------------------------------------------------------------------------

struct block_grid
{
	int32_t columns[LANDSCAPE_BLOCK_CELLS + 1];
	int32_t rows[LANDSCAPE_BLOCK_CELLS + 1];
	int32_t column_count, row_count;
};

static void make_grid(int32_t i0, int32_t j0, int32_t i1, int32_t j1, int32_t step, block_grid *grid)
{
	grid->column_count = grid->row_count = 0;
	for (int32_t i = i0;; i += step)
	{
		grid->columns[grid->column_count++] = std::min<int32_t>(i, i1);
		if (i >= i1) break;
	}
	for (int32_t j = j0;; j += step)
	{
		grid->rows[grid->row_count++] = std::min<int32_t>(j, j1);
		if (j >= j1) break;
	}
}

// The three corners of a triangle of a grid cell, in the mesh's order, by
// triangle code (2 × parity + primary), as (column, row) offsets 0 or 1.
static const int8_t triangle_corners[4][3][2] = {
	{{0, 0}, {1, 1}, {0, 1}}, // even, secondary
	{{0, 0}, {1, 0}, {1, 1}}, // even, primary
	{{0, 0}, {1, 0}, {0, 1}}, // odd, secondary
	{{0, 1}, {1, 1}, {1, 0}}, // odd, primary
};

// Whether the upward side of the triangle faces the camera.
static bool faces_camera(const render_frame *frame, const float world[3][3])
{
	float ax = world[1][0] - world[0][0], ay = world[1][1] - world[0][1], az = world[1][2] - world[0][2];
	float bx = world[2][0] - world[0][0], by = world[2][1] - world[0][1], bz = world[2][2] - world[0][2];
	float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
	if (nz < 0)
	{
		nx = -nx;
		ny = -ny;
		nz = -nz;
	}
	const float *eye = frame->camera.position;
	return nx * (eye[0] - world[0][0]) + ny * (eye[1] - world[0][1]) + nz * (eye[2] - world[0][2]) > 0;
}

// A skirt hanging depth below the edge from a to b.
static void draw_skirt(render_frame *frame, const raster_texture *texture, const raster_vertex &a, const raster_vertex &b, float depth)
{
	raster_vertex a_low = a, b_low = b;
	// Down in the world is −up in camera space.
	a_low.x -= depth * frame->camera.right[2];
	a_low.y -= depth * frame->camera.up[2];
	a_low.z -= depth * frame->camera.forward[2];
	b_low.x -= depth * frame->camera.right[2];
	b_low.y -= depth * frame->camera.up[2];
	b_low.z -= depth * frame->camera.forward[2];
	raster_vertex first[3] = {a, b, b_low}, second[3] = {a, b_low, a_low};
	raster_textured_triangle(&frame->target, &frame->projection, first, texture, 0);
	raster_textured_triangle(&frame->target, &frame->projection, second, texture, 0);
}

static void draw_block(render_frame *frame, int32_t block_index)
{
	const landscape_piece block = piece_of(block_index);
	const render_landscape_source &source = landscape.source;
	int32_t step = block.step;
	block_grid grid;
	make_grid(block.i0, block.j0, block.i1, block.j1, step, &grid);

	int32_t submesh_column = block.i0 / MESH_POINTS_PER_SUBMESH, submesh_row = block.j0 / MESH_POINTS_PER_SUBMESH;
	raster_texture texture;
	bool textured = submesh_texture(submesh_column + submesh_row * source.submesh_width, &texture);
	if (!textured) return;
	float u_origin = float(submesh_column * SUBMESH_TEXELS), v_origin = float(submesh_row * SUBMESH_TEXELS);

	raster_vertex vertices[LANDSCAPE_BLOCK_CELLS + 1][LANDSCAPE_BLOCK_CELLS + 1];
	raster_screen_vertex prepared[LANDSCAPE_BLOCK_CELLS + 1][LANDSCAPE_BLOCK_CELLS + 1];
	float world[LANDSCAPE_BLOCK_CELLS + 1][LANDSCAPE_BLOCK_CELLS + 1][3];
	for (int32_t row = 0; row < grid.row_count; row++)
	{
		for (int32_t column = 0; column < grid.column_count; column++)
		{
			int32_t i = grid.columns[column], j = grid.rows[row];
			float *point = world[row][column];
			point[0] = float(i * WORLD_ONE);
			point[1] = float(j * WORLD_ONE);
			point[2] = float(cell_at(i, j).height);
			raster_vertex &vertex = vertices[row][column];
			float camera[3];
			render_to_camera(&frame->camera, point[0], point[1], point[2], camera);
			vertex = {camera[0], camera[1], camera[2], i * float(LANDSCAPE_TEXELS_PER_CELL) - u_origin, j * float(LANDSCAPE_TEXELS_PER_CELL) - v_origin};
			raster_prepare_vertex(&frame->target, &frame->projection, &vertex, &prepared[row][column]);
		}
	}

	// The block's texels at the level of a triangle in its middle, loaded
	// together ahead of its spans: far ground seen at a slant walks across
	// texel rows, a new cache line at almost every pixel.
	if (grid.row_count > 1 && grid.column_count > 1)
	{
		int32_t middle_row = (grid.row_count - 2) / 2, middle_column = (grid.column_count - 2) / 2;
		const raster_screen_vertex *middle[3] = {&prepared[middle_row][middle_column], &prepared[middle_row][middle_column + 1],
			&prepared[middle_row + 1][middle_column]};
		const raster_vertex &first = vertices[0][0], &last = vertices[grid.row_count - 1][grid.column_count - 1];
		raster_prefetch_texels(&texture, middle, first.u, first.v, last.u, last.v);
	}

	for (int32_t row = 0; row + 1 < grid.row_count; row++)
	{
		for (int32_t column = 0; column + 1 < grid.column_count; column++)
		{
			int32_t parity = ((grid.columns[column] / step) ^ (grid.rows[row] / step)) & 1;
			for (int32_t primary = 0; primary < 2; primary++)
			{
				int32_t code = 2 * parity + primary;
				raster_vertex triangle[3];
				const raster_screen_vertex *projected[3];
				float corners[3][3];
				render_drawing_entry entry = {};
				entry.kind = _render_entry_mesh_triangle;
				entry.code = static_cast<uint8_t>(code);
				entry.step = static_cast<uint8_t>(step);
				entry.object_index = NONE;
				for (int32_t corner = 0; corner < 3; corner++)
				{
					int32_t r = row + triangle_corners[code][corner][1], c = column + triangle_corners[code][corner][0];
					triangle[corner] = vertices[r][c];
					projected[corner] = &prepared[r][c];
					memcpy(corners[corner], world[r][c], sizeof(corners[corner]));
					entry.corners[corner][0] = static_cast<int16_t>(grid.columns[c]);
					entry.corners[corner][1] = static_cast<int16_t>(grid.rows[r]);
				}
				if (!faces_camera(frame, corners)) continue;
				uint32_t id = render_frame_add_entry(frame, &entry);
				bool drawn = raster_textured_triangle_prepared(&frame->target, &frame->projection, triangle, projected, &texture, id);
				if (!drawn && id) SET_FLAG(frame->entries[id - 1].flags, _render_entry_not_drawn_bit, true);
			}
		}
	}

	// Skirts where a neighbour is drawn at another step, segment by segment
	// of the grid, each as deep as the blocks on its two sides need: so a
	// piece hangs what its blocks would on their own.
	struct side
	{
		int32_t block_column_offset, block_row_offset;
	};
	static const side sides[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
	const float *eye = frame->camera.position;
	for (const side &neighbour_side : sides)
	{
		// A crack is only ever seen from the side of the edge the camera is
		// on, where the skirt of the block behind the edge fills it.
		if (neighbour_side.block_column_offset < 0 && !(eye[0] < block.i0 * float(WORLD_ONE))) continue;
		if (neighbour_side.block_column_offset > 0 && !(eye[0] > block.i1 * float(WORLD_ONE))) continue;
		if (neighbour_side.block_row_offset < 0 && !(eye[1] < block.j0 * float(WORLD_ONE))) continue;
		if (neighbour_side.block_row_offset > 0 && !(eye[1] > block.j1 * float(WORLD_ONE))) continue;
		bool across_columns = neighbour_side.block_column_offset != 0; // a side that runs along a column
		int32_t own_line, neighbour_line, line_count;
		if (across_columns)
		{
			own_line = neighbour_side.block_column_offset < 0 ? block.blocks.first_column : block.blocks.end_column - 1;
			neighbour_line = own_line + neighbour_side.block_column_offset;
			line_count = landscape.block_columns;
		}
		else
		{
			own_line = neighbour_side.block_row_offset < 0 ? block.blocks.first_row : block.blocks.end_row - 1;
			neighbour_line = own_line + neighbour_side.block_row_offset;
			line_count = landscape.block_rows;
		}
		if (neighbour_line < 0 || neighbour_line >= line_count) continue;
		const int32_t *points = across_columns ? grid.rows : grid.columns;
		int32_t point_count = across_columns ? grid.row_count : grid.column_count;
		for (int32_t segment = 0; segment + 1 < point_count; segment++)
		{
			bool differs = false;
			int32_t lowest = INT32_MAX, highest = INT32_MIN;
			int32_t last_block = (points[segment + 1] - 1) / LANDSCAPE_BLOCK_CELLS;
			for (int32_t along = points[segment] / LANDSCAPE_BLOCK_CELLS; along <= last_block; along++)
			{
				int32_t own_index = across_columns ? along * landscape.block_columns + own_line : own_line * landscape.block_columns + along;
				int32_t neighbour_index = across_columns ? along * landscape.block_columns + neighbour_line : neighbour_line * landscape.block_columns + along;
				const landscape_block &own = landscape.blocks[own_index];
				landscape_block &neighbour = landscape.blocks[neighbour_index];
				if (block_step(frame, neighbour) != step) differs = true;
				lowest = std::min<int32_t>({lowest, own.lowest, neighbour.lowest});
				highest = std::max<int32_t>({highest, own.highest, neighbour.highest});
			}
			if (!differs) continue;
			float depth = float(highest - lowest + SKIRT_EXTRA_DEPTH);
			int32_t row = across_columns ? segment : (neighbour_side.block_row_offset < 0 ? 0 : grid.row_count - 1);
			int32_t column = across_columns ? (neighbour_side.block_column_offset < 0 ? 0 : grid.column_count - 1) : segment;
			const raster_vertex &a = vertices[row][column];
			const raster_vertex &b = across_columns ? vertices[row + 1][column] : vertices[row][column + 1];
			draw_skirt(frame, &texture, a, b, depth);
		}
	}
}

void landscape_draw(render_frame *frame)
{
	if (!landscape.has_source || !landscape.blocks) return;
	for (int32_t index : landscape.draw_order) draw_block(frame, index);
}

// Media -------------------------------------------------------------------------------------------

static void draw_block_media(render_frame *frame, int32_t block_index, uint16_t color, int32_t alpha)
{
	const landscape_block &block = landscape.blocks[block_index];
	int32_t step = block.step;
	block_grid grid;
	make_grid(block.i0, block.j0, block.i1, block.j1, step, &grid);
	const uint16_t media_bits = FLAG(_cell_primary_media_bit) | FLAG(_cell_secondary_media_bit);
	for (int32_t row = 0; row + 1 < grid.row_count; row++)
	{
		for (int32_t column = 0; column + 1 < grid.column_count; column++)
		{
			// A coarse cell is under media where any of its cells is, at the
			// highest surface among them; the coarse ground that rises above it
			// hides it again, which draws the shore.
			uint16_t covered;
			int32_t surface = INT32_MIN;
			if (step == 1)
			{
				const mesh_cell &origin = cell_at(grid.columns[column], grid.rows[row]);
				covered = origin.flags & media_bits;
			}
			else
			{
				covered = 0;
				for (int32_t j = grid.rows[row]; j < grid.rows[row + 1]; j++)
				{
					for (int32_t i = grid.columns[column]; i < grid.columns[column + 1]; i++)
					{
						const mesh_cell &cell = cell_at(i, j);
						if (!(cell.flags & media_bits)) continue;
						covered = media_bits;
						if (cell.flags & FLAG(_cell_media_surface_bit)) surface = std::max<int32_t>(surface, cell.media_height);
					}
				}
			}
			if (!covered) continue;
			int32_t parity = ((grid.columns[column] / step) ^ (grid.rows[row] / step)) & 1;
			for (int32_t primary = 0; primary < 2; primary++)
			{
				if (!(covered & FLAG(primary ? _cell_primary_media_bit : _cell_secondary_media_bit))) continue;
				int32_t code = 2 * parity + primary;
				const mesh_cell *corners[3];
				int32_t points[3][2];
				int32_t corner_surface = surface;
				for (int32_t corner = 0; corner < 3; corner++)
				{
					points[corner][0] = grid.columns[column + triangle_corners[code][corner][0]];
					points[corner][1] = grid.rows[row + triangle_corners[code][corner][1]];
					corners[corner] = &cell_at(points[corner][0], points[corner][1]);
					if (corners[corner]->flags & FLAG(_cell_media_surface_bit))
					{
						corner_surface = std::max<int32_t>(corner_surface, corners[corner]->media_height);
					}
				}
				raster_vertex triangle[3];
				for (int32_t corner = 0; corner < 3; corner++)
				{
					// A corner without a media surface of its own takes its neighbours'.
					bool own = corners[corner]->flags & FLAG(_cell_media_surface_bit);
					int32_t height = own || corner_surface == INT32_MIN ? corners[corner]->media_height : corner_surface;
					float camera[3];
					render_to_camera(&frame->camera, float(points[corner][0] * WORLD_ONE), float(points[corner][1] * WORLD_ONE), float(height), camera);
					triangle[corner] = {camera[0], camera[1], camera[2], 0, 0};
				}
				raster_blended_triangle(&frame->target, &frame->projection, triangle, color, alpha);
			}
		}
	}
}

void landscape_draw_media(render_frame *frame)
{
	if (!landscape.has_source || !landscape.blocks || !landscape.source.has_media) return;
	const render_landscape_source &source = landscape.source;
	uint16_t color = raster_pack_565(source.media_tint[0] >> 8, source.media_tint[1] >> 8, source.media_tint[2] >> 8);
	// The tint amount makes the media more or less opaque over the ground below.
	int32_t alpha = std::clamp<int32_t>(MEDIA_MINIMUM_ALPHA + source.media_tint_amount / 128, MEDIA_MINIMUM_ALPHA, MEDIA_MAXIMUM_ALPHA);
	int32_t media_blocks = 0;
	// Farthest first, each bucket in its own order.
	for (int32_t bucket = NUMBER_OF_RENDER_BUCKETS - 1; bucket >= 0; bucket--)
	{
		for (int32_t position = landscape.media_starts[bucket]; position < landscape.media_starts[bucket + 1]; position++)
		{
			draw_block_media(frame, landscape.media_order[static_cast<size_t>(position)], color, alpha);
			media_blocks++;
		}
	}

	// The media's surface effect runs over the cells in view.
	if (landscape.override_source || !media_blocks) return;
	int32_t span_count = 0;
	// Only as many spans as the pool can still hold: the effect is a detail
	// and must never end the frame.
	int32_t room = (RENDER_MEMORY_POOL_SIZE - render_pool_used() - 1024) / static_cast<int32_t>(sizeof(media_visible_span));
	int32_t maximum_spans = std::min(media_blocks * LANDSCAPE_BLOCK_CELLS, room);
	if (maximum_spans <= 0) return;
	media_visible_span *spans = static_cast<media_visible_span *>(render_allocate(static_cast<int32_t>(sizeof(media_visible_span)) * maximum_spans));
	for (int32_t index : landscape.media_order)
	{
		const landscape_block &block = landscape.blocks[index];
		for (int32_t j = block.j0; j < block.j1 && span_count < maximum_spans; j++) spans[span_count++] = {static_cast<int16_t>(j), block.i0, block.i1};
	}
	media_emit_surface_effects(frame->view->elapsed_ticks, spans, span_count);
}
