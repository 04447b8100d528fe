// shapes.cpp: collections and collection references: loading, the version
// update, preparing the data block and the lookups.

#include "shapes.h"

#include "cseries/windows_utilities.h"
#include "tag_files/tag_files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

// Byte-swapping descriptions ---------------------------------------------------

#define BLOCK_CODES _4byte, _4byte, _4byte, 4

// Each list describes one structure field by field. A _2byte or _4byte code marks a value to
// reverse, a plain number passes over that many bytes, and the number after _begin_bs_array is a
// repeat count. The widths have to add up to the size in the matching bs_definition: a sequence
// reference is 64 + 4 + 4 + 4 + 36 + 16 = 128 bytes. A new field therefore has to take its bytes
// out of one of the plain numbers.
static const byte_swap_code collection_header_codes[] = {_begin_bs_array, 1, _4byte, _4byte, 56, BLOCK_CODES, BLOCK_CODES, BLOCK_CODES,
	BLOCK_CODES, BLOCK_CODES, BLOCK_CODES, BLOCK_CODES, BLOCK_CODES, 56, _4byte, _4byte, _4byte, 4, 40, 16, _end_bs_array};
// The nested array swaps all MAXIMUM_COLORS_PER_TABLE entries of four 2-byte values, whatever the
// table's count says. The swap can thus run before collection_prepare has checked that count.
static const byte_swap_code color_table_codes[] = {_begin_bs_array, 1, _4byte, _4byte, _4byte, 20, _begin_bs_array, MAXIMUM_COLORS_PER_TABLE,
	_2byte, _2byte, _2byte, _2byte, _end_bs_array, _end_bs_array};
static const byte_swap_code bitmap_reference_codes[] = {_begin_bs_array, 1, 64, _4byte, _4byte, 4, _2byte, _2byte, 32, 16, _end_bs_array};
static const byte_swap_code bitmap_header_codes[] = {_begin_bs_array, 1, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte,
	30, 4, _end_bs_array};
static const byte_swap_code hue_change_codes[] = {_begin_bs_array, 1, 64, _2byte, _2byte, 32, _2byte, _2byte, _2byte, 6, 16, _end_bs_array};
static const byte_swap_code sequence_reference_codes[] = {_begin_bs_array, 1, 64, _4byte, _4byte, 4, 36, 16, _end_bs_array};
// This covers the fixed part of a sequence. The frames behind it vary in size with the number of
// views, so sequence_prepare converts them one at a time.
static const byte_swap_code sequence_data_codes[] = {_begin_bs_array, 1, _4byte, _4byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte,
	_2byte, _2byte, _4byte, _4byte, _4byte, _2byte, _2byte, _4byte, _4byte, _4byte, _2byte, _2byte, _2byte, 6, _end_bs_array};
// The instance indexes that follow each frame, one per view, are not part of this list and are
// swapped separately in sequence_prepare.
static const byte_swap_code sequence_frame_data_codes[] = {_begin_bs_array, 1, _2byte, _2byte, _2byte, _2byte, 38, _end_bs_array};
static const byte_swap_code bitmap_instance_codes[] = {_begin_bs_array, 1, _4byte, _2byte, _2byte, _2byte, 2, _2byte, _2byte, _2byte, _2byte,
	_2byte, _2byte, _2byte, _2byte, _2byte, 18, 16, _end_bs_array};
static const byte_swap_code shadow_map_codes[] = {_begin_bs_array, 1, _4byte, _4byte, _4byte, _2byte, 2, 16, _end_bs_array};
static const byte_swap_code collection_reference_codes[] = {_begin_bs_array, 1, _4byte, _4byte, _2byte, _2byte, _2byte, _2byte, _4byte,
	_begin_bs_array, NUMBER_OF_COLLECTION_REFERENCE_SEQUENCES, _2byte, _end_bs_array, _2byte, 346, _end_bs_array};

const bs_definition collection_header_definition = {"collection header", COLLECTION_HEADER_SIZE, collection_header_codes};
const bs_definition color_table_definition = {"color table", COLOR_TABLE_SIZE, color_table_codes};
const bs_definition bitmap_reference_definition = {"bitmap reference", BITMAP_REFERENCE_SIZE, bitmap_reference_codes};
const bs_definition bitmap_header_definition = {"bitmap data", BITMAP_HEADER_SIZE, bitmap_header_codes};
const bs_definition hue_change_definition = {"hue change", HUE_CHANGE_SIZE, hue_change_codes};
const bs_definition sequence_reference_definition = {"sequence reference", SEQUENCE_REFERENCE_SIZE, sequence_reference_codes};
const bs_definition sequence_data_definition = {"sequence data", SEQUENCE_DATA_SIZE, sequence_data_codes};
const bs_definition sequence_frame_data_definition = {"sequence frame data", SEQUENCE_FRAME_DATA_SIZE, sequence_frame_data_codes};
const bs_definition bitmap_instance_definition = {"bitmap instance", BITMAP_INSTANCE_SIZE, bitmap_instance_codes};
const bs_definition shadow_map_definition = {"shadow map", SHADOW_MAP_SIZE, shadow_map_codes};
const bs_definition collection_reference_definition = {"collection reference", COLLECTION_REFERENCE_SIZE, collection_reference_codes};

// Globals ----------------------------------------------------------------------

// What a loaded collection holds beyond its header. The header's 32-bit
// address slots cannot hold addresses, so they stay 0 and the addresses live
// here.
struct collection_runtime
{
	uint8_t *data; // the data block, data_size bytes
	// The size the header gives, and the limit for the range checks. It can be smaller than
	// data_capacity when a larger spare block was reused.
	int32_t data_size;
	int32_t data_capacity; // bytes allocated at data
	bool failed;   // refused once; not tried again this map
	// Set by collection_get after the whole block was checked and converted.
	// collection_runtime_get hands out nothing before that.
	bool prepared;

	// This pointer and the table pointers after it point into data and own nothing, so they end
	// with the block.
	color_table *colors;
	hue_change *hue_changes;
	bitmap_reference *references;
	bitmap_instance *instances;
	sequence_reference *sequences;
	shadow_map *shadow_maps;
	uint8_t *blend_table;
	uint8_t *remapping_table;
	// The counts are copied from the header once its blocks have passed check_block, and the
	// lookups test their indexes against these copies.
	int32_t hue_change_count;
	int32_t bitmap_count;
	int32_t instance_count;
	int32_t sequence_count;
	int32_t shadow_map_count;

	// The bitmap array, the sequence pointer array and the row store are separate allocations,
	// freed in collection_runtime_free. What their entries point to still lies in data.
	bitmap_data *bitmaps;          // bitmap_count
	sequence_data **sequence_pointers; // sequence_count
	uint8_t **rows;                // row addresses of every bitmap
	// Rows handed out so far. The next bitmap's row addresses start at rows + row_count.
	int32_t row_count;

	int32_t shading_table_count;
	uint8_t *shading_tables[MAXIMUM_SHADING_TABLES];
};

struct shapes_globals
{
	bool started;
	// Indexed by the collection's definition index, so entry n here belongs to definition n of
	// collection_definitions.
	collection_runtime collections[MAXIMUM_COLLECTION_DEFINITIONS];
	// The largest data block freed, kept for the next one that fits: a
	// landscape collection's block is tens of megabytes, and fresh memory
	// costs a page fault every 4 KB when it is first written.
	uint8_t *spare_block;
	// 0 when there is no spare block, so any block with a positive capacity then becomes the spare
	// one.
	int32_t spare_capacity;
	// A block made ready on a thread of its own (collections_prepare_data_block);
	// the first load after it takes it over as the spare one.
	std::thread preparer;
	// Written by the preparer thread. The main side may read this and prepared_capacity only after
	// joining it.
	uint8_t *prepared_block;
	int32_t prepared_capacity;
};

// Static storage starts zeroed: no collection is loaded or prepared, no block is spare and no
// thread is joinable.
static shapes_globals shapes_globals;

static bool collection_postprocess(definition_globals *, int16_t, int32_t, void *);
static bool collection_update(definition_globals *, int32_t, int32_t, const void *, void *);
static void collection_reference_dependencies(definition_globals *, int32_t, void *, definition_add_procedure);
static bool collection_reference_postprocess(definition_globals *, int16_t, int32_t, void *);

// Collections have a postprocess and an update procedure but no dependency procedure. The header
// codes given here cover the header alone; the data block is converted later by
// collection_prepare.
definition_globals collection_definitions = {"collection", COLLECTION_GROUP_TAG, COLLECTION_DEFINITION_VERSION, MAXIMUM_COLLECTION_DEFINITIONS,
	COLLECTION_HEADER_SIZE, nullptr, collection_postprocess, collection_update, 0, collection_header_codes, DEFINITION_GLOBALS_VERSION_CODE,
	nullptr, nullptr, nullptr, NONE, 0, nullptr};

// References have a dependency procedure, which names their collection, and no update procedure.
definition_globals collection_reference_definitions = {"collection reference", COLLECTION_REFERENCE_GROUP_TAG,
	COLLECTION_REFERENCE_DEFINITION_VERSION, MAXIMUM_COLLECTION_REFERENCE_DEFINITIONS, COLLECTION_REFERENCE_SIZE,
	collection_reference_dependencies, collection_reference_postprocess, nullptr, 0, collection_reference_codes, DEFINITION_GLOBALS_VERSION_CODE,
	nullptr, nullptr, nullptr, NONE, 0, nullptr};

// Takes over the block and keeps whichever is larger, this one or the spare one. With a 20 MB
// spare block, a released 8 MB block is freed at once, while a released 30 MB block replaces the
// spare one, which is freed. On a tie the incoming block goes. The caller must not use the block
// afterwards.
static void data_block_release(uint8_t *block, int32_t capacity)
{
	// Null comes from collections that were never loaded and from a preparer thread that got no
	// memory.
	if (!block) return;
	if (capacity <= shapes_globals.spare_capacity)
	{
		large_block_free(block);
		return;
	}
	large_block_free(shapes_globals.spare_block);
	shapes_globals.spare_block = block;
	shapes_globals.spare_capacity = capacity;
}

// The block collections_prepare_data_block made, once its thread is done,
// as the spare one.
static void take_prepared_block(void)
{
	// Not joinable means that no thread was started or that its block was already taken, so
	// repeated calls do nothing.
	if (!shapes_globals.preparer.joinable()) return;
	// The join has to come before the two fields are read, because the thread writes them up to
	// its end.
	shapes_globals.preparer.join();
	data_block_release(shapes_globals.prepared_block, shapes_globals.prepared_capacity);
	shapes_globals.prepared_block = nullptr;
	shapes_globals.prepared_capacity = 0;
}

// Starts getting a block of size bytes in the background and returns at once. The next
// data_block_allocate waits for the thread if it is still running, so a call shortly before
// loading moves the work but may not hide all of it.
void collections_prepare_data_block(int32_t size)
{
	// Assigning to a std::thread that is still joinable ends the process, so an earlier preparer
	// is joined first. Its block may already be large enough for this request.
	take_prepared_block();
	if (size <= shapes_globals.spare_capacity) return;
	// Set before the thread starts, because the thread resets it to 0 when the allocation fails.
	// Setting it afterwards would race with that.
	shapes_globals.prepared_capacity = size;
	// Written once here, the block costs the load no page faults; the
	// thread touches nothing but the block and its own two fields.
	shapes_globals.preparer = std::thread([size] {
		uint8_t *block = static_cast<uint8_t *>(large_block_allocate(static_cast<size_t>(size)));
		// Writing to the pages is what makes the system supply them. The zeros themselves are not
		// relied on, since a load reads the file over them.
		if (block) memset(block, 0, static_cast<size_t>(size));
		shapes_globals.prepared_block = block;
		if (!block) shapes_globals.prepared_capacity = 0;
	});
}

// A block of at least size bytes (the spare one when it fits); null when
// it cannot be had.
static uint8_t *data_block_allocate(int32_t size, int32_t *capacity)
{
	// Joins the preparer before the spare block is looked at, so that its block can serve this
	// very request.
	take_prepared_block();
	// Not for a block much smaller, which would leave the large one to fresh memory.
	if (shapes_globals.spare_block && shapes_globals.spare_capacity >= size && size >= shapes_globals.spare_capacity / 2)
	{
		// With a 40 MB spare block, requests from 20 MB to 40 MB take it, and one of 10 MB gets
		// fresh memory. The capacity passed back is the block's full 40 MB rather than the size
		// asked for, so that data_block_release later compares what was really allocated.
		uint8_t *block = shapes_globals.spare_block;
		*capacity = shapes_globals.spare_capacity;
		// The block now belongs to the caller. Left here as well, it would be handed out twice.
		shapes_globals.spare_block = nullptr;
		shapes_globals.spare_capacity = 0;
		return block;
	}
	*capacity = size;
	// When this returns null, capacity still holds size. data_block_release ignores the capacity
	// of a null block.
	return static_cast<uint8_t *>(large_block_allocate(static_cast<size_t>(size)));
}

// Leaves the entry as if nothing had ever been loaded, and may be called on an entry that is
// already empty. Pointers that the lookups handed out for this collection are dead afterwards.
static void collection_runtime_free(collection_runtime *runtime)
{
	data_block_release(runtime->data, runtime->data_capacity);
	free(runtime->bitmaps);
	free(runtime->sequence_pointers);
	free(runtime->rows);
	// This clears failed too, so a caller that wants to record a refusal has to set failed after
	// the call.
	memset(runtime, 0, sizeof(*runtime));
}

static void collections_free_all(void)
{
	// The data blocks pass through data_block_release one by one, so the largest of them survives
	// as the spare block for the next map.
	for (collection_runtime &runtime : shapes_globals.collections) collection_runtime_free(&runtime);
}

// Can be called again at any time: loaded collections are dropped, and a definition group that is
// still registered is left as it is.
void shapes_start(void)
{
	collections_free_all();
	// Registration is repeated after the registry was emptied (the arrays went with it), never twice.
	for (definition_globals *definitions : {&collection_definitions, &collection_reference_definitions})
	{
		bool registered = false;
		for (int16_t position = 0; position < definitions_registered_count(); position++) registered |= definitions_registered(position) == definitions;
		if (registered) continue;
		// The old array pointers are cleared rather than freed, because the arrays are already
		// gone when the group is no longer registered.
		definitions->definitions = nullptr;
		definitions->subgroup_tags = nullptr;
		definitions->flags = nullptr;
		definitions->stack = nullptr;
		// NONE marks a group without definitions. collection_runtime_get tests for it before it
		// compares an index with the count.
		definitions->count = NONE;
		definitions->stack_size = 0;
		definitions_register(definitions);
	}
	shapes_globals.started = true;
}

void collections_new_map(void)
{
	// Runtime entries are matched to definitions by index alone. If they outlived the old
	// definitions, a new collection at the same index would find another collection's data, or its
	// failed mark.
	collections_free_all();
	definitions_new_map(&collection_definitions);
	definitions_new_map(&collection_reference_definitions);
}

void collections_dispose_map(void)
{
	// References hold collection indexes, so they go before the collections they name.
	definitions_dispose_map(&collection_reference_definitions);
	definitions_dispose_map(&collection_definitions);
	collections_free_all();
}

// A program that ends without shapes_dispose must not destroy a thread that
// still runs: that aborts the process.
struct collection_preparer_guard
{
	~collection_preparer_guard()
	{
		// Joins without taking the block over. After shapes_dispose the thread has already been
		// joined and this does nothing.
		if (shapes_globals.preparer.joinable()) shapes_globals.preparer.join();
	}
};
// Has to stay below shapes_globals. Statics of one source file are destroyed in reverse order, so
// this join runs before the std::thread in shapes_globals is destroyed.
static collection_preparer_guard join_preparer_at_exit;

void shapes_dispose(void)
{
	// Freeing the collections and taking the prepared block can each leave a new spare block
	// behind, so the spare one is freed last.
	collections_free_all();
	take_prepared_block();
	large_block_free(shapes_globals.spare_block);
	shapes_globals.spare_block = nullptr;
	shapes_globals.spare_capacity = 0;
	shapes_globals.started = false;
}

// Loading ------------------------------------------------------------------------

static bool collection_update(definition_globals *, int32_t, int32_t old_version, const void *, void *definition)
{
	const collection_header *header = static_cast<const collection_header *>(definition);
	// An old version is either accepted with its layout unchanged or refused; nothing is converted
	// here. Version 1 passes, version 3 passes for color map collections, and any other version is
	// refused.
	if (old_version == 1) return true;
	if (old_version == 3) return (header->user_data_flags & _collection_is_color_map_flag) != 0;
	return false;
}

// These fields have meaning only at run time, yet they are stored in the file. Clearing them keeps
// file contents from passing for an address, a prepared flag or a table count.
static void clear_address_slots(collection_header *header)
{
	for (collection_block *block : {&header->color_tables, &header->hue_changes, &header->bitmap_references, &header->bitmap_instances,
			 &header->sequence_references, &header->shadow_maps, &header->blend_tables, &header->remapping_tables})
	{
		block->address = 0;
	}
	header->flags = 0;
	header->shading_table_count = 0;
	memset(header->runtime, 0, sizeof(header->runtime));
	header->data_address = 0;
}

// Whether the header's data block lies inside the tag's data.
static bool data_block_in_tag(const char *name, const collection_header *header, int32_t tag_size)
{
	// The sum is taken in 64 bits: an offset and a size of 2,000,000,000 each would wrap in 32
	// bits and slip past the comparison. A block that ends exactly at the tag's end passes, and an
	// empty one is refused.
	if (header->data_offset < 0 || header->data_size <= 0 || int64_t(header->data_offset) + header->data_size > tag_size)
	{
		RECORD_ERROR(_error_data_corrupted, "%s collection's data block (#%d bytes at #%d) is not inside its #%d-byte tag.", name,
			header->data_size, header->data_offset, tag_size);
		return false;
	}
	return true;
}

// Reads the data block into memory as it is on disk. Checking and converting wait until
// collection_get first asks for the collection, so success here does not mean that the contents
// are sound.
static bool collection_postprocess(definition_globals *, int16_t definition_index, int32_t tag_index, void *definition)
{
	collection_header *header = static_cast<collection_header *>(definition);
	collection_runtime *runtime = &shapes_globals.collections[definition_index];
	const char *name = tag_file_get_name(tag_index);

	// The entry may still hold an earlier load at the same index. Its block may become the spare
	// one and be reused a few lines below.
	collection_runtime_free(runtime);
	clear_address_slots(header);

	tag_info info;
	// A size of 0 makes data_block_in_tag refuse the collection, since a data block has to hold at
	// least one byte.
	if (!tag_file_get_info(tag_index, &info)) info.size = 0;
	if (!data_block_in_tag(name, header, info.size))
	{
		runtime->failed = true;
		return false;
	}
	runtime->data = data_block_allocate(header->data_size, &runtime->data_capacity);
	if (!runtime->data)
	{
		RECORD_ERROR(_error_out_of_memory, "couldn't allocate #%d bytes for %s collection.", header->data_size, name);
		runtime->failed = true;
		return false;
	}
	// The offset counts from the start of the tag. The block holds at least data_size bytes, so
	// the read fits even when a larger spare block was taken.
	if (!single_file_read(tag_index, header->data_offset, header->data_size, runtime->data))
	{
		RECORD_ERROR(_error_file_system_read, "failed to bootstrap %s collection.", name);
		// The order matters: freeing zeroes the entry, and failed would be lost if it were set
		// first.
		collection_runtime_free(runtime);
		runtime->failed = true;
		return false;
	}
	runtime->data_size = header->data_size;
	runtime->shading_table_count = 0;
	return true;
}

// Preparing --------------------------------------------------------------------

enum
{
	// The kind decides whether two regions may coincide: two sequences or two bitmaps may name the
	// same range, while a block may share its range with nothing.
	_region_block,
	_region_sequence,
	_region_bitmap,
};

// A claimed range of the data block, from start up to but not including end. For sequences and
// bitmaps, index is their position in the reference array; for blocks it is 0.
struct data_region
{
	int64_t start;
	int64_t end;
	int32_t kind;
	int32_t index;
};

// Sorts by start, then end, so that equal ranges become neighbours. Kind and index break the ties,
// which puts the lowest index of a shared range first; collection_prepare depends on that.
static bool region_less(const data_region &a, const data_region &b)
{
	if (a.start != b.start) return a.start < b.start;
	if (a.end != b.end) return a.end < b.end;
	if (a.kind != b.kind) return a.kind < b.kind;
	return a.index < b.index;
}

// Whether [offset, offset + size) lies in the data block, with the alignment
// the structures there need.
static bool range_in_block(int64_t offset, int64_t size, int32_t data_size, int32_t alignment)
{
	// The size is compared with what remains after offset, so no sum can overflow. In a block of
	// 100 bytes, offset 96 with size 4 passes and with size 5 fails; offset 98 fails where an
	// alignment of 4 is asked for. Size 0 is allowed, even at the very end.
	return offset >= 0 && size >= 0 && offset <= data_size && size <= data_size - offset && offset % alignment == 0;
}

// Checks one of the header's blocks and, when it has elements, records its range for the overlap
// test. With a count of 0 the offset and size are not looked at, so they mean nothing for an empty
// block.
static bool check_block(const char *name, const char *block_name, const collection_block *block, int32_t element_size, int32_t maximum_count,
	int32_t alignment, int32_t data_size, std::vector<data_region> *regions)
{
	if (block->count < 0 || block->count > maximum_count ||
		(block->count && (int64_t(block->count) * element_size > block->size ||
							 !range_in_block(block->offset, block->size, data_size, alignment))))
	{
		RECORD_ERROR(_error_data_corrupted, "%s: %s block (#%d of #%d bytes at #%d, #%d bytes) is not inside the #%d-byte data block.", name,
			block_name, block->count, element_size, block->offset, block->size, data_size);
		return false;
	}
	// Claims the bytes the elements use, not the block's stated size. Three elements of 128 bytes
	// in a 400-byte block claim 384 bytes, and the last 16 do not count as an overlap.
	if (block->count) regions->push_back({block->offset, int64_t(block->offset) + int64_t(block->count) * element_size, _region_block, 0});
	return true;
}

static void lower_case_name(char *name)
{
	// The name from the file may lack a terminator, so one is forced before the loop. The buffer
	// therefore needs MAXIMUM_COLLECTION_NAME_LENGTH + 1 bytes.
	name[MAXIMUM_COLLECTION_NAME_LENGTH] = 0;
	// tolower is undefined for negative values other than EOF, hence the cast through unsigned
	// char for names with bytes above 127.
	for (char *c = name; *c; c++) *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
}

static int16_t read_int16(const uint8_t *p)
{
	// Copying the bytes avoids reading an int16_t through a pointer into raw byte data.
	int16_t value;
	memcpy(&value, p, sizeof(value));
	return value;
}

// Returns false so that a caller can report and refuse in a single return statement.
static bool bitmap_damaged(const char *name, int32_t bitmap_index, const char *reason)
{
	RECORD_ERROR(_error_data_corrupted, "%s: bitmap #%d is damaged (%s).", name, bitmap_index, reason);
	return false;
}

// Fills the row addresses of a stored bitmap whose header is in memory
// order, checking every row against the bitmap's size; with swap, converts
// span headers, spans and 16-bit pixels to memory order on the way.
static bool bitmap_bind_rows(const char *name, int32_t bitmap_index, bitmap_data *bitmap, uint8_t *stored, int32_t size, bool swap)
{
	const bool encoded = (bitmap->flags & _1bit_transparency_encoded_flag) != 0;
	// Rows start right behind the header when the single address flag is set, and otherwise behind
	// a table of one 4-byte slot per row. A bitmap 64 rows high then has its first row at
	// BITMAP_ROW_TABLE_OFFSET + 256. The slots are skipped, since they could not hold real
	// addresses.
	const int64_t first_row = (bitmap->flags & _bitmap_single_address_flag) ? int64_t(BITMAP_HEADER_SIZE) : BITMAP_ROW_TABLE_OFFSET + 4 * int64_t(bitmap->height);
	if (first_row > size) return bitmap_damaged(name, bitmap_index, "row table outside the bitmap");

	int64_t position = first_row;
	if (encoded)
	{
		if (!(bitmap->flags & _word_aligned_encoding_flag)) return bitmap_damaged(name, bitmap_index, "encoded rows not word aligned");
		for (int16_t y = 0; y < bitmap->height; y++)
		{
			// Encoded rows differ in length, so each row's place is known only after the one
			// before it was measured. The span header has to fit before it is swapped and read.
			if (position + BITMAP_SPAN_HEADER_SIZE > size) return bitmap_damaged(name, bitmap_index, "row outside the bitmap");
			uint8_t *row = stored + position;
			if (swap) byte_swap_memory("span header", row, 2, _2byte);
			bitmap_span_header header = {read_int16(row), read_int16(row + 2)};
			// Both counts feed the length computed below, so they are bounded first. A row without
			// spans and pixels is valid.
			if (!VASSERT(header.span_count >= 0, "span count") || !VASSERT(header.pixel_count >= 0 && header.pixel_count <= bitmap->width, "pixel count"))
			{
				return bitmap_damaged(name, bitmap_index, "span or pixel count out of range");
			}
			int64_t length = bitmap_encoded_row_size(header.span_count, header.pixel_count, bitmap->pixel_upshift);
			// Checked before anything behind the span header is swapped, so a damaged count cannot
			// make the conversion run past the bitmap.
			if (position + length > size) return bitmap_damaged(name, bitmap_index, "row outside the bitmap");
			uint8_t *spans = row + BITMAP_SPAN_HEADER_SIZE;
			if (swap) byte_swap_memory("encoded span", spans, 2 * header.span_count, _2byte);
			// Spans run left to right inside the row and cover exactly the row's pixels.
			int32_t covered = 0, previous_end = 0;
			for (int16_t span = 0; span < header.span_count; span++)
			{
				int16_t start = read_int16(spans + 4 * span), end = read_int16(spans + 4 * span + 2);
				// A span covers start up to but not including end. In a row 64 wide, spans 3 to 10
				// and 20 to 25 cover 7 + 5 = 12 pixels, so the header's pixel count has to be 12.
				// Spans may touch or be empty but may not step back.
				if (start < previous_end || end < start || end > bitmap->width) return bitmap_damaged(name, bitmap_index, "span out of range");
				covered += end - start;
				previous_end = end;
			}
			if (covered != header.pixel_count) return bitmap_damaged(name, bitmap_index, "spans do not match the pixel count");
			// The stored pixels follow the spans, which take 4 bytes each. Pixels between the
			// spans are not stored, hence pixel_count instead of the width.
			if (swap && bitmap->pixel_upshift) byte_swap_memory("pixels", spans + 4 * header.span_count, header.pixel_count, _2byte);
			// For an encoded bitmap the row address points to the span header; for a raw one it
			// points to the first pixel.
			bitmap->rows[y] = row;
			position += length;
		}
	}
	else
	{
		const int64_t row_bytes = int64_t(bitmap->width) << bitmap->pixel_upshift;
		// A row may be longer than its pixels but not shorter: 100 pixels of 16 bits need 200
		// bytes. An odd length is refused for 16-bit pixels because every second row would start
		// at an odd address.
		if (bitmap->bytes_per_row < row_bytes || (bitmap->pixel_upshift && (bitmap->bytes_per_row & 1)))
		{
			return bitmap_damaged(name, bitmap_index, "bytes per row out of range");
		}
		// Raw rows have equal lengths, so this one test covers them all and the loop needs none.
		if (first_row + int64_t(bitmap->height) * bitmap->bytes_per_row > size) return bitmap_damaged(name, bitmap_index, "pixels outside the bitmap");
		for (int16_t y = 0; y < bitmap->height; y++)
		{
			bitmap->rows[y] = stored + first_row + int64_t(y) * bitmap->bytes_per_row;
			// Swaps the width's pixels and leaves the padding at the end of the row as stored.
			if (swap && bitmap->pixel_upshift) byte_swap_memory("pixels", bitmap->rows[y], bitmap->width, _2byte);
		}
	}
	return true;
}

static void bitmap_compute_sizes(bitmap_data *bitmap)
{
	if (bitmap->flags & _power_of_two_flag)
	{
		// Bit counts from 0 to 14 keep the shifts below defined and their results within a signed
		// 16-bit size.
		bool sane = bitmap->width_bits >= 0 && bitmap->width_bits < 15 && bitmap->height_bits >= 0 && bitmap->height_bits < 15;
		// These checks report a stored header that contradicts itself and do not refuse the
		// bitmap. The bit counts and the flag are worked out anew below.
		VCHECK(sane && (1 << bitmap->width_bits) == bitmap->width && (1 << bitmap->height_bits) == bitmap->height);
		VCHECK(sane && (1 << (bitmap->width_bits + bitmap->pixel_upshift)) == bitmap->bytes_per_row);
	}
	bitmap->hardware_width = bitmap_hardware_size(bitmap->width, &bitmap->hardware_width_bits);
	bitmap->hardware_height = bitmap_hardware_size(bitmap->height, &bitmap->hardware_height_bits);
	const bool powers = bitmap->width > 0 && bitmap->height > 0 && bitmap->hardware_width == bitmap->width && bitmap->hardware_height == bitmap->height;
	// Encoded bitmaps never get the flag, whatever their size: their rows vary in length, so a
	// pixel cannot be found by shifting the row number.
	if (powers && !(bitmap->flags & _1bit_transparency_encoded_flag))
	{
		bitmap->width_bits = bitmap->hardware_width_bits;
		bitmap->height_bits = bitmap->hardware_height_bits;
		bitmap->flags |= _power_of_two_flag;
	}
	else
	{
		bitmap->width_bits = 0;
		bitmap->height_bits = 0;
		bitmap->flags &= static_cast<uint16_t>(~_power_of_two_flag);
	}
}

// Reads a stored bitmap's header into bitmap (swapping it first when asked)
// and binds its rows; rows comes from the collection's row store.
static bool bitmap_prepare(const char *name, int32_t bitmap_index, bitmap_data *bitmap, uint8_t *stored, int32_t size, bool swap,
	collection_runtime *runtime)
{
	if (size < BITMAP_ROW_TABLE_OFFSET) return bitmap_damaged(name, bitmap_index, "header outside the bitmap");
	// The same nine values that bitmap_header_codes swaps. They are converted in place, so a
	// stored bitmap may pass through here with swap set just once.
	if (swap) byte_swap_memory("bitmap data", stored, 9, _2byte);
	int16_t fields[9];
	memcpy(fields, stored, sizeof(fields));
	// A negative size counts as 0, which leaves a bitmap without rows instead of a refused
	// collection.
	bitmap->width = std::max<int16_t>(fields[0], 0);
	bitmap->height = std::max<int16_t>(fields[1], 0);
	bitmap->bytes_per_row = fields[2];
	// The looked-at flag records work done in this run. A value from the file would keep
	// bitmap_look_at from examining the pixels.
	bitmap->flags = static_cast<uint16_t>(fields[3]) & static_cast<uint16_t>(~_bitmap_looked_at_flag);
	bitmap->pixel_depth = fields[4];
	bitmap->width_bits = fields[5];
	bitmap->height_bits = fields[6];
	bitmap->pixel_upshift = fields[7];
	bitmap->encoding = fields[8];
	bitmap->header = stored;
	bitmap->bitmap_index = static_cast<int16_t>(bitmap_index);
	// Puts the corrected width and height back into the stored header, so that it agrees with
	// bitmap. The other seven values stay as they were read.
	fields[0] = bitmap->width;
	fields[1] = bitmap->height;
	memcpy(stored, fields, 2 * sizeof(int16_t));

	if (bitmap->pixel_depth != PIXEL8_BITS && bitmap->pixel_depth != PIXEL16_BITS) return bitmap_damaged(name, bitmap_index, "pixel depth");
	// The upshift is the shift from pixels to bytes: 0 for 8-bit and 1 for 16-bit pixels. Row
	// sizes are computed with it, so it has to match the depth.
	if (bitmap->pixel_upshift != (bitmap->pixel_depth == PIXEL16_BITS ? 1 : 0)) return bitmap_damaged(name, bitmap_index, "pixel upshift");
	if (bitmap->encoding != 0) return bitmap_damaged(name, bitmap_index, "encoding");

	// Every row costs at least a byte, so no sound collection holds more
	// rows than its data block holds bytes.
	if (int64_t(runtime->row_count) + bitmap->height > runtime->data_size) return bitmap_damaged(name, bitmap_index, "more rows than data");
	bitmap->rows = runtime->rows + runtime->row_count;
	if (!bitmap_bind_rows(name, bitmap_index, bitmap, stored, size, swap)) return false;
	// Advanced after the rows were bound, so a refused bitmap uses up none of the store.
	runtime->row_count += bitmap->height;
	bitmap_compute_sizes(bitmap);
	return true;
}

static bool sequence_prepare(const char *name, int32_t sequence_index, uint8_t *stored, int32_t size)
{
	if (size < SEQUENCE_DATA_SIZE)
	{
		RECORD_ERROR(_error_data_corrupted, "%s: sequence #%d is damaged (%s).", name, sequence_index, "header outside the sequence");
		return false;
	}
	// Has to come before the view and frame counts are read, and like the other conversions it
	// works in place.
	byte_swap_structures(&sequence_data_definition, stored, 1);
	sequence_data *sequence = reinterpret_cast<sequence_data *>(stored);
	const int64_t frame_size = SEQUENCE_FRAME_DATA_SIZE + 2 * int64_t(sequence->number_of_views);
	// The product is taken in 64 bits, because two 16-bit counts and the frame header together can
	// exceed 32 bits. With 8 views and 10 frames, the frames take 10 * (SEQUENCE_FRAME_DATA_SIZE +
	// 16) bytes. Zero views or frames are accepted.
	if (sequence->number_of_views < 0 || sequence->frames_per_view < 0 || SEQUENCE_DATA_SIZE + frame_size * sequence->frames_per_view > size)
	{
		RECORD_ERROR(_error_data_corrupted, "%s: sequence #%d is damaged (%s).", name, sequence_index, "frames outside the sequence");
		return false;
	}
	uint8_t *frame = stored + SEQUENCE_DATA_SIZE;
	for (int16_t index = 0; index < sequence->frames_per_view; index++, frame += frame_size)
	{
		byte_swap_structures(&sequence_frame_data_definition, frame, 1);
		// The indexes are converted but not compared with the number of bitmap instances.
		// collection_get_bitmap_instance tests an index when it is used.
		byte_swap_memory("bitmap instance indexes", frame + SEQUENCE_FRAME_DATA_SIZE, sequence->number_of_views, _2byte);
	}
	return true;
}

// Checks and converts the loaded data block in place: first the header's blocks, then the ranges
// of sequences and bitmaps, then their contents. It cannot be run twice on the same block, as a
// second swap would undo the first. After a false return the block may be half converted and some
// arrays allocated, so the caller has to free the runtime.
static bool collection_prepare(const char *name, collection_header *header, collection_runtime *runtime)
{
	char explanation[GUARDED_FORMAT_BUFFER_SIZE];
	if (!(header->color_tables.count == 1 && !header->data_delta))
	{
		log_line(__FILE__, __LINE__, "vassert: %s - %s", guarded_format(explanation, "collection %s at %p looks bad", name, static_cast<void *>(header)),
			"header->color_table_count==1 && !header->data_delta");
		return false;
	}

	const int32_t data_size = runtime->data_size;
	uint8_t *data = runtime->data;
	std::vector<data_region> regions;
	// The array blocks get the number of elements that would fill the whole data block as their
	// highest count. The color, blend and remapping tables may occur once at most.
	if (!check_block(name, "color table", &header->color_tables, COLOR_TABLE_SIZE, 1, 4, data_size, &regions) ||
		!check_block(name, "hue change", &header->hue_changes, HUE_CHANGE_SIZE, data_size / HUE_CHANGE_SIZE, 4, data_size, &regions) ||
		!check_block(name, "bitmap reference", &header->bitmap_references, BITMAP_REFERENCE_SIZE, data_size / BITMAP_REFERENCE_SIZE, 4, data_size,
			&regions) ||
		!check_block(name, "bitmap instance", &header->bitmap_instances, BITMAP_INSTANCE_SIZE, data_size / BITMAP_INSTANCE_SIZE, 4, data_size,
			&regions) ||
		!check_block(name, "sequence reference", &header->sequence_references, SEQUENCE_REFERENCE_SIZE, data_size / SEQUENCE_REFERENCE_SIZE, 4,
			data_size, &regions) ||
		!check_block(name, "shadow map", &header->shadow_maps, SHADOW_MAP_SIZE, data_size / SHADOW_MAP_SIZE, 4, data_size, &regions) ||
		!check_block(name, "blend table", &header->blend_tables, BLEND_TABLE_SIZE, 1, 1, data_size, &regions) ||
		!check_block(name, "remapping table", &header->remapping_tables, REMAPPING_TABLE_SIZE, 1, 1, data_size, &regions))
	{
		return false;
	}

	runtime->colors = reinterpret_cast<color_table *>(data + header->color_tables.offset);
	runtime->hue_change_count = header->hue_changes.count;
	runtime->hue_changes = reinterpret_cast<hue_change *>(data + header->hue_changes.offset);
	runtime->bitmap_count = header->bitmap_references.count;
	runtime->references = reinterpret_cast<bitmap_reference *>(data + header->bitmap_references.offset);
	runtime->instance_count = header->bitmap_instances.count;
	runtime->instances = reinterpret_cast<bitmap_instance *>(data + header->bitmap_instances.offset);
	runtime->sequence_count = header->sequence_references.count;
	runtime->sequences = reinterpret_cast<sequence_reference *>(data + header->sequence_references.offset);
	runtime->shadow_map_count = header->shadow_maps.count;
	runtime->shadow_maps = reinterpret_cast<shadow_map *>(data + header->shadow_maps.offset);
	// Blend and remapping tables are optional, and null tells the caller that the collection has
	// none.
	runtime->blend_table = header->blend_tables.count ? data + header->blend_tables.offset : nullptr;
	runtime->remapping_table = header->remapping_tables.count ? data + header->remapping_tables.offset : nullptr;

	// All these ranges were checked above. The references have to be in memory order before their
	// offsets and sizes are read below.
	byte_swap_structures(&color_table_definition, runtime->colors, 1);
	byte_swap_structures(&hue_change_definition, runtime->hue_changes, runtime->hue_change_count);
	byte_swap_structures(&sequence_reference_definition, runtime->sequences, runtime->sequence_count);
	byte_swap_structures(&bitmap_instance_definition, runtime->instances, runtime->instance_count);
	byte_swap_structures(&bitmap_reference_definition, runtime->references, runtime->bitmap_count);
	byte_swap_structures(&shadow_map_definition, runtime->shadow_maps, runtime->shadow_map_count);

	// The count is read after the swap. Bounding it keeps loops over the colors inside the table's
	// fixed array.
	if (runtime->colors->count < 0 || runtime->colors->count > MAXIMUM_COLORS_PER_TABLE)
	{
		RECORD_ERROR(_error_data_corrupted, "%s: color table of #%d colors is not in [#0,#%d].", name, runtime->colors->count, MAXIMUM_COLORS_PER_TABLE);
		return false;
	}

	// Sequences and bitmaps: each in the block and overlapping nothing, so
	// that converting one never disturbs another (the same range may be
	// named twice; it is prepared once).
	for (int32_t index = 0; index < runtime->sequence_count; index++)
	{
		sequence_reference *reference = &runtime->sequences[index];
		if (!range_in_block(reference->offset, reference->size, data_size, 4))
		{
			RECORD_ERROR(_error_data_corrupted, "%s: sequence #%d (#%d bytes at #%d) is not inside the #%d-byte data block.", name, index,
				reference->size, reference->offset, data_size);
			return false;
		}
		// An empty sequence claims nothing and so cannot overlap. sequence_prepare refuses it
		// later, because its size is below SEQUENCE_DATA_SIZE.
		if (reference->size) regions.push_back({reference->offset, int64_t(reference->offset) + reference->size, _region_sequence, index});
	}
	for (int32_t index = 0; index < runtime->bitmap_count; index++)
	{
		bitmap_reference *reference = &runtime->references[index];
		// Bitmaps need an even offset, where sequences need a multiple of 4.
		if (!range_in_block(reference->offset, reference->size, data_size, 2))
		{
			RECORD_ERROR(_error_data_corrupted, "%s: bitmap #%d (#%d bytes at #%d) is not inside the #%d-byte data block.", name, index, reference->size,
				reference->offset, data_size);
			return false;
		}
		if (reference->size) regions.push_back({reference->offset, int64_t(reference->offset) + reference->size, _region_bitmap, index});
	}
	std::sort(regions.begin(), regions.end(), region_less);
	std::vector<int32_t> first_sequence(static_cast<size_t>(runtime->sequence_count), NONE);
	std::vector<int32_t> first_bitmap(static_cast<size_t>(runtime->bitmap_count), NONE);
	for (size_t index = 1; index < regions.size(); index++)
	{
		// Comparing neighbours is enough. The regions are sorted by start, and those accepted so
		// far either lie apart or coincide exactly, so none before previous reaches further than
		// it does.
		const data_region &previous = regions[index - 1], &region = regions[index];
		if (region.start >= previous.end) continue;
		// Two references of the same kind may name exactly the same range. A partial overlap, or a
		// sequence on top of a bitmap, is refused.
		bool same = region.start == previous.start && region.end == previous.end && region.kind == previous.kind && region.kind != _region_block;
		if (!same)
		{
			RECORD_ERROR(_error_data_corrupted, "%s: structures overlap at #%lld of the data block.", name, static_cast<long long>(region.start));
			return false;
		}
		std::vector<int32_t> &first = region.kind == _region_bitmap ? first_bitmap : first_sequence;
		// Follows a shared range back to its first user. If bitmaps 2, 5 and 9 name one range, 5
		// finds 2 directly; 9 has 5 before it, sees that 5 already points to 2, and takes 2 as
		// well.
		int32_t earlier = previous.kind == region.kind && first[static_cast<size_t>(previous.index)] != NONE ? first[static_cast<size_t>(previous.index)]
																										   : previous.index;
		first[static_cast<size_t>(region.index)] = earlier;
	}

	// The extra entry makes calloc return memory even for a count of 0, so null means that memory
	// ran out.
	runtime->sequence_pointers = static_cast<sequence_data **>(calloc(static_cast<size_t>(runtime->sequence_count) + 1, sizeof(sequence_data *)));
	runtime->bitmaps = static_cast<bitmap_data *>(calloc(static_cast<size_t>(runtime->bitmap_count) + 1, sizeof(bitmap_data)));
	if (!runtime->sequence_pointers || !runtime->bitmaps)
	{
		RECORD_ERROR(_error_out_of_memory, "couldn't allocate the bitmaps of %s collection.", name);
		return false;
	}

	for (int32_t index = 0; index < runtime->sequence_count; index++)
	{
		sequence_reference *reference = &runtime->sequences[index];
		lower_case_name(reference->name);
		runtime->sequence_pointers[index] = reinterpret_cast<sequence_data *>(data + reference->offset);
		// A sequence that shares its range with an earlier one keeps its own pointer but is not
		// converted again, which would reverse the bytes back.
		if (first_sequence[static_cast<size_t>(index)] == NONE && !sequence_prepare(name, index, data + reference->offset, reference->size)) return false;
	}

	// Row addresses: a first pass over the stored heights bounds the store.
	int64_t total_rows = 0;
	// Counts the rows of exactly those bitmaps that bitmap_prepare will bind, with negative
	// heights taken as 0 there too. This keeps the row addresses within the store allocated below.
	// Shared bitmaps and those too small for a header add no rows.
	for (int32_t index = 0; index < runtime->bitmap_count; index++)
	{
		const bitmap_reference *reference = &runtime->references[index];
		if (first_bitmap[static_cast<size_t>(index)] != NONE || reference->size < BITMAP_ROW_TABLE_OFFSET) continue;
		int16_t height;
		// The height is the second 2-byte value of the header. Only this copy is swapped; the
		// stored header stays in disk order until bitmap_prepare.
		memcpy(&height, data + reference->offset + 2, sizeof(height));
		byte_swap_memory("bitmap data", &height, 1, _2byte);
		total_rows += std::max<int16_t>(height, 0);
	}
	if (total_rows > data_size)
	{
		RECORD_ERROR(_error_data_corrupted, "%s: #%lld bitmap rows in a #%d-byte data block.", name, static_cast<long long>(total_rows), data_size);
		return false;
	}
	runtime->rows = static_cast<uint8_t **>(calloc(static_cast<size_t>(total_rows) + 1, sizeof(uint8_t *)));
	if (!runtime->rows)
	{
		RECORD_ERROR(_error_out_of_memory, "couldn't allocate the bitmaps of %s collection.", name);
		return false;
	}
	runtime->row_count = 0;
	for (int32_t index = 0; index < runtime->bitmap_count; index++)
	{
		bitmap_reference *reference = &runtime->references[index];
		lower_case_name(reference->name);
		bitmap_data *bitmap = &runtime->bitmaps[index];
		// The earlier index is always the lower one, so the bitmap copied from has already been
		// prepared in this loop.
		int32_t earlier = first_bitmap[static_cast<size_t>(index)];
		if (earlier != NONE)
		{
			*bitmap = runtime->bitmaps[earlier];
			// The copy shares rows, flags and stored pixels with the earlier bitmap as they stand
			// now, and differs in its index.
			bitmap->bitmap_index = static_cast<int16_t>(index);
			continue;
		}
		if (!bitmap_prepare(name, index, bitmap, data + reference->offset, reference->size, true, runtime)) return false;
	}

	if (!(header->user_data_flags & _collection_is_color_map_flag))
	{
		// Color 0 is set to zeros after the swap, so what the file held there is lost in memory.
		// Color map collections keep theirs.
		runtime->colors->colors[0] = rgb_color{0, 0, 0, 0};
	}
	runtime->shading_table_count = 0;
	return true;
}

static void collection_set_owner(collection_runtime *runtime, int16_t collection_index)
{
	// Kept apart from collection_prepare because collection_check_tag_data prepares data that has
	// no collection index.
	for (int32_t index = 0; index < runtime->bitmap_count; index++) runtime->bitmaps[index].collection_index = collection_index;
}

static void bitmap_look_at(bitmap_data *bitmap);

// Runs the loading checks on a tag held in memory without entering it in the registry. It converts
// copies, so tag_data stays as it was.
bool collection_check_tag_data(const char *name, const uint8_t *tag_data, int32_t size)
{
	if (size < COLLECTION_HEADER_SIZE)
	{
		RECORD_ERROR(_error_data_corrupted, "%s collection's #%d bytes hold no header.", name, size);
		return false;
	}
	collection_header header;
	memcpy(&header, tag_data, sizeof(header));
	// The bytes come straight from a tag, so the header is converted here before any of its fields
	// are used.
	byte_swap_structures(&collection_header_definition, &header, 1);
	clear_address_slots(&header);
	if (!data_block_in_tag(name, &header, size)) return false;

	collection_runtime runtime = {};
	runtime.data = static_cast<uint8_t *>(malloc(static_cast<size_t>(header.data_size)));
	if (!runtime.data) return false;
	memcpy(runtime.data, tag_data + header.data_offset, static_cast<size_t>(header.data_size));
	runtime.data_size = header.data_size;
	bool prepared = collection_prepare(name, &header, &runtime);
	if (prepared)
	{
		// What the renderer and the editor read of a prepared collection.
		for (int32_t index = 0; index < runtime.bitmap_count; index++)
		{
			bitmap_look_at(&runtime.bitmaps[index]);
			int32_t stored_size = bitmap_store(&runtime.bitmaps[index], nullptr, 0);
			// With a null buffer bitmap_store returns the size it would write. A bad size is
			// reported here but does not change the result, which stays that of
			// collection_prepare.
			VCHECK(stored_size != NONE && stored_size <= runtime.references[index].size);
		}
		for (int32_t index = 0; index < runtime.sequence_count; index++)
		{
			const sequence_data *sequence = runtime.sequence_pointers[index];
			const uint8_t *frame = reinterpret_cast<const uint8_t *>(sequence) + SEQUENCE_DATA_SIZE;
			int32_t instance_sum = 0;
			for (int16_t f = 0; f < sequence->frames_per_view; f++, frame += SEQUENCE_FRAME_DATA_SIZE + 2 * sequence->number_of_views)
			{
				for (int16_t view = 0; view < sequence->number_of_views; view++) instance_sum += read_int16(frame + SEQUENCE_FRAME_DATA_SIZE + 2 * view);
			}
			(void)instance_sum;
		}
	}
	collection_runtime_free(&runtime);
	return prepared;
}

// Lookups ----------------------------------------------------------------------

static collection_runtime *collection_runtime_get(int16_t collection_index)
{
	// The tests for the array and for NONE cover the time before any collection is defined. The
	// highest permitted index is set by the definitions that exist, not by the size of the runtime
	// array alone.
	if (!VASSERT(collection_index >= 0 && collection_index < MAXIMUM_COLLECTION_DEFINITIONS && collection_definitions.definitions &&
			collection_definitions.count != NONE && collection_index < collection_definitions.count,
			"collection index out of range"))
	{
		return nullptr;
	}
	collection_header *header = static_cast<collection_header *>(definitions_get_pointer(&collection_definitions, collection_index));
	collection_runtime *runtime = &shapes_globals.collections[collection_index];
	// A collection that is loaded but not yet prepared gives null as well, so collection_get has
	// to have succeeded for an index before the lookups return anything for it.
	if (!header || !runtime->prepared) return nullptr;
	return runtime;
}

// Finds the collection and prepares it on first use. Later calls return the index at once, and a
// collection that was refused stays NONE until its runtime entry is cleared.
int16_t collection_get(tag subgroup_tag)
{
	int16_t collection_index = definitions_get(&collection_definitions, subgroup_tag);
	if (collection_index == NONE) return NONE;
	collection_header *header = static_cast<collection_header *>(definitions_get_pointer(&collection_definitions, collection_index));
	collection_runtime *runtime = &shapes_globals.collections[collection_index];
	// The header's flag word came from the file; only our own record says prepared.
	if (runtime->prepared) return collection_index;
	// A collection whose version was refused or whose load failed has no data block.
	if (runtime->failed || !runtime->data) return NONE;

	const char *name = definitions_get_name(&collection_definitions, collection_index);
	if (!collection_prepare(name, header, runtime))
	{
		RECORD_ERROR(_error_data_corrupted, "%s collection is damaged and was not loaded.", name);
		// Drops the partly converted block before failed is set, since the freeing zeroes the
		// whole entry.
		collection_runtime_free(runtime);
		runtime->failed = true;
		return NONE;
	}
	collection_set_owner(runtime, collection_index);
	// Set last, because from here on the lookups hand out this collection's data.
	runtime->prepared = true;
	// Keeps the header's flag in step for those who read it. The decisions in this file rest on
	// runtime->prepared.
	SET_FLAG(header->flags, _collection_prepared_bit, true);
	return collection_index;
}

// The runtime is fetched just for its checks, so an unprepared collection has no header for the
// caller either.
const collection_header *collection_get_header(int16_t collection_index)
{
	if (!collection_runtime_get(collection_index)) return nullptr;
	return static_cast<collection_header *>(definitions_get_pointer(&collection_definitions, collection_index));
}

const char *collection_get_name(int16_t collection_index)
{
	// Does not ask whether the collection is prepared, so error messages can name it at any stage.
	return definitions_get_name(&collection_definitions, collection_index);
}

// Returns the table in the collection's own data block, not a copy. Changes made through the
// pointer reach everyone who reads the collection, and the pointer ends when the collection is
// freed.
color_table *collection_get_color_table(int16_t collection_index)
{
	collection_runtime *runtime = collection_runtime_get(collection_index);
	return runtime ? runtime->colors : nullptr;
}

uint8_t *collection_get_blend_table(int16_t collection_index)
{
	collection_runtime *runtime = collection_runtime_get(collection_index);
	// Null has two meanings here: the collection is not usable, or it has no such table.
	return runtime ? runtime->blend_table : nullptr;
}

uint8_t *collection_get_remapping_table(int16_t collection_index)
{
	collection_runtime *runtime = collection_runtime_get(collection_index);
	return runtime ? runtime->remapping_table : nullptr;
}

int32_t collection_bitmap_count(int16_t collection_index)
{
	collection_runtime *runtime = collection_runtime_get(collection_index);
	// 0 stands for an unusable collection as well as for one without bitmaps, so a loop over the
	// count needs no extra test.
	return runtime ? runtime->bitmap_count : 0;
}

int32_t collection_sequence_count(int16_t collection_index)
{
	collection_runtime *runtime = collection_runtime_get(collection_index);
	return runtime ? runtime->sequence_count : 0;
}

static bool bitmap_index_valid(int16_t collection_index, collection_runtime *runtime, int32_t bitmap_index)
{
	char explanation[GUARDED_FORMAT_BUFFER_SIZE];
	return VASSERT(bitmap_index >= 0 && bitmap_index < runtime->bitmap_count,
		guarded_format(explanation, "%s: bitmap #%d not in [#0,#%d)", collection_get_name(collection_index), bitmap_index, runtime->bitmap_count));
}

static void bitmap_look_at(bitmap_data *bitmap)
{
	// The pixels are examined once at most per bitmap, and this flag remembers that.
	if (bitmap->flags & _bitmap_looked_at_flag) return;
	bitmap->flags |= _bitmap_looked_at_flag;
	const uint16_t known = _bitmap_has_transparency_flag | _1bit_transparency_encoded_flag | _bitmap_alpha_nibble_flag | _bitmap_alpha_nibble_other_flag;
	// The scan for index 0 is skipped when the flags already settle the question: transparency is
	// known, the rows are encoded, or one of the alpha nibble flags is set.
	if (!(bitmap->flags & known) && bitmap_has_index_zero(bitmap)) bitmap->flags |= _bitmap_has_transparency_flag;
}

// The first call for a bitmap may scan its pixels and change its flags, so this is not a pure
// read.
bitmap_data *collection_get_bitmap(int16_t collection_index, int32_t bitmap_index)
{
	collection_runtime *runtime = collection_runtime_get(collection_index);
	if (!runtime || !bitmap_index_valid(collection_index, runtime, bitmap_index)) return nullptr;
	bitmap_look_at(&runtime->bitmaps[bitmap_index]);
	return &runtime->bitmaps[bitmap_index];
}

uint8_t *collection_get_submesh_texture(int16_t collection_index, int32_t bitmap_index)
{
	collection_runtime *runtime = collection_runtime_get(collection_index);
	if (!runtime) return nullptr;
	const collection_header *header = collection_get_header(collection_index);
	// An index out of range, or a collection that is not a color map, gives null without a report,
	// unlike collection_get_bitmap.
	if (!(header->user_data_flags & _collection_is_color_map_flag) || bitmap_index < 0 || bitmap_index >= runtime->bitmap_count) return nullptr;
	bitmap_data *bitmap = &runtime->bitmaps[bitmap_index];
	// Skips the header and, where there is one, the row table, by the same rule as first_row in
	// bitmap_bind_rows.
	return bitmap->header + ((bitmap->flags & _bitmap_single_address_flag) ? int64_t(BITMAP_HEADER_SIZE) : BITMAP_ROW_TABLE_OFFSET + 4 * bitmap->height);
}

// Converts a stored bitmap in memory order to disk order.
static void bitmap_stored_to_disk(uint8_t *stored, const bitmap_data *bitmap)
{
	const int64_t first_row = (bitmap->flags & _bitmap_single_address_flag) ? int64_t(BITMAP_HEADER_SIZE) : BITMAP_ROW_TABLE_OFFSET + 4 * int64_t(bitmap->height);
	int64_t position = first_row;
	for (int16_t y = 0; y < bitmap->height; y++)
	{
		uint8_t *row = stored + position;
		if (bitmap->flags & _1bit_transparency_encoded_flag)
		{
			// The counts have to be read, and position moved on, before the row is swapped;
			// afterwards they are in disk order and would give a wrong length.
			int16_t span_count = read_int16(row), pixel_count = read_int16(row + 2);
			position += bitmap_encoded_row_size(span_count, pixel_count, bitmap->pixel_upshift);
			// The two header values and the two values of each span lie together, so one call
			// swaps them: 3 spans make 2 + 6 = 8 values.
			byte_swap_memory("span header", row, 2 + 2 * span_count, _2byte);
			if (bitmap->pixel_upshift) byte_swap_memory("pixels", row + 4 + 4 * span_count, pixel_count, _2byte);
		}
		else
		{
			position += bitmap->bytes_per_row;
			if (bitmap->pixel_upshift) byte_swap_memory("pixels", row, bitmap->width, _2byte);
		}
	}
	byte_swap_memory("bitmap data", stored, 9, _2byte);
}

// Replaces a bitmap in the tag and then in memory. The size and format have to match the stored
// bitmap exactly, as nothing else in the tag is moved. A false return for a mismatch or a failed
// write comes before memory is touched.
bool collection_replace_bitmap(int16_t collection_index, int32_t bitmap_index, const bitmap_data *bitmap)
{
	collection_runtime *runtime = collection_runtime_get(collection_index);
	if (!runtime || !VCHECK(bitmap) || !bitmap_index_valid(collection_index, runtime, bitmap_index)) return false;
	struct
	{
		bitmap_data *bitmap;
	} stored_reference = {&runtime->bitmaps[bitmap_index]};
	auto *reference = &stored_reference;
	// These two flags can be set by looking at a bitmap, so a difference in them does not make the
	// formats differ.
	const uint16_t runtime_flags = _bitmap_looked_at_flag | _bitmap_has_transparency_flag;
	bool matches = VCHECK(bitmap->width==reference->bitmap->width);
	// The check stands before && matches so that it runs even after an earlier mismatch, and each
	// differing property is reported.
	matches = VCHECK(bitmap->height==reference->bitmap->height) && matches;
	matches = VCHECK(bitmap->bytes_per_row==reference->bitmap->bytes_per_row) && matches;
	matches = VCHECK((bitmap->flags & ~runtime_flags)==(reference->bitmap->flags & ~runtime_flags)) && matches;
	matches = VCHECK(bitmap->pixel_depth==reference->bitmap->pixel_depth) && matches;
	const char *name = collection_get_name(collection_index);
	const bitmap_reference *stored = &runtime->references[bitmap_index];
	int32_t size = bitmap_store(bitmap, nullptr, 0);
	// Writing the old size over a bitmap of another size would cut it or
	// leave the old bitmap's tail behind: refuse instead.
	if (!matches || size != stored->size)
	{
		RECORD_ERROR(_error_data_mismatch, "%s: the replacement for bitmap #%d (#%d bytes) does not match the stored one (#%d bytes); not written.", name,
			bitmap_index, size, stored->size);
		return false;
	}

	// The flags found by looking at a bitmap stay out of the tag unless they were there.
	bitmap_data layout = *bitmap;
	uint16_t stored_flags;
	// Byte 6 of the stored header is its fourth 2-byte value, the flags. The header is already in
	// memory order, so it needs no swap.
	memcpy(&stored_flags, reference->bitmap->header + 6, sizeof(stored_flags));
	layout.flags = static_cast<uint16_t>((bitmap->flags & ~runtime_flags) | (stored_flags & _bitmap_has_transparency_flag));
	std::vector<uint8_t> buffer(static_cast<size_t>(size));
	bitmap_store(&layout, buffer.data(), size);
	// Two versions are needed: disk is converted for the file, and buffer stays in memory order
	// for the loaded copy.
	std::vector<uint8_t> disk = buffer;
	bitmap_stored_to_disk(disk.data(), &layout);
	const collection_header *header = collection_get_header(collection_index);
	int32_t tag_index = definitions_get_tag(&collection_definitions, collection_index);
	// The stored offset counts from the data block and the block's own offset from the tag, so the
	// place in the tag is their sum.
	if (tag_index == NONE || !tag_file_write(&tag_index, header->data_offset + stored->offset, size, disk.data()))
	{
		RECORD_ERROR(_error_file_system_write, "%s: couldn't write bitmap #%d.", name, bitmap_index);
		return false;
	}

	// The copy in memory follows the tag.
	bitmap_data *target = &runtime->bitmaps[bitmap_index];
	uint16_t looked_at = target->flags & _bitmap_looked_at_flag;
	// The sizes were found equal above, so the new bytes fill exactly the old place in the data
	// block.
	memcpy(runtime->data + stored->offset, buffer.data(), buffer.size());
	uint8_t **rows = target->rows;
	// Encoded rows can have other lengths than before even when the total is the same, so the row
	// addresses are worked out again. No swap is asked for, because buffer is in memory order.
	bitmap_bind_rows(name, bitmap_index, target, runtime->data + stored->offset, size, false);
	target->rows = rows;
	target->flags = static_cast<uint16_t>((bitmap->flags & ~_bitmap_looked_at_flag) | looked_at);
	return true;
}

// Returns the index of the closest color by weighted squared distance, or NONE for a null or empty
// table.
int16_t collection_nearest_color(const color_table *table, uint16_t red, uint16_t green, uint16_t blue)
{
	if (!table) return NONE;
	// The table may come from anywhere, so its count is limited to the array. A negative count
	// simply skips the loop.
	int32_t count = std::min<int32_t>(table->count, MAXIMUM_COLORS_PER_TABLE);
	int16_t nearest = NONE;
	int64_t nearest_distance = 0;
	for (int32_t index = 0; index < count; index++)
	{
		const rgb_color &color = table->colors[index];
		// Each difference is reduced by 4 bits and then weighted 2 for red, 5 for green and 1 for
		// blue. A difference of 160 becomes 10, which costs 200 in red, 500 in green and 100 in
		// blue.
		int32_t dr = (int32_t(red) - color.red) >> 4;
		int32_t dg = (int32_t(green) - color.green) >> 4;
		int32_t db = (int32_t(blue) - color.blue) >> 4;
		int64_t distance = 2 * int64_t(dr) * dr + 5 * int64_t(dg) * dg + int64_t(db) * db;
		// The strict comparison gives a tie to the lower index.
		if (nearest == NONE || distance < nearest_distance)
		{
			nearest = static_cast<int16_t>(index);
			nearest_distance = distance;
		}
	}
	return nearest;
}

bitmap_instance *collection_get_bitmap_instance(int16_t collection_index, int32_t instance_index)
{
	char explanation[GUARDED_FORMAT_BUFFER_SIZE];
	collection_runtime *runtime = collection_runtime_get(collection_index);
	if (!runtime || !VASSERT(instance_index >= 0 && instance_index < runtime->instance_count,
						guarded_format(explanation, "%s: bitmap_instance #%d not in [#0,#%d)", collection_get_name(collection_index), instance_index,
							runtime->instance_count)))
	{
		return nullptr;
	}
	// Points into the data block, so it is valid as long as the collection stays loaded.
	return &runtime->instances[instance_index];
}

shadow_map *collection_get_shadow_map(int16_t collection_index, int32_t shadow_map_index)
{
	char explanation[GUARDED_FORMAT_BUFFER_SIZE];
	collection_runtime *runtime = collection_runtime_get(collection_index);
	if (!runtime || !VASSERT(shadow_map_index >= 0 && shadow_map_index < runtime->shadow_map_count,
						guarded_format(explanation, "%s: shadow_map #%d not in [#0,#%d)", collection_get_name(collection_index), shadow_map_index,
							runtime->shadow_map_count)))
	{
		return nullptr;
	}
	return &runtime->shadow_maps[shadow_map_index];
}

uint8_t *collection_get_shading_table(int16_t collection_index, int32_t shading_table_index)
{
	char explanation[GUARDED_FORMAT_BUFFER_SIZE];
	collection_runtime *runtime = collection_runtime_get(collection_index);
	if (!runtime || !VASSERT(shading_table_index >= 0 && shading_table_index < runtime->shading_table_count,
						guarded_format(explanation, "%s: shading_table #%d not in [0,#%d)", collection_get_name(collection_index), shading_table_index,
							runtime->shading_table_count)))
	{
		return nullptr;
	}
	return runtime->shading_tables[shading_table_index];
}

sequence_data *collection_get_sequence(int16_t collection_index, int32_t sequence_index)
{
	char explanation[GUARDED_FORMAT_BUFFER_SIZE];
	collection_runtime *runtime = collection_runtime_get(collection_index);
	// Without sequences there is nothing to fall back on, so this has to come before the range
	// check below.
	if (!runtime || runtime->sequence_count == 0) return nullptr;
	if (!VASSERT(sequence_index >= 0 && sequence_index < runtime->sequence_count,
			guarded_format(explanation, "%s: sequence #%d not in [#0,#%d)", collection_get_name(collection_index), sequence_index,
				runtime->sequence_count)))
	{
		// An index out of range is reported and answered with sequence 0 instead of null, so a
		// caller may get a sequence other than the one it asked for.
		sequence_index = 0;
	}
	return runtime->sequence_pointers[sequence_index];
}

int16_t collection_get_frame_instance(int16_t collection_index, int32_t sequence_index, int32_t frame_index, int32_t view_index)
{
	char explanation[GUARDED_FORMAT_BUFFER_SIZE];
	sequence_data *sequence = collection_get_sequence(collection_index, sequence_index);
	if (!sequence) return NONE;
	// Frame and view are tested against the sequence actually returned, which is sequence 0 when
	// sequence_index was out of range.
	if (!VASSERT(frame_index >= 0 && frame_index < sequence->frames_per_view,
			guarded_format(explanation, "%s: frame #%d of sequence #%d not in [#0,#%d)", collection_get_name(collection_index), frame_index,
				sequence_index, sequence->frames_per_view)) ||
		!VCHECK(view_index >= 0 && view_index < sequence->number_of_views))
	{
		return NONE;
	}
	// Frames lie one after another behind the sequence header, each followed by one 2-byte index
	// per view, with the same stride as in sequence_prepare. With 8 views, frame 2 starts 2 *
	// (SEQUENCE_FRAME_DATA_SIZE + 16) bytes after the header, and view 3 is 6 bytes into its
	// indexes.
	const uint8_t *frame = reinterpret_cast<const uint8_t *>(sequence) + SEQUENCE_DATA_SIZE +
		frame_index * (SEQUENCE_FRAME_DATA_SIZE + 2 * sequence->number_of_views);
	return read_int16(frame + SEQUENCE_FRAME_DATA_SIZE + 2 * view_index);
}

// Collection references ----------------------------------------------------------

static void collection_reference_dependencies(definition_globals *, int32_t, void *definition, definition_add_procedure add)
{
	const collection_reference *reference = static_cast<const collection_reference *>(definition);
	// A tag of NONE means that no collection is named, so there is nothing to add.
	if (reference->collection_tag != static_cast<tag>(NONE)) add(COLLECTION_GROUP_TAG, reference->collection_tag);
}

static bool collection_reference_postprocess(definition_globals *, int16_t, int32_t tag_index, void *definition)
{
	collection_reference *reference = static_cast<collection_reference *>(definition);
	// Overwrites whatever index the file held. collection_get also prepares the collection, so
	// loading a reference leaves its collection ready for the lookups.
	reference->collection_index = collection_get(reference->collection_tag);
	if (reference->collection_index == NONE)
	{
		RECORD_ERROR(_error_data_missing, "collection reference '%s' names no usable collection.", tag_file_get_name(tag_index));
		return false;
	}
	return true;
}

int16_t collection_reference_get(tag subgroup_tag)
{
	int16_t index = definitions_get(&collection_reference_definitions, subgroup_tag);
	if (index == NONE) return NONE;
	// A reference that was never postprocessed (refused version) still holds the value from the file.
	collection_reference *reference = collection_reference_get_definition(index);
	bool postprocessed = TEST_FLAG(collection_reference_definitions.flags[index], _definition_postprocessed_bit);
	// The stored index counts only if postprocessing set it, so the flag is tested along with it.
	// A reference whose collection was refused gives NONE here too.
	if (!reference || !postprocessed || reference->collection_index == NONE) return NONE;
	return index;
}

collection_reference *collection_reference_get_definition(int16_t reference_index)
{
	// Returns the definition without asking whether it was postprocessed. Its collection_index is
	// to be relied on only for an index that came from collection_reference_get.
	return static_cast<collection_reference *>(definitions_get_pointer(&collection_reference_definitions, reference_index));
}
