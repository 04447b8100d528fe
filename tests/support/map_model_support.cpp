// map_model_support.cpp: the map model's modules in the engine's order, and
// the sample tags as local tags.
#include "map_model_support.h"

#include "connectors.h"
#include "definitions.h"
#include "map_actions/map_actions.h"
#include "markers.h"
#include "media.h"
#include "mesh.h"
#include "mesh_file.h"
#include "sample_maps.h"
#include "sample_tags.h"
#include "shapes.h"
#include "string_lists.h"
#include "tag_files/tag_files.h"
#include "tag_files/tag_groups.h"

#include <cstddef>
#include <cstring>

// Emptying the registry here as well as in map_model_dispose means a start finds it empty even
// when an earlier run was not disposed.
void map_model_start(void)
{
	definitions_reset_registry();
	shapes_start();
	string_lists_start();
	strings_start();
	media_start();
	markers_start();
	map_actions_start();
	mesh_start();
	connectors_start();
}

// Markers are not opened here: map_model_load_map does that once the mesh has loaded.
void map_model_new_map(void)
{
	strings_new_map();
	collections_new_map();
	map_actions_new_map();
	media_new_map();
	connectors_new_map();
	mesh_new_map();
}

bool map_model_load_map(tag mesh_subgroup_tag)
{
	if (!mesh_load_map(mesh_subgroup_tag)) return false;
	markers_new_map();
	return true;
}

void map_model_dispose_map(void)
{
	media_dispose_map();
	markers_dispose_map();
	mesh_dispose_map();
	connectors_dispose_map();
	map_actions_dispose_map();
	strings_dispose_map();
	collections_dispose_map();
}

void map_model_dispose(void)
{
	// Closing the map first lets a caller dispose straight from an open map. The modules then go
	// down in the reverse of their starting order.
	map_model_dispose_map();
	connectors_dispose();
	mesh_dispose();
	map_actions_dispose();
	media_dispose();
	shapes_dispose();
	definitions_reset_registry();
}

// Decodes the header, splices the bytes, then shifts the header's offsets and encodes it again.
// Both checks come before the first change, so a false return leaves map_data as it was.
bool insert_map_actions_section(std::vector<uint8_t> *map_data, const std::vector<uint8_t> &section, int32_t action_count)
{
	mesh_header header;
	if (!mesh_header_decode(map_data->data(), static_cast<int32_t>(map_data->size()), &header) || header.map_actions_size < 0)
	{
		return false;
	}
	int32_t size = static_cast<int32_t>(section.size()), old_size = header.map_actions_size;
	// The section's offset counts from data_offset, not from the start of the buffer.
	size_t at = static_cast<size_t>(header.data_offset + header.map_actions_offset);
	if (at + static_cast<size_t>(old_size) > map_data->size()) return false;
	map_data->erase(map_data->begin() + static_cast<std::ptrdiff_t>(at), map_data->begin() + static_cast<std::ptrdiff_t>(at + old_size));
	map_data->insert(map_data->begin() + static_cast<std::ptrdiff_t>(at), section.begin(), section.end());
	header.map_action_count = action_count;
	header.map_actions_size = size;
	for (int32_t *offset : {&header.media_coverage_region_offset, &header.mesh_lod_data_offset, &header.connectors_offset})
	{
		// Sections behind the actions move by the change in size: with actions at 500 shrinking
		// from 120 bytes to 80, an offset of 620 becomes 580 and one of 400 stays. An empty old
		// section shares its offset with the one behind it, so an equal offset must move too, from
		// 500 to 580 when 80 bytes go in.
		if (*offset > header.map_actions_offset || (*offset == header.map_actions_offset && old_size == 0)) *offset += size - old_size;
	}
	header.data_size += size - old_size;
	// data() is asked for again because erase and insert may have moved the buffer.
	mesh_header_encode(&header, map_data->data());
	return true;
}

std::vector<uint8_t> one_action_section(const char *name, int16_t indentation)
{
	map_actions_start(); // nothing when already started
	map_actions_new_map();
	int16_t index = map_action_new(NONE);
	map_action_set_name(index, name);
	std::vector<uint8_t> section;
	int32_t count = 0;
	map_actions_serialize(&section, &count);
	// Back to no map; a module the engine had started stays started.
	map_actions_dispose_map();
	// The bytes are patched after serializing, high byte first: 300 is stored as 0x01 0x2C. A
	// section too short for the field is returned unpatched.
	size_t at = offsetof(map_action, indentation);
	if (section.size() >= at + 2)
	{
		section[at] = static_cast<uint8_t>(static_cast<uint16_t>(indentation) >> 8);
		section[at + 1] = static_cast<uint8_t>(indentation);
	}
	return section;
}

// A zero wanted or user_data skips its step. The later calls take the index by address, so the one
// returned is whatever they leave in it.
int32_t write_local_tag(tag group_tag, int16_t version, const char *name, const std::vector<uint8_t> &data, tag wanted, uint32_t user_data)
{
	int32_t tag_index = tag_file_new(group_tag, name, version);
	if (tag_index == NONE || !tag_file_write(&tag_index, 0, static_cast<int32_t>(data.size()), data.data())) return NONE;
	if (user_data && !tag_file_set_user_data(&tag_index, user_data)) return NONE;
	if (wanted && tag_file_get_subgroup_tag(tag_index) != wanted) return NONE;
	return tag_index;
}

bool write_sample_local_tag(tag group_tag, const char *name)
{
	// The outer table ends at a null pointer and each inner one at a null name; the first match
	// decides.
	for (const sample_tag *const *table = sample_tag_tables; *table; table++)
	for (const sample_tag *sample = *table; sample->name; sample++)
	{
		if (sample->group_tag != group_tag || strcmp(sample->name, name) != 0) continue;
		std::vector<uint8_t> data;
		if (!sample->build(&data)) return false;
		const tag_group *group = tag_group_get(group_tag);
		// The sample's own version wins, then the group's, then 1 when the group is not found.
		int16_t version = sample->version != NONE ? sample->version : group ? group->version : 1;
		tag subgroup_tag = sample->subgroup_tag == static_cast<tag>(NONE) ? make_subgroup_tag(sample->name) : sample->subgroup_tag;
		// A local tag's subgroup tag comes from its name: a sample whose tag
		// its name would not give is named by its tag's four characters.
		char code[FOUR_CHARACTER_CODE_TEXT_SIZE];
		const char *local_name = make_subgroup_tag(sample->name) == subgroup_tag ? sample->name : four_character_code_text(subgroup_tag, code);
		return write_local_tag(group_tag, version, local_name, data, subgroup_tag, sample->user_data) != NONE;
	}
	return false;
}

bool write_sample_map_local_tags(const sample_map_description *map)
{
	// The media's collection reference, the fence's posts, then the rest.
	const struct
	{
		tag group_tag;
		const char *name;
	} references[] = {
		{COLLECTION_GROUP_TAG, "watr"}, {COLLECTION_REFERENCE_GROUP_TAG, "watr"}, {MEDIA_DEFINITION_GROUP_TAG, "water"},
		{COLLECTION_GROUP_TAG, "post"}, {COLLECTION_REFERENCE_GROUP_TAG, "post"}, {CONNECTOR_DEFINITIONS_GROUP_TAG, "fence"},
		{LOCAL_PROJECTILE_GROUP_DEFINITION_GROUP_TAG, "sparks"}, {COLLECTION_GROUP_TAG, map->name},
		{STRING_LIST_DEFINITION_GROUP_TAG, map->name}, {MESH_GROUP_TAG, map->name},
	};
	for (const auto &reference : references)
	{
		// The first failure ends the list; tags written before it stay.
		if (!write_sample_local_tag(reference.group_tag, reference.name)) return false;
	}
	return true;
}

uint8_t nearest_normal_by_scan(const mesh_normal *table, int32_t x, int32_t y, int32_t z)
{
	int64_t best_distance = INT64_MAX;
	uint8_t best = 0;
	for (int index = 0; index < NUMBER_OF_MESH_NORMALS; index++)
	{
		// Widened before subtracting, since a difference of 50,000 already squares to
		// 2,500,000,000, past the 32-bit range.
		int64_t dx = int64_t(x) - table[index].x, dy = int64_t(y) - table[index].y, dz = int64_t(z) - table[index].z;
		int64_t distance = dx * dx + dy * dy + dz * dz;
		// Strictly less keeps the lower index on a tie: distances 9, 4, 4 give index 1.
		if (distance < best_distance)
		{
			best_distance = distance;
			best = static_cast<uint8_t>(index);
		}
	}
	return best;
}
