// map_model_support.h: what the tests and the benchmarks that load maps
// without the whole engine share: the map model's modules started, opened
// for a map, closed and disposed in the order the engine uses, and the
// sample tags written as local tags of the mounted store.
#pragma once

#include "cseries/cseries.h"

#include <cstdint>
#include <vector>

struct mesh_normal;
struct sample_map_description;

// Empties the definitions registry, then starts collections, string lists,
// strings, media, markers, map actions, the mesh and connectors.
void map_model_start(void);
// Opens the modules for a map, in the engine's order up to the mesh.
void map_model_new_map(void);
// Loads the map through the mesh module and numbers its markers, as a game
// start does; false when the load failed.
bool map_model_load_map(tag mesh_subgroup_tag);
// Closes the map in the engine's order.
void map_model_dispose_map(void);
// Closes the map and disposes the modules; the registry is emptied.
void map_model_dispose(void);

// Puts a map actions section (action_count records and their parameter
// bytes, in disk order) into a stored map in place of the actions it has,
// moving the sections behind it; false when the map's header cannot be read
// or its actions section lies outside the data.
bool insert_map_actions_section(std::vector<uint8_t> *map_data, const std::vector<uint8_t> &section, int32_t action_count);
// A section of one action named name at the given indentation (written past
// the setter's clamp, as another editor might), built by the map actions
// module itself (started when it is not; no game may be running).
std::vector<uint8_t> one_action_section(const char *name, int16_t indentation);

// Writes a local tag; NONE when it cannot be written (or does not get the
// subgroup tag wanted, when one is).
int32_t write_local_tag(tag group_tag, int16_t version, const char *name, const std::vector<uint8_t> &data, tag wanted = 0,
	uint32_t user_data = 0);
// The sample tag of that group and name, as a local tag; false when there
// is none or it cannot be written.
bool write_sample_local_tag(tag group_tag, const char *name);
// The sample map with every tag it refers to (landscape, media, its
// description string list, the fence connector and the posts behind it),
// as local tags; false when any cannot be written.
bool write_sample_map_local_tags(const sample_map_description *map);

// The nearest entry of the normal table (NUMBER_OF_MESH_NORMALS entries) to
// the vector, as the plain scan over the whole table finds it: the quick
// search must agree with it exactly, ties going to the lower index.
uint8_t nearest_normal_by_scan(const mesh_normal *table, int32_t x, int32_t y, int32_t z);
