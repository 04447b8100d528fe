// models.cpp: model and geometry definitions, the model array and the
// model normal table.
#include "models.h"

#include "trigonometry.h"
#include "world_definitions.h"
#include "../data_capacities.h"
#include "../tag_files/tag_files.h"

#include <cmath>

enum
{
	MODEL_SLOT_SIZE = 132,
};

bool geometry_ranges_valid(const void *data, int32_t data_size)
{
	const geometry_definition *geometry = static_cast<const geometry_definition *>(data);
	// 64-bit sums cannot overflow with 32-bit terms.
	int64_t vertices_end = static_cast<int64_t>(geometry->vertices_offset) + static_cast<int64_t>(geometry->vertex_count) * GEOMETRY_VERTEX_SIZE;
	int64_t triangles_end =
		static_cast<int64_t>(geometry->triangles_offset) + static_cast<int64_t>(geometry->triangle_count) * GEOMETRY_TRIANGLE_SIZE;
	bool vertices = geometry->vertex_count >= 0 && (geometry->vertex_count == 0 ||
		(geometry->vertices_offset >= static_cast<int32_t>(sizeof(geometry_definition)) && vertices_end <= data_size));
	bool triangles = geometry->triangle_count >= 0 && (geometry->triangle_count == 0 ||
		(geometry->triangles_offset >= static_cast<int32_t>(sizeof(geometry_definition)) && triangles_end <= data_size));
	if (!vertices || !triangles)
	{
		RECORD_ERROR(_error_data_corrupted, "geometry has #%d vertices at #%d and #%d triangles at #%d outside its #%d bytes.",
			geometry->vertex_count, geometry->vertices_offset, geometry->triangle_count, geometry->triangles_offset, data_size);
		return false;
	}
	return true;
}

static bool geometry_postprocess(definition_globals *, int16_t, int32_t tag_index, void *data)
{
	tag_info info;
	if (!tag_file_get_info(tag_index, &info)) return false;
	return geometry_ranges_valid(data, info.size);
}

static bool model_postprocess(definition_globals *, int16_t, int32_t, void *data)
{
	model_definition *model = static_cast<model_definition *>(data);
	bool geometry = definition_reference_resolve(GEOMETRY_DEFINITION_GROUP_TAG, model->geometry, &model->geometry_index);
	bool collection = definition_reference_resolve(COLLECTION_REFERENCE_GROUP_TAG, model->collection_reference, &model->collection_reference_index);
	return geometry && collection;
}

static void model_dependencies(definition_globals *, int32_t, void *data, definition_add_procedure add)
{
	const model_definition *model = static_cast<const model_definition *>(data);
	definition_reference_add(add, GEOMETRY_DEFINITION_GROUP_TAG, model->geometry);
	definition_reference_add(add, COLLECTION_REFERENCE_GROUP_TAG, model->collection_reference);
}

struct model_globals
{
	definition_globals models;
	definition_globals geometries;
	data_array array;
	int16_t normals[NUMBER_OF_MODEL_NORMALS][3];
	bool normals_ready;
};

static model_globals model_module = {
	{"model", MODEL_DEFINITION_GROUP_TAG, 4, MAXIMUM_MODEL_DEFINITIONS, sizeof(model_definition), model_dependencies, model_postprocess, nullptr,
		0, model_definition_codes, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	{"geometry", GEOMETRY_DEFINITION_GROUP_TAG, 1, MAXIMUM_GEOMETRY_DEFINITIONS, sizeof(geometry_definition), nullptr, geometry_postprocess,
		nullptr, 0, geometry_definition_codes, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	{"model", MAXIMUM_MODELS, MODEL_SLOT_SIZE, 0},
	{},
	false,
};

// Directions spread over the sphere in rings of equal elevation (a golden
// spiral), so that every face normal lies close to one of them.
static void build_normal_table(void)
{
	const double golden_angle = M_PI * (3.0 - std::sqrt(5.0));
	const double one = static_cast<double>(MODEL_NORMAL_ONE);
	const double count = static_cast<double>(NUMBER_OF_MODEL_NORMALS);
	for (int index = 0; index < NUMBER_OF_MODEL_NORMALS; index++)
	{
		double z = 1.0 - (2.0 * index + 1.0) / count;
		double radius = std::sqrt(1.0 - z * z);
		double theta = golden_angle * index;
		model_module.normals[index][0] = static_cast<int16_t>(std::lround(radius * std::cos(theta) * one));
		model_module.normals[index][1] = static_cast<int16_t>(std::lround(radius * std::sin(theta) * one));
		model_module.normals[index][2] = static_cast<int16_t>(std::lround(z * one));
	}
	model_module.normals_ready = true;
}

void models_start(void)
{
	definitions_start(&model_module.models);
	definitions_start(&model_module.geometries);
	world_array_start(&model_module.array);
	if (!model_module.normals_ready) build_normal_table();
}

void models_new_map(void)
{
	definitions_new_map(&model_module.models);
	definitions_new_map(&model_module.geometries);
	world_array_new_map(&model_module.array);
}

void models_dispose_map(void)
{
	definitions_dispose_map(&model_module.models);
	definitions_dispose_map(&model_module.geometries);
	world_array_dispose_map(&model_module.array);
}

void models_dispose(void)
{
	world_array_dispose(&model_module.array);
}

const int16_t *model_normal(int16_t normal_index)
{
	if (!model_module.normals_ready || normal_index < 0 || normal_index >= NUMBER_OF_MODEL_NORMALS) return nullptr;
	return model_module.normals[normal_index];
}

definition_globals *model_definitions_record(void)
{
	return &model_module.models;
}
