// models.h: model and geometry definitions ('mode', 'geom'), the "model"
// data array and the precalculated model normal table.
#pragma once

#include "../definitions.h"

#include <cstdint>

enum
{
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
