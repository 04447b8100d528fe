// collection_writer.cpp: landscape and sprite collections in disk order.

#include "collection_writer.h"

#include "bitmaps.h"
#include "shapes.h"

#include <cstdio>
#include <cstring>

// Builds complete collections in memory as a header followed by one data block, converting each
// structure to disk order as it is placed. Both builders check their input, compute every offset,
// size the output once and then fill it, so a false return leaves tag_data untouched. Landscapes
// have fixed-size bitmaps, so their layout is plain arithmetic and a callback writes pixels
// straight into place. Sprites vary in size, so they are encoded into separate buffers first and
// copied in once their offsets are known. Offsets stored in the structures count from the data
// block, while writes into tag_data add the collection header's size.
enum
{
	LANDSCAPE_BITMAP_SIZE = 256,
	LANDSCAPE_BITMAP_PIXELS = LANDSCAPE_BITMAP_SIZE * LANDSCAPE_BITMAP_SIZE,
	LANDSCAPE_STORED_BITMAP_SIZE = BITMAP_HEADER_SIZE + LANDSCAPE_BITMAP_PIXELS,
	// Keeps the data block well inside 32-bit sizes.
	MAXIMUM_LANDSCAPE_SUBMESHES = 8192,
	MAXIMUM_SPRITE_DATA_SIZE = 64 << 20,
	LANDSCAPE_TEXTURE_FLAGS = _power_of_two_flag | _bitmap_single_address_flag | _bitmap_landscape_texture_flag,
	LANDSCAPE_SHADOW_FLAGS = _power_of_two_flag | _bitmap_single_address_flag,
};

// Copies a structure in memory order to offset and converts it there.
template <typename T>
static void put_structure(std::vector<uint8_t> *data, size_t offset, const T &structure, const bs_definition *definition)
{
	// The swap works on the copy inside the vector, so the caller's structure stays in memory
	// order and can still be read. The vector must already reach past offset + sizeof(T).
	memcpy(data->data() + offset, &structure, sizeof(T));
	byte_swap_structures(definition, data->data() + offset, 1);
}

static void fill_color_table(color_table *table, int32_t count, const uint16_t (*colors)[3])
{
	// Entries past count stay zero, which matters for sprite palettes with fewer than 256 colours.
	// count must not exceed the table's capacity; both builders ensure that.
	memset(table, 0, sizeof(*table));
	table->count = count;
	for (int32_t index = 0; index < count; index++)
	{
		table->colors[index].red = colors[index][0];
		table->colors[index].green = colors[index][1];
		table->colors[index].blue = colors[index][2];
	}
}

static collection_block block(int32_t count, int32_t offset, int32_t element_size)
{
	collection_block result = {};
	result.count = count;
	// An empty block gets offset 0 instead of pointing at whatever follows it.
	result.offset = count ? offset : 0;
	result.size = count * element_size;
	return result;
}

// Takes the header by value, so setting data_offset and swapping do not reach the caller's copy.
static void put_header(std::vector<uint8_t> *tag_data, collection_header header)
{
	header.data_offset = COLLECTION_HEADER_SIZE;
	put_structure(tag_data, 0, header, &collection_header_definition);
}

// Each entry is the palette index nearest to the average of two colours. Index 0 does not take
// part in averaging: mixed with any index, it yields that index unchanged.
void collection_build_blend_table(const uint16_t colors[256][3], uint8_t *blend_table)
{
	color_table table;
	fill_color_table(&table, MAXIMUM_COLORS_PER_TABLE, colors);
	for (int j = 0; j < 256; j++)
	{
		// Only pairs with i <= j are computed and then mirrored, which leaves 255 * 256 / 2 =
		// 32640 nearest-colour searches instead of about twice as many.
		for (int i = 0; i <= j; i++)
		{
			int16_t mix;
			if (i == 0) mix = static_cast<int16_t>(j);
			else if (j == 0) mix = static_cast<int16_t>(i);
			else
			{
				// The sums are made in int, so two channels of 65535 add up without wrapping
				// before they are halved.
				mix = collection_nearest_color(&table, static_cast<uint16_t>((colors[i][0] + colors[j][0]) / 2),
					static_cast<uint16_t>((colors[i][1] + colors[j][1]) / 2), static_cast<uint16_t>((colors[i][2] + colors[j][2]) / 2));
			}
			// The mix is symmetric; (0, j) gives j and (j, 0) gives j too.
			blend_table[i + 256 * j] = static_cast<uint8_t>(mix);
			blend_table[j + 256 * i] = static_cast<uint8_t>(i == 0 ? j : mix);
		}
	}
}

// The bitmaps of a collection held one after another in memory.
struct landscape_array
{
	const uint8_t *bitmaps;
	// May be null, meaning that no bitmap is protected; otherwise it needs one entry per bitmap,
	// two for each submesh.
	const bool *protected_bitmaps;
};

// Lets an in-memory array serve as the bitmap source of collection_build_landscape_from. Bitmaps
// lie 65536 bytes apart, so index 3 starts at byte 196608.
static bool bitmap_from_array(void *context, int32_t index, uint8_t *pixels)
{
	const landscape_array *array = static_cast<const landscape_array *>(context);
	memcpy(pixels, array->bitmaps + static_cast<size_t>(index) * LANDSCAPE_BITMAP_PIXELS, LANDSCAPE_BITMAP_PIXELS);
	return array->protected_bitmaps && array->protected_bitmaps[index];
}

bool collection_build_landscape(int32_t submesh_count, const uint16_t colors[256][3], const uint8_t *bitmaps, std::vector<uint8_t> *tag_data,
	const uint8_t *remapping_table, const bool *protected_bitmaps)
{
	if (!VCHECK(bitmaps)) return false;
	landscape_array array = {bitmaps, protected_bitmaps};
	// The array can live on the stack because the source is called only during this call. The null
	// blend table makes the builder compute one from the colours.
	return collection_build_landscape_from(submesh_count, colors, nullptr, remapping_table, bitmap_from_array, &array, tag_data);
}

// Calls the source once per bitmap in ascending order, even indexes for textures and odd ones for
// shadows. The source must fill all 65536 pixel bytes it is pointed at; its return value says
// whether the bitmap is protected.
bool collection_build_landscape_from(int32_t submesh_count, const uint16_t colors[256][3], const uint8_t *blend_table,
	const uint8_t *remapping_table, landscape_bitmap_source source, void *context, std::vector<uint8_t> *tag_data)
{
	if (!VCHECK(colors && source && tag_data)) return false;
	if (submesh_count < 1 || submesh_count > MAXIMUM_LANDSCAPE_SUBMESHES)
	{
		RECORD_ERROR(_error_data_corrupted, "a landscape collection of %d submeshes is out of range.", submesh_count);
		return false;
	}

	const int32_t bitmap_count = 2 * submesh_count;
	const int32_t blend_offset = COLOR_TABLE_SIZE;
	const int32_t remapping_offset = blend_offset + BLEND_TABLE_SIZE;
	const int32_t references_offset = remapping_offset + REMAPPING_TABLE_SIZE;
	const int32_t bitmaps_offset = references_offset + bitmap_count * BITMAP_REFERENCE_SIZE;
	// The submesh limit keeps this in 32 bits: 8192 submeshes give 16384 bitmaps of 65588 bytes,
	// or 1,074,593,792 bytes, plus the small tables in front.
	const int32_t data_size = bitmaps_offset + bitmap_count * LANDSCAPE_STORED_BITMAP_SIZE;

	// The vector is not resized after this, so pointers taken into it below stay valid.
	tag_data->assign(static_cast<size_t>(COLLECTION_HEADER_SIZE) + static_cast<size_t>(data_size), 0);

	collection_header header = {};
	header.user_data_flags = _collection_is_color_map_flag;
	// Block offsets count from the data block, so the colour table sits at 0 although it follows
	// the header in tag_data.
	header.color_tables = block(1, 0, COLOR_TABLE_SIZE);
	header.blend_tables = block(1, blend_offset, BLEND_TABLE_SIZE);
	header.remapping_tables = block(1, remapping_offset, REMAPPING_TABLE_SIZE);
	header.bitmap_references = block(bitmap_count, references_offset, BITMAP_REFERENCE_SIZE);
	header.data_size = data_size;
	put_header(tag_data, header);

	const size_t base = COLLECTION_HEADER_SIZE;
	color_table table;
	fill_color_table(&table, MAXIMUM_COLORS_PER_TABLE, colors);
	put_structure(tag_data, base, table, &color_table_definition);

	if (blend_table) memcpy(tag_data->data() + base + blend_offset, blend_table, BLEND_TABLE_SIZE);
	else collection_build_blend_table(colors, tag_data->data() + base + blend_offset);
	uint8_t *remapping = tag_data->data() + base + remapping_offset;
	for (int index = 0; index < REMAPPING_TABLE_SIZE; index++)
	{
		// Without a table each index maps to itself.
		remapping[index] = remapping_table ? remapping_table[index] : static_cast<uint8_t>(index);
	}

	for (int32_t index = 0; index < bitmap_count; index++)
	{
		const int32_t bitmap_offset = bitmaps_offset + index * LANDSCAPE_STORED_BITMAP_SIZE;
		bitmap_reference reference = {};
		// Index 5 becomes "submesh 2 shadow".
		snprintf(reference.name, sizeof(reference.name), "submesh %d %s", index / 2, index % 2 ? "shadow" : "texture");
		reference.offset = bitmap_offset;
		reference.size = LANDSCAPE_STORED_BITMAP_SIZE;
		put_structure(tag_data, base + references_offset + static_cast<size_t>(index) * BITMAP_REFERENCE_SIZE, reference,
			&bitmap_reference_definition);

		// The pixels go directly to their final place, past the header space. This has to run
		// before the header is built, because the result decides the protected flag.
		bool is_protected = source(context, index, tag_data->data() + base + bitmap_offset + BITMAP_HEADER_SIZE);
		uint8_t stored[BITMAP_HEADER_SIZE] = {};
		// The order is that of the stored header: width, height, bytes per row, flags, depth, the
		// two size logarithms (8 for 256), upshift and encoding.
		int16_t fields[9] = {LANDSCAPE_BITMAP_SIZE, LANDSCAPE_BITMAP_SIZE, LANDSCAPE_BITMAP_SIZE,
			static_cast<int16_t>((index % 2 ? LANDSCAPE_SHADOW_FLAGS : LANDSCAPE_TEXTURE_FLAGS) | (is_protected ? _bitmap_protected_flag : 0)),
			PIXEL8_BITS, 8, 8, 0, 0};
		memcpy(stored, fields, sizeof(fields));
		// Swapped only after the fields are copied in; the bytes past them are zero.
		byte_swap_structures(&bitmap_header_definition, stored, 1);
		memcpy(tag_data->data() + base + bitmap_offset, stored, sizeof(stored));
	}
	return true;
}

// Sprites ---------------------------------------------------------------------

static int32_t align4(int64_t size)
{
	// Rounds up to a multiple of four: 13 becomes 16, and 16 stays.
	return static_cast<int32_t>((size + 3) & ~int64_t(3));
}

// One span-encoded row in memory order; returns its length with padding.
static void encode_row(const uint8_t *pixels, int16_t width, std::vector<uint8_t> *row)
{
	// Index 0 is transparent, and each unbroken run of other indexes becomes one span. The row 0 5
	// 5 0 7 gives spans [1,3) and [4,5) with pixels 5 5 7, so its length is 4 + 8 + 3 = 15, padded
	// to 16.
	std::vector<bitmap_encoded_span> spans;
	std::vector<uint8_t> opaque;
	for (int16_t x = 0; x < width;)
	{
		if (!pixels[x])
		{
			x++;
			continue;
		}
		// The end is provisional until the run has been consumed; x then stands one past its last
		// pixel, as the exclusive end requires.
		bitmap_encoded_span span = {x, x};
		while (x < width && pixels[x]) opaque.push_back(pixels[x++]);
		span.end = x;
		spans.push_back(span);
	}
	int32_t length = bitmap_encoded_row_size(static_cast<int32_t>(spans.size()), static_cast<int32_t>(opaque.size()), 0);
	// Zero-filling also supplies the pad byte of an odd-length row.
	row->assign(static_cast<size_t>(length), 0);
	int16_t counts[2] = {static_cast<int16_t>(spans.size()), static_cast<int16_t>(opaque.size())};
	byte_swap_memory("span header", counts, 2, _2byte);
	memcpy(row->data(), counts, sizeof(counts));
	size_t offset = BITMAP_SPAN_HEADER_SIZE;
	// Iterates by value so that the swap changes a copy and not the list.
	for (bitmap_encoded_span span : spans)
	{
		byte_swap_memory("encoded span", &span, 2, _2byte);
		memcpy(row->data() + offset, &span, sizeof(span));
		offset += BITMAP_ENCODED_SPAN_SIZE;
	}
	if (!opaque.empty()) memcpy(row->data() + offset, opaque.data(), opaque.size());
}

// The stored form of one sprite bitmap, disk order.
static bool store_sprite_bitmap(const collection_sprite_bitmap *source, std::vector<uint8_t> *stored)
{
	// Null pixels are accepted when either dimension is zero, because then there is nothing to
	// read.
	if (source->width < 0 || source->height < 0 || (!source->pixels && source->width && source->height))
	{
		RECORD_ERROR(_error_data_corrupted, "sprite bitmap '%s' has no usable pixels.", source->name ? source->name : "");
		return false;
	}
	// The flags settle the layout: encoded bitmaps carry a row table, plain ones have their pixels
	// right after the 52-byte header.
	int16_t flags = source->span_encoded ? (_1bit_transparency_encoded_flag | _word_aligned_encoding_flag) : _bitmap_single_address_flag;
	int16_t fields[9] = {source->width, source->height, source->width, flags, PIXEL8_BITS, 0, 0, 0, 0};
	const size_t width = static_cast<size_t>(source->width);
	if (source->span_encoded)
	{
		// Reserves the header and a zeroed four-byte placeholder per row; the rows are appended,
		// since their lengths are known only after encoding.
		stored->assign(BITMAP_ROW_TABLE_OFFSET + 4 * static_cast<size_t>(source->height), 0);
		std::vector<uint8_t> row;
		for (int16_t y = 0; y < source->height; y++)
		{
			encode_row(source->pixels + width * static_cast<size_t>(y), source->width, &row);
			stored->insert(stored->end(), row.begin(), row.end());
		}
	}
	else
	{
		stored->assign(BITMAP_HEADER_SIZE + width * static_cast<size_t>(source->height), 0);
		if (!stored->empty() && width) memcpy(stored->data() + BITMAP_HEADER_SIZE, source->pixels, width * static_cast<size_t>(source->height));
	}
	uint8_t header[BITMAP_HEADER_SIZE] = {};
	memcpy(header, fields, sizeof(fields));
	byte_swap_structures(&bitmap_header_definition, header, 1);
	// Copies 48 bytes, not 52: in the encoded form the row table begins there, and with a height
	// of 0 the vector is exactly 48 bytes long. In the plain form the last four bytes are already
	// zero.
	memcpy(stored->data(), header, BITMAP_ROW_TABLE_OFFSET);
	return true;
}

// Works in four stages: check all indexes, encode the bitmaps, assign offsets, write. The data
// block holds the colour table, the bitmap references, the instances and the sequence references,
// then the sequence data and finally the bitmaps.
bool collection_build_sprites(const collection_sprite_source *source, std::vector<uint8_t> *tag_data)
{
	if (!VCHECK(source && tag_data)) return false;
	if (source->color_count < 1 || source->color_count > MAXIMUM_COLORS_PER_TABLE || !source->colors || source->bitmap_count < 0 ||
		source->instance_count < 0 || source->sequence_count < 0 || source->bitmap_count > 32767 || source->instance_count > 32767 ||
		source->sequence_count > 32767)
	{
		RECORD_ERROR(_error_data_corrupted, "a sprite collection needs 1 to 256 colours and counts below 32768.");
		return false;
	}
	for (int32_t index = 0; index < source->instance_count; index++)
	{
		// Checked before anything is built, so that no instance refers past the bitmap list. With
		// no bitmaps at all, any instance is refused.
		if (source->instances[index].bitmap_index < 0 || source->instances[index].bitmap_index >= source->bitmap_count)
		{
			RECORD_ERROR(_error_data_corrupted, "bitmap instance #%d names bitmap #%d, not in [#0,#%d).", index, source->instances[index].bitmap_index,
				source->bitmap_count);
			return false;
		}
	}
	for (int32_t index = 0; index < source->sequence_count; index++)
	{
		const collection_sprite_sequence &sequence = source->sequences[index];
		// The product is limited to 4096 entries, and instance_indexes must hold that many,
		// because the loop below reads them all.
		if (sequence.number_of_views < 1 || sequence.frames_per_view < 1 || !sequence.instance_indexes ||
			int32_t(sequence.number_of_views) * sequence.frames_per_view > 4096)
		{
			RECORD_ERROR(_error_data_corrupted, "sequence #%d needs at least one view and one frame.", index);
			return false;
		}
		for (int32_t entry = 0; entry < sequence.number_of_views * sequence.frames_per_view; entry++)
		{
			if (sequence.instance_indexes[entry] < 0 || sequence.instance_indexes[entry] >= source->instance_count)
			{
				RECORD_ERROR(_error_data_corrupted, "sequence #%d names bitmap instance #%d, not in [#0,#%d).", index, sequence.instance_indexes[entry],
					source->instance_count);
				return false;
			}
		}
	}

	// Encoding comes before layout because the size of a span-encoded bitmap depends on its
	// pixels.
	std::vector<std::vector<uint8_t>> stored_bitmaps(static_cast<size_t>(source->bitmap_count));
	for (int32_t index = 0; index < source->bitmap_count; index++)
	{
		if (!store_sprite_bitmap(&source->bitmaps[index], &stored_bitmaps[static_cast<size_t>(index)])) return false;
	}

	const int32_t references_offset = COLOR_TABLE_SIZE;
	const int32_t instances_offset = references_offset + source->bitmap_count * BITMAP_REFERENCE_SIZE;
	const int32_t sequence_references_offset = instances_offset + source->instance_count * BITMAP_INSTANCE_SIZE;
	// 64-bit, so that the running total can be compared with the size limit before it is narrowed.
	int64_t end = sequence_references_offset + int64_t(source->sequence_count) * SEQUENCE_REFERENCE_SIZE;
	std::vector<int32_t> sequence_offsets, sequence_sizes, bitmap_offsets;
	for (int32_t index = 0; index < source->sequence_count; index++)
	{
		const collection_sprite_sequence &sequence = source->sequences[index];
		// Each frame takes one frame record plus a 2-byte instance index per view; with 8 views
		// that is 16 bytes of indexes per frame.
		int32_t size = SEQUENCE_DATA_SIZE + sequence.frames_per_view * (SEQUENCE_FRAME_DATA_SIZE + 2 * sequence.number_of_views);
		sequence_offsets.push_back(static_cast<int32_t>(end));
		sequence_sizes.push_back(size);
		// Only the next start is aligned; the recorded size leaves the padding out.
		end = align4(end + size);
	}
	for (const std::vector<uint8_t> &stored : stored_bitmaps)
	{
		bitmap_offsets.push_back(static_cast<int32_t>(end));
		end = align4(end + static_cast<int64_t>(stored.size()));
		// Leaving early makes bitmap_offsets too short, but the check that follows returns before
		// it is read.
		if (end > MAXIMUM_SPRITE_DATA_SIZE) break;
	}
	if (end > MAXIMUM_SPRITE_DATA_SIZE)
	{
		RECORD_ERROR(_error_data_corrupted, "a sprite collection of more than %d bytes is refused.", MAXIMUM_SPRITE_DATA_SIZE);
		return false;
	}
	const int32_t data_size = static_cast<int32_t>(end);
	// The zero fill also provides the alignment gaps between sequences and bitmaps.
	tag_data->assign(static_cast<size_t>(COLLECTION_HEADER_SIZE) + static_cast<size_t>(data_size), 0);
	const size_t base = COLLECTION_HEADER_SIZE;

	collection_header header = {};
	// The blocks not set here, such as the blend and remapping tables, stay zero and so have a
	// count of 0.
	header.color_tables = block(1, 0, COLOR_TABLE_SIZE);
	header.bitmap_references = block(source->bitmap_count, references_offset, BITMAP_REFERENCE_SIZE);
	header.bitmap_instances = block(source->instance_count, instances_offset, BITMAP_INSTANCE_SIZE);
	header.sequence_references = block(source->sequence_count, sequence_references_offset, SEQUENCE_REFERENCE_SIZE);
	header.data_size = data_size;
	put_header(tag_data, header);

	color_table table;
	fill_color_table(&table, source->color_count, source->colors);
	put_structure(tag_data, base, table, &color_table_definition);

	for (int32_t index = 0; index < source->bitmap_count; index++)
	{
		bitmap_reference reference = {};
		const char *name = source->bitmaps[index].name;
		// snprintf cuts a long name to fit the field and terminates it; a null name leaves the
		// field zero.
		if (name) snprintf(reference.name, sizeof(reference.name), "%s", name);
		reference.offset = bitmap_offsets[static_cast<size_t>(index)];
		reference.size = static_cast<int32_t>(stored_bitmaps[static_cast<size_t>(index)].size());
		put_structure(tag_data, base + references_offset + static_cast<size_t>(index) * BITMAP_REFERENCE_SIZE, reference,
			&bitmap_reference_definition);
		// A plain copy is enough, as store_sprite_bitmap has already put the bytes in disk order.
		memcpy(tag_data->data() + base + reference.offset, stored_bitmaps[static_cast<size_t>(index)].data(), static_cast<size_t>(reference.size));
	}

	for (int32_t index = 0; index < source->instance_count; index++)
	{
		const collection_sprite_instance &from = source->instances[index];
		bitmap_instance instance = {};
		instance.flags = from.mirrored ? 1 : 0;
		instance.key_x = from.key_x;
		instance.key_y = from.key_y;
		instance.bitmap_index = from.bitmap_index;
		// Both are set explicitly because the zero from initialisation would read as index 0.
		instance.shadow_map_index = NONE;
		instance.hue_change_index = NONE;
		put_structure(tag_data, base + instances_offset + static_cast<size_t>(index) * BITMAP_INSTANCE_SIZE, instance, &bitmap_instance_definition);
	}

	for (int32_t index = 0; index < source->sequence_count; index++)
	{
		const collection_sprite_sequence &from = source->sequences[index];
		sequence_reference reference = {};
		if (from.name) snprintf(reference.name, sizeof(reference.name), "%s", from.name);
		reference.offset = sequence_offsets[static_cast<size_t>(index)];
		reference.size = sequence_sizes[static_cast<size_t>(index)];
		put_structure(tag_data, base + sequence_references_offset + static_cast<size_t>(index) * SEQUENCE_REFERENCE_SIZE, reference,
			&sequence_reference_definition);

		sequence_data sequence = {};
		// Goes with the loop below, which writes a frame record ahead of each frame's indexes.
		sequence.flags = _sequence_has_frame_data_flag;
		sequence.number_of_views = from.number_of_views;
		sequence.frames_per_view = from.frames_per_view;
		sequence.ticks_per_frame = from.ticks_per_frame;
		// Adds base because reference.offset counts from the data block; the writes below advance
		// it by exactly the size computed during layout.
		size_t offset = base + static_cast<size_t>(reference.offset);
		put_structure(tag_data, offset, sequence, &sequence_data_definition);
		offset += SEQUENCE_DATA_SIZE;
		for (int16_t frame = 0; frame < from.frames_per_view; frame++)
		{
			put_structure(tag_data, offset, sequence_frame_data{}, &sequence_frame_data_definition);
			offset += SEQUENCE_FRAME_DATA_SIZE;
			for (int16_t view = 0; view < from.number_of_views; view++)
			{
				// Entries are grouped by frame: with 8 views, frame 2 and view 3 read entry 2 * 8
				// + 3 = 19. The value is copied to a local so that the swap leaves the source's
				// list alone.
				int16_t instance_index = from.instance_indexes[frame * from.number_of_views + view];
				byte_swap_memory("bitmap instance indexes", &instance_index, 1, _2byte);
				memcpy(tag_data->data() + offset, &instance_index, sizeof(instance_index));
				offset += sizeof(instance_index);
			}
		}
	}
	return true;
}
