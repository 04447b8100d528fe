// connectors.cpp: connector definitions and the map's connectors.
#include "connectors.h"

#include "data.h"
#include "error_manager.h"
#include "markers.h"
#include "mesh.h"
#include "shapes.h"
#include "world/objects.h"
#include "world/world_definitions.h"

#include <algorithm>
#include <cstring>
#include <new>

// Keeps a map's connector records and builds run-time connectors from them. Records come in
// through connectors_load or connectors_set_records and go out through connectors_serialize.
// connectors_rebuild turns records into run-time entries: connector_build looks up the scenery
// marker of each post and chains the found ones, then mark_all_cells flags the map cells under
// each link. Both sides share connector_globals, but building never changes the records. The
// markers and the resolved definitions must exist before a rebuild, or it has nothing to link.
const byte_swap_code connector_definition_codes[] = {_begin_bs_array, 1, _4byte, _4byte, _2byte, _2byte, _2byte, _2byte, 16, _end_bs_array};
const byte_swap_code connector_record_codes[] = {_begin_bs_array, 1, _begin_bs_array, MAXIMUM_POSTS_PER_CONNECTOR + 1, _2byte, _end_bs_array,
	_end_bs_array};

static void connector_dependencies(definition_globals *, int32_t, void *data, definition_add_procedure add)
{
	const connector_definition *definition = static_cast<const connector_definition *>(data);
	definition_reference_add(add, COLLECTION_REFERENCE_GROUP_TAG, definition->collection_reference);
}

// The collection reference must resolve and its collection must hold both
// sequences.
static bool connector_postprocess(definition_globals *, int16_t, int32_t, void *data)
{
	connector_definition *definition = static_cast<connector_definition *>(data);
	// Cleared first because the swap codes leave these bytes raw: whatever the tag held there is
	// dropped, and a false return leaves NONE in all three.
	definition->collection_reference_index = definition->collection_index = definition->color_table_index = NONE;
	int16_t reference_index = collection_reference_get(definition->collection_reference);
	const collection_reference *reference = reference_index != NONE ? collection_reference_get_definition(reference_index) : nullptr;
	if (!reference || reference->collection_index == NONE)
	{
		RECORD_ERROR(_error_data_missing, "connector definition has no collection.");
		return false;
	}
	int32_t sequence_count = collection_sequence_count(reference->collection_index);
	if (definition->sequence < 0 || definition->sequence >= sequence_count || definition->second_sequence < 0 ||
		definition->second_sequence >= sequence_count)
	{
		RECORD_ERROR(_error_data_corrupted, "connector definition names sequences #%d and #%d of a collection with #%d.",
			definition->sequence, definition->second_sequence, sequence_count);
		return false;
	}
	definition->collection_reference_index = reference_index;
	definition->collection_index = reference->collection_index;
	definition->color_table_index = 0;
	return true;
}

definition_globals connector_definitions = {"connector definitions", CONNECTOR_DEFINITIONS_GROUP_TAG, CONNECTOR_DEFINITION_VERSION,
	MAXIMUM_CONNECTOR_DEFINITIONS, CONNECTOR_DEFINITION_SIZE, connector_dependencies, connector_postprocess, nullptr, 0,
	connector_definition_codes, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr};

static struct
{
	data_array connectors = {"connectors", MAXIMUM_CONNECTORS, CONNECTOR_SLOT_SIZE, 0};
	// Host byte order; entries from record_count on are leftovers and must not be read.
	connector_record records[MAXIMUM_CONNECTOR_RECORDS];
	int16_t record_count;
} connector_globals;

// Lifecycle --------------------------------------------------------------------

void connectors_start(void)
{
	definitions_start(&connector_definitions);
	world_array_start(&connector_globals.connectors);
	connector_globals.record_count = 0;
}

void connectors_new_map(void)
{
	definitions_new_map(&connector_definitions);
	world_array_new_map(&connector_globals.connectors);
	connector_globals.record_count = 0;
}

// Builds from the module's own records, so the records and the scenery markers must be in place
// first.
void connectors_mark_cells(void)
{
	connectors_rebuild(connector_globals.records, connector_globals.record_count);
}

// The record count goes to 0 here, so connectors_serialize has to run before this.
void connectors_dispose_map(void)
{
	definitions_dispose_map(&connector_definitions);
	world_array_dispose_map(&connector_globals.connectors);
	connector_globals.record_count = 0;
}

void connectors_dispose(void)
{
	world_array_dispose(&connector_globals.connectors);
}

// Stored form ------------------------------------------------------------------

bool connectors_load(const void *section, int32_t section_size, int32_t connector_count)
{
	// Zeroed before the checks so that an early return can't leave the former records in use.
	connector_globals.record_count = 0;
	if (connector_count < 0 || connector_count > MAXIMUM_CONNECTOR_RECORDS)
	{
		RECORD_ERROR(_error_data_corrupted, "connector count #%d is out of range (0..#%d).", connector_count, MAXIMUM_CONNECTOR_RECORDS);
		return false;
	}
	// The product is taken in 64 bits and must equal the section size exactly: 3 records need 192
	// bytes. A null section passes only with size 0.
	if (static_cast<int64_t>(connector_count) * CONNECTOR_SIZE != section_size || (section_size && !section))
	{
		RECORD_ERROR(_error_data_corrupted, "connectors size #%d does not match #%d records of #%d bytes.", section_size, connector_count,
			CONNECTOR_SIZE);
		return false;
	}

	// Swapping and checking happen in a local copy, so the module's array changes only once every
	// record has passed.
	connector_record records[MAXIMUM_CONNECTOR_RECORDS];
	if (section_size) memcpy(records, section, static_cast<size_t>(section_size));
	byte_swap_data("connector", records, CONNECTOR_SIZE, connector_count, connector_record_codes);
	for (int32_t index = 0; index < connector_count; index++)
	{
		if (records[index].post_count < 0 || records[index].post_count > MAXIMUM_POSTS_PER_CONNECTOR)
		{
			RECORD_ERROR(_error_data_corrupted, "connector #%d has #%d posts (not 0..#%d).", index, records[index].post_count,
				MAXIMUM_POSTS_PER_CONNECTOR);
			return false;
		}
	}
	memcpy(connector_globals.records, records, static_cast<size_t>(section_size));
	connector_globals.record_count = static_cast<int16_t>(connector_count);
	return true;
}

bool connectors_serialize(std::vector<uint8_t> *section, int32_t *connector_count)
{
	section->clear();
	*connector_count = 0;
	size_t size = static_cast<size_t>(connector_globals.record_count) * CONNECTOR_SIZE;
	try
	{
		section->resize(size);
	}
	catch (const std::bad_alloc &)
	{
		RECORD_ERROR(_error_out_of_memory, "couldn't allocate #%d bytes for connectors.", static_cast<int32_t>(size));
		return false;
	}
	if (size) memcpy(section->data(), connector_globals.records, size);
	// Only the output copy is swapped; the records in memory stay in host order.
	byte_swap_data("connector", section->data(), CONNECTOR_SIZE, connector_globals.record_count, connector_record_codes);
	*connector_count = connector_globals.record_count;
	return true;
}

const connector_record *connectors_get_records(int16_t *connector_count)
{
	*connector_count = connector_globals.record_count;
	return connector_globals.records;
}

bool connectors_set_records(const connector_record *records, int16_t connector_count)
{
	if (!VCHECK(connector_count >= 0 && connector_count <= MAXIMUM_CONNECTOR_RECORDS)) return false;
	// memmove, because records may point into this very array, which connectors_get_records hands
	// out.
	if (connector_count) memmove(connector_globals.records, records, static_cast<size_t>(connector_count) * CONNECTOR_SIZE);
	connector_globals.record_count = connector_count;
	return true;
}

// Run-time connectors -------------------------------------------------------------

int16_t connectors_definition_index(void)
{
	const mesh_header *header = mesh_get_header();
	if (!header) return NONE;
	// The index from the mesh header is checked against the loaded definitions, so a caller gets
	// either NONE or an index in [0, count).
	int16_t definition_index = header->resolved_indices[_mesh_connector_definitions_slot];
	if (definition_index < 0 || connector_definitions.count == NONE || definition_index >= connector_definitions.count) return NONE;
	return definition_index;
}

static bool active(void)
{
	return connector_globals.connectors.data && connector_globals.connectors.count != NONE;
}

connector_datum *connector_get(int16_t connector_index)
{
	if (!active()) return nullptr;
	return static_cast<connector_datum *>(datum_try_and_get(&connector_globals.connectors, connector_index));
}

int16_t connectors_runtime_count(void)
{
	return active() ? connector_globals.connectors.total_count : 0;
}

// The index alone doesn't prove it is the same object, as another may have taken the slot since;
// the identifier stored with it must match too, else the result is null.
static world_object *post_object(int16_t object_index, uint16_t object_identifier)
{
	world_object *object = object_index != NONE ? world_object_get(object_index) : nullptr;
	return object && object->identifier == object_identifier ? object : nullptr;
}

// Refusals come before datum_new, so they use up no slot. Posts whose marker or object is missing
// are left out and the chain closes over the gap: for posts A, B, C with B missing, post_count is
// 2, A's next is C and bit 0 of segment_flags is set. If none is found the connector still exists,
// with 0 posts. Cells are not marked here; connectors_rebuild does that.
int16_t connector_build(const connector_record *record, int16_t definition_index)
{
	if (!active() || definition_index == NONE || record->post_count <= 0) return NONE;
	const connector_definition *definition = static_cast<const connector_definition *>(
		definitions_loaded(&connector_definitions, definition_index));
	if (!definition) return NONE;
	int16_t connector_index = datum_new(&connector_globals.connectors);
	if (connector_index == NONE)
	{
		RECORD_ERROR(_error_array_full, "couldn't build connector (#%d connectors).", MAXIMUM_CONNECTORS);
		return NONE;
	}
	connector_datum *connector = static_cast<connector_datum *>(datum_get(&connector_globals.connectors, connector_index));
	connector->definition_index = definition_index;
	connector->collection_index = definition->collection_index;
	connector->color_table_index = definition->color_table_index;

	int16_t post_count = 0;
	// Capped again because records can arrive without passing connectors_load, and posts has room
	// for 31.
	int16_t posts = std::min<int16_t>(record->post_count, MAXIMUM_POSTS_PER_CONNECTOR);
	for (int16_t index = 0; index < posts; index++)
	{
		const marker_data *marker = marker_find_by_identifier(_marker_scenery, record->posts[index]);
		if (!marker || marker->object_index == NONE) continue;
		connector_post *post = &connector->posts[post_count];
		post->object_index = marker->object_index;
		post->object_identifier = static_cast<uint16_t>(marker->object_identifier);
		post->next_object_index = NONE;
		post->next_object_identifier = 0;
		// A link needs both ends, so each found post fills in the one before it. The last one
		// keeps NONE as its next and gets no segment bit.
		if (post_count > 0)
		{
			connector_post *previous = &connector->posts[post_count - 1];
			previous->next_object_index = post->object_index;
			previous->next_object_identifier = post->object_identifier;
			SET_FLAG(connector->segment_flags, post_count - 1, true);
		}
		post_count++;
	}
	connector->post_count = post_count;
	return connector_index;
}

// An unused index is ignored. The cell marks stay as they are until the next connectors_rebuild.
void connector_delete(int16_t connector_index)
{
	if (connector_get(connector_index)) datum_delete(&connector_globals.connectors, connector_index);
}

static int mark_cell(int16_t i, int16_t j, const world_point2d *, const world_point2d *, void *)
{
	if (mesh_point_is_valid(i, j)) mesh_get_cell(i, j)->flags |= FLAG(_cell_connector_mark_bit);
	return 0;
}

// The marks are recomputed from every run-time connector, so a post that went
// away or moved leaves none behind.
static void mark_all_cells(void)
{
	mesh_cell *cells = mesh_cells();
	if (!cells) return;
	int32_t cell_count = static_cast<int32_t>(mesh_width()) * mesh_height();
	// Clearing comes before the active test, so old marks go even when there is no connector
	// array. The other flag bits are kept.
	for (int32_t index = 0; index < cell_count; index++) cells[index].flags &= static_cast<uint16_t>(~FLAG(_cell_connector_mark_bit));
	if (!active()) return;
	for (int16_t index = data_next_index(&connector_globals.connectors, NONE); index != NONE;
		index = data_next_index(&connector_globals.connectors, index))
	{
		const connector_datum *connector = connector_get(index);
		for (int16_t post = 0; post < connector->post_count; post++)
		{
			// Bit n stands for the link from post n to the next, so 3 found posts give segments 0
			// and 1. A segment with a missing end is skipped below without affecting the others.
			if (!TEST_FLAG(connector->segment_flags, post)) continue;
			const world_object *from = post_object(connector->posts[post].object_index, connector->posts[post].object_identifier);
			const world_object *to = post_object(connector->posts[post].next_object_index, connector->posts[post].next_object_identifier);
			if (!from || !to) continue;
			world_point2d a = {from->position.x, from->position.y};
			world_point2d b = {to->position.x, to->position.y};
			mesh_walk_segment(&a, &b, mark_cell, nullptr);
		}
	}
}

// The records are read here but not stored, so passing a caller's own array changes the display
// and not what is saved.
int16_t connectors_rebuild(const connector_record *records, int16_t connector_count)
{
	if (active())
	{
		for (int16_t index = data_next_index(&connector_globals.connectors, NONE); index != NONE;
			index = data_next_index(&connector_globals.connectors, index))
		{
			// The search goes on from the index just freed, so data_next_index has to work from an
			// empty slot.
			datum_delete(&connector_globals.connectors, index);
		}
	}
	int16_t built = 0;
	int16_t definition_index = connectors_definition_index();
	// Without a definition nothing is built, but the marks are still recomputed below, which
	// clears them.
	for (int16_t index = 0; index < connector_count && definition_index != NONE; index++)
	{
		built += connector_build(&records[index], definition_index) != NONE;
	}
	mark_all_cells();
	return built;
}
