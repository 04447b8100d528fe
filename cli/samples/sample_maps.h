// sample_maps.h: the sample maps, built from a description: generated
// relief, a lake or a river with its media heights and coverage, every
// terrain type, markers of every kind the sample data can place, a fence
// connector, and a landscape collection textured and shaded by our own
// code. The tests and the benchmarks build them in memory.
#pragma once

#include "cseries/cseries.h"
#include "connectors.h"
#include "markers.h"
#include "mesh_file.h"

#include <cstdint>
#include <vector>

// The generated terrain of a map: header (memory order), cells and the
// media coverage region.
struct sample_map_terrain
{
	mesh_header header;
	std::vector<mesh_cell> cells;
	std::vector<int16_t> media_coverage_region;
};

// The sections other modules own, in disk order (empty: none).
struct sample_map_sections
{
	std::vector<uint8_t> marker_palette;
	int32_t marker_palette_count = 0;
	std::vector<uint8_t> markers;
	int32_t marker_count = 0;
	std::vector<uint8_t> map_actions;
	int32_t map_action_count = 0;
	std::vector<uint8_t> connectors;
	int32_t connector_count = 0;
	tag connector_definitions = static_cast<tag>(NONE); // 'conn', for the header
	int32_t team_count = 0;                             // the teams the palette's entries name, for the header
};

enum sample_map_water : int16_t
{
	_sample_map_lake,  // a bowl in the middle
	_sample_map_river, // a winding valley from the left edge to the right
};

struct sample_map_description
{
	const char *name; // the mesh tag's and the landscape collection's
	int16_t submesh_width;
	int16_t submesh_height;
	uint32_t seed;
	int16_t water;       // sample_map_water
	int16_t water_level; // world units
	tag media;           // 'medi'
	// Adds markers, connectors and map actions on the generated terrain;
	// null: none.
	void (*add_sections)(const sample_map_description *description, const sample_map_terrain *terrain, sample_map_sections *sections);
	// The lines of the map's description string list ('stli' named like the
	// map, which its header names): its title, then a line about it.
	const char *title;
	const char *summary;
};

extern const sample_map_description sample_small_map; // 2 × 2 submeshes
extern const sample_map_description sample_large_map; // 16 × 16 submeshes

// The map's description string list, in its stored form.
bool sample_map_build_description(const sample_map_description *description, std::vector<uint8_t> *tag_data);

bool sample_map_build_terrain(const sample_map_description *description, sample_map_terrain *terrain);
// The mesh tag's data in disk order; false (reported) when it cannot.
bool sample_map_build_mesh(const sample_map_description *description, std::vector<uint8_t> *tag_data);
// The landscape collection's data in disk order.
bool sample_map_build_landscape(const sample_map_description *description, std::vector<uint8_t> *tag_data);
// The sample media definition "water" ('watr') in disk order.
bool sample_map_build_water_media(std::vector<uint8_t> *tag_data);
// What the sample maps place besides the sample definitions: the fence
// drawn between the posts ('conn') and the sparks ('lpgr'), in disk order.
bool sample_map_build_fence_connector(std::vector<uint8_t> *tag_data);
bool sample_map_build_sparks(std::vector<uint8_t> *tag_data);

// The markers, palette and connector of a sample map in memory order, as
// the generator writes them.
struct sample_map_markers
{
	std::vector<marker_palette_entry> palette;
	std::vector<marker_data> markers;
	std::vector<connector_record> connectors;
};
bool sample_map_build_markers(const sample_map_description *description, sample_map_markers *markers);
