// models.h: model and geometry definitions ('mode', 'geom'), the "model"
// data array and the precalculated model normal table.
#pragma once

#include "../definitions.h"
#include "../world_types.h"

#include <array>
#include <cstdint>
#include <vector>

enum
{
	MAXIMUM_GEOMETRY_VERTICES = 32767, // triangles name them by 16-bit index
	MAXIMUM_GEOMETRY_TRIANGLES = 65536,
	NUMBER_OF_MODEL_NORMALS = 256, // directions a model face's normal is rounded to
	MODEL_NORMAL_ONE = 0x4000,     // a normal component of 1.0
};

void models_start(void);
void models_new_map(void);
void models_dispose_map(void);
void models_dispose(void);

// The unit vector of a normal index (components scaled by MODEL_NORMAL_ONE);
// null outside the table.
const int16_t *model_normal(int16_t normal_index);

definition_globals *model_definitions_record(void);
// Whether a geometry record's vertex and triangle ranges lie inside a tag of
// data_size bytes (the record first); false (reported) when they do not.
bool geometry_ranges_valid(const void *geometry, int32_t data_size);

struct geometry_definition;

// A geometry's triangles as the renderer draws them: vertices in model
// space (world units, z up, the model's position at the origin).
struct model_geometry
{
	std::vector<world_point3d> vertices;
	std::vector<std::array<int16_t, 3>> triangles;
};

// Reads the vertices and triangles a geometry record (already converted)
// names from its tag's data (disk order, data_size bytes, the record
// first). False (reported) when its ranges lie outside the data, its counts
// pass the limits or a triangle names a vertex it does not have.
bool geometry_read(const geometry_definition *geometry, const uint8_t *data, int32_t data_size, model_geometry *out);
// The geometry of a loaded model definition; null when it has none.
const model_geometry *model_definition_geometry(int16_t model_definition_index);
