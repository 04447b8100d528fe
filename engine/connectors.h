// connectors.h: connector definitions ('conn') and the map's connectors.
//
// A connector is a chain of scenery markers (the posts, named by their
// identifiers) with a piece of scenery drawn between each pair of
// consecutive posts. The map's records are this module's while the map is
// open: the mesh hands them over from its section when the map loads and
// takes them back, in disk order, when it saves. The run-time connectors
// (data array "connectors") are built from records for display, and the
// cells their segments cross carry cell flag bit 15, which is never stored.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "data_capacities.h"
#include "definitions.h"
#include "mesh_file.h" // CONNECTOR_SIZE, CONNECTOR_DEFINITIONS_GROUP_TAG

#include <cstdint>
#include <vector>

enum
{
	CONNECTOR_DEFINITION_VERSION = 1,
	MAXIMUM_CONNECTOR_DEFINITIONS = 4,
	CONNECTOR_DEFINITION_SIZE = 32,
	MAXIMUM_CONNECTOR_RECORDS = MAXIMUM_CONNECTORS, // a map's records and run-time connectors
	MAXIMUM_POSTS_PER_CONNECTOR = 31,
	CONNECTOR_SLOT_SIZE = 512,
};

/* connector definition ('conn', version 1, 32 bytes): the look of every
   connector of a map.
   offset size meaning
      0    4  flags
      4    4  collection_reference: 'core' subgroup tag of the shapes
      8    2  sequence of the collection drawn between posts
     10    4  two words carried unchanged
     14    2  second_sequence of the collection
     16    2  collection_reference_index (memory; raw)
     18    2  collection_index (memory; raw)
     20    2  color_table_index (memory; raw)
     22   10  unused (raw)
   description: _4byte, _4byte, _2byte ×4, 16 */
struct connector_definition
{
	uint32_t flags;
	tag collection_reference;
	int16_t sequence;
	int16_t carried[2];
	int16_t second_sequence;
	int16_t collection_reference_index;
	int16_t collection_index;
	int16_t color_table_index;
	uint8_t unused[10];
};
static_assert(sizeof(connector_definition) == CONNECTOR_DEFINITION_SIZE);

/* connector record (64 bytes, all i16, big-endian on disk)
   offset size meaning
      0   62  posts: identifiers of the scenery markers, in chain order
     62    2  post_count: posts used, 0..31
   description: _2byte ×32 */
struct connector_record
{
	int16_t posts[MAXIMUM_POSTS_PER_CONNECTOR];
	int16_t post_count;
};
static_assert(sizeof(connector_record) == CONNECTOR_SIZE);

// One post of a run-time connector: its object and the next found post's.
struct connector_post
{
	int16_t object_index;
	uint16_t object_identifier;
	int16_t next_object_index; // NONE for the last
	uint16_t next_object_identifier;
};

// connector_datum.segment_flags: bit n = post n starts a drawn segment.
/* run-time connector, one slot of "connectors" (memory only)
   offset size meaning
      0    2  identifier (the data array's)
      2    2  definition_index
      4    2  collection_index
      6    2  color_table_index
      8    2  post_count: posts found
     10    2  unused
     12    4  segment_flags
     16  248  posts (31 × 8)
    264  248  unused */
struct connector_datum
{
	uint16_t identifier;
	int16_t definition_index;
	int16_t collection_index;
	int16_t color_table_index;
	int16_t post_count;
	int16_t unused_word;
	uint32_t segment_flags;
	connector_post posts[MAXIMUM_POSTS_PER_CONNECTOR];
	uint8_t unused[248];
};
static_assert(sizeof(connector_datum) == CONNECTOR_SLOT_SIZE);

extern const byte_swap_code connector_definition_codes[];
extern const byte_swap_code connector_record_codes[];
extern definition_globals connector_definitions;

// Lifecycle --------------------------------------------------------------------

void connectors_start(void); // "connector definitions" and "connectors"
void connectors_new_map(void);
// Builds a run-time connector for every record of the map (when its
// connector definitions are resolved) and marks the cells they cross.
void connectors_mark_cells(void);
void connectors_dispose_map(void);
void connectors_dispose(void);

// The map's connectors from the mesh tag's section (disk order, 64 bytes
// each). False (reported) on bad data, leaving none.
bool connectors_load(const void *section, int32_t section_size, int32_t connector_count);
// The connectors in disk order, for the save.
bool connectors_serialize(std::vector<uint8_t> *section, int32_t *connector_count);

// The map's records (what the next save writes).
const connector_record *connectors_get_records(int16_t *connector_count);
// Replaces them; false (reported) for a count out of range.
bool connectors_set_records(const connector_record *records, int16_t connector_count);

// Run-time connectors ------------------------------------------------------------

// The resolved connector definitions of the map, or NONE.
int16_t connectors_definition_index(void);
// Deletes every run-time connector and its cell marks, then builds one per
// record (records without posts build nothing) and marks their cells.
// The number built; 0 without resolved connector definitions.
int16_t connectors_rebuild(const connector_record *records, int16_t connector_count);
// The run-time connector of a record, built with definition_index; NONE when
// nothing is built.
int16_t connector_build(const connector_record *record, int16_t definition_index);
void connector_delete(int16_t connector_index);
connector_datum *connector_get(int16_t connector_index); // null when unused
int16_t connectors_runtime_count(void);
