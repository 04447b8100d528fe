// shadow_editor.h: the landscape's light levels. Every submesh's 256 × 256
// shading bitmap (one pixel per 64 × 64 world units, 0 dark, 255 fully lit)
// is computed from the terrain's heights and normals and the map's light
// (mesh_lighting.h): standard light, with the terrain's own shadows (mesh
// shaders) or with the placed models' shadows as well (model shaders), and
// then smoothed with the light's Gaussian kernel, reading across submesh
// borders. Submeshes whose shading bitmap is protected (imported or
// hand-painted) are never changed.
//
// Every command reads the whole landscape, changes its copy and writes it
// back in one write: a command that fails leaves the collection as it was.
#pragma once

#include "world_types.h"

#include <cstdint>
#include <string>
#include <vector>

struct mesh_landscape;
struct mesh_lighting;

enum shadow_mode : int16_t
{
	_shadow_mode_none,           // "Нет теней": fully lit
	_shadow_mode_standard_light, // "Стандартный свет"
	_shadow_mode_mesh_shaders,   // "Добавить mesh шейдеры"
	_shadow_mode_model_shaders,  // "Добавить model шейдеры"
	NUMBER_OF_SHADOW_MODES
};

enum
{
	SHADOW_WHOLE_MAP = -1, // the submesh column and row of a whole-map command
	SHADOW_PIXELS_PER_SUBMESH = 256,
	SHADOW_SUBMESH_WORLD_SIZE = 32 * 512, // world units a submesh spans
	SHADOW_ALL_CORES = 0,  // a thread count
	SHADOW_FULL_LIGHT = 255,
};

// The mode named by its command-line word (none, standard, mesh, model);
// NONE for any other.
int16_t shadow_mode_from_word(const char *word);
const char *shadow_mode_word(int16_t mode);

// Called on the calling thread after each submesh is lit (done of total).
struct shadow_progress
{
	void (*step)(void *context, int32_t done, int32_t total);
	void *context;
};

struct shadow_request
{
	int16_t mode;
	int32_t submesh_column, submesh_row; // SHADOW_WHOLE_MAP for all
	bool unprotect_first;                // clears every protected flag before the work
	int32_t thread_count;                // SHADOW_ALL_CORES or a count
	const shadow_progress *progress;     // may be null
};

struct shadow_result
{
	int32_t changed;           // submeshes lit or filled
	int32_t protected_skipped; // submeshes left alone for their protection
	int32_t unprotected;       // protected flags cleared
};

// A placed model's geometry in world space, for the model shaders.
struct shadow_caster
{
	float minimum[3], maximum[3];
	std::vector<float> triangles; // nine coordinates per triangle
};

// Applies a request to a landscape copy of the loaded map. Mode none needs
// no light. False with the reason in error (a submesh outside the map, a
// missing light); the copy may then be part done and must not be written.
bool shadow_apply(const mesh_lighting *lighting, const shadow_request *request, const std::vector<shadow_caster> &casters,
	mesh_landscape *landscape, shadow_result *result, std::string *error);

// The triangles (nine coordinates each, model space) of a geometry tag's
// data in disk order: the record, then its vertices and triangles at the
// offsets it gives. False (reported) when a range or a vertex index lies
// outside the data; triangles is then empty.
bool shadow_geometry_triangles(const uint8_t *data, int32_t size, std::vector<float> *triangles);

// The placed models of the running game with their geometry, in world space.
void shadow_gather_model_casters(std::vector<shadow_caster> *casters);
// A loaded model's geometry scaled, turned by facing and standing at
// position; false when the model or its geometry is missing.
bool shadow_caster_of_model(int16_t model_index, const world_point3d &position, angle facing, shadow_caster *caster);
// Whether the segment from p to p + d meets a caster's triangles.
bool shadow_segment_meets_casters(const std::vector<shadow_caster> &casters, const float p[3], const float d[3]);

// Applies a request to the loaded map: reads the landscape, applies the
// request with the map's light (and its models' geometry in model mode)
// and writes the landscape in one write. False with the reason in error and
// the collection as it was.
bool shadow_apply_to_map(const shadow_request *request, shadow_result *result, std::string *error);

// Whether submesh (column, row) of the loaded map is protected; false
// outside the map.
bool shadow_submesh_is_protected(int32_t column, int32_t row);
// Flips the protection of one submesh, in one write. False with the reason.
bool shadow_toggle_submesh_protection(int32_t column, int32_t row, std::string *error);

// The editor's commands. Each marks the map modified and its shading
// changed when it changed something, and otherwise says why in a box.
struct shadow_progress_services
{
	void (*begin)(const char *caption, int32_t total);
	void (*step)(int32_t done, int32_t total);
	void (*end)(void);
};
void shadow_progress_install(const shadow_progress_services *services);
void unprotect_all_submeshes(void);
void clear_shadows(int32_t column, int32_t row);     // SHADOW_WHOLE_MAP for all
void light_map(int16_t mode);
void light_submesh(int32_t column, int32_t row, int16_t mode);
void toggle_submesh_protection(int32_t column, int32_t row);
