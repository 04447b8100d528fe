// models.cpp: model and geometry definitions, the model array and the
// model normal table.
#include "models.h"

#include "trigonometry.h"
#include "world_definitions.h"
#include "../data_capacities.h"
#include "../tag_files/tag_files.h"

#include <cmath>

// Loads model and geometry definitions, decodes each geometry's vertices and triangles from its
// tag, and builds a table of unit normals. A model record holds the definition index of its
// geometry, and the decoded triangles are stored under that same index, so
// model_definition_geometry goes from model to geometry to triangles. The triangles last as long
// as the map, while the normal table is built at the first start and kept. Ranges and counts from
// a tag are checked before anything is read through them.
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
	// A count of zero passes whatever its offset says, since nothing will be read there. Otherwise
	// the range has to start after the record and may end exactly at data_size.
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

// Bytes are widened to unsigned before shifting, so a high first byte doesn't shift into a sign
// bit. FF FF FF FE gives -2.
static int32_t read_big_endian_32(const uint8_t *bytes)
{
	return static_cast<int32_t>((static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
		(static_cast<uint32_t>(bytes[2]) << 8) | bytes[3]);
}

static int16_t read_big_endian_16(const uint8_t *bytes)
{
	return static_cast<int16_t>((bytes[0] << 8) | bytes[1]);
}

// Empties out first and again at a bad triangle, so a false result never leaves half a geometry
// behind.
bool geometry_read(const geometry_definition *geometry, const uint8_t *data, int32_t data_size, model_geometry *out)
{
	*out = model_geometry();
	if (!geometry_ranges_valid(geometry, data_size)) return false;
	// Checked before the resizes, so a corrupt count can't ask for a huge allocation. The vertex
	// limit also keeps every valid vertex index within int16_t.
	if (geometry->vertex_count > MAXIMUM_GEOMETRY_VERTICES || geometry->triangle_count > MAXIMUM_GEOMETRY_TRIANGLES)
	{
		RECORD_ERROR(_error_data_corrupted, "geometry has #%d vertices and #%d triangles (at most #%d and #%d).", geometry->vertex_count,
			geometry->triangle_count, MAXIMUM_GEOMETRY_VERTICES, MAXIMUM_GEOMETRY_TRIANGLES);
		return false;
	}
	// The ranges lie inside the data (checked above).
	out->vertices.resize(static_cast<size_t>(geometry->vertex_count));
	for (int32_t index = 0; index < geometry->vertex_count; index++)
	{
		const uint8_t *bytes = data + geometry->vertices_offset + index * GEOMETRY_VERTEX_SIZE;
		out->vertices[static_cast<size_t>(index)] = {read_big_endian_32(bytes), read_big_endian_32(bytes + 4), read_big_endian_32(bytes + 8)};
	}
	out->triangles.resize(static_cast<size_t>(geometry->triangle_count));
	for (int32_t index = 0; index < geometry->triangle_count; index++)
	{
		const uint8_t *bytes = data + geometry->triangles_offset + index * GEOMETRY_TRIANGLE_SIZE;
		for (int corner = 0; corner < 3; corner++)
		{
			int16_t vertex = read_big_endian_16(bytes + 2 * corner);
			// Indices are read as signed, so FF FF arrives as -1 and needs the lower test as well.
			// With 10 vertices, 0 to 9 are valid.
			if (vertex < 0 || vertex >= geometry->vertex_count)
			{
				RECORD_ERROR(_error_data_corrupted, "geometry triangle #%d names vertex #%d of #%d.", index, vertex, geometry->vertex_count);
				*out = model_geometry();
				return false;
			}
			out->triangles[static_cast<size_t>(index)][static_cast<size_t>(corner)] = vertex;
		}
	}
	return true;
}

// Declared ahead because model_module's initializer names this function, while its body uses
// model_module.
static bool geometry_postprocess(definition_globals *, int16_t definition_index, int32_t tag_index, void *data);

static bool model_postprocess(definition_globals *, int16_t, int32_t, void *data)
{
	model_definition *model = static_cast<model_definition *>(data);
	// Both references are resolved before the results are combined, so a missing geometry doesn't
	// keep the collection from being tried.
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
	std::vector<model_geometry> triangle_sets; // by geometry definition index, while a map is loaded
};

static model_globals model_module = {
	{"model", MODEL_DEFINITION_GROUP_TAG, 4, MAXIMUM_MODEL_DEFINITIONS, sizeof(model_definition), model_dependencies, model_postprocess, nullptr,
		0, model_definition_codes, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	{"geometry", GEOMETRY_DEFINITION_GROUP_TAG, 1, MAXIMUM_GEOMETRY_DEFINITIONS, sizeof(geometry_definition), nullptr, geometry_postprocess,
		nullptr, 0, geometry_definition_codes, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	{"model", MAXIMUM_MODELS, MODEL_SLOT_SIZE, 0},
	{},
	false,
	{},
};

// The geometry's triangles are read once with its record.
static bool geometry_postprocess(definition_globals *, int16_t definition_index, int32_t tag_index, void *data)
{
	tag_info info;
	if (!tag_file_get_info(tag_index, &info)) return false;
	// Run before the buffer is allocated and the whole tag is read, so a record with bad ranges
	// costs no file access. geometry_read repeats the test for its other callers.
	if (!geometry_ranges_valid(data, info.size)) return false;
	if (definition_index < 0 || definition_index >= MAXIMUM_GEOMETRY_DEFINITIONS) return false;
	std::vector<uint8_t> bytes(static_cast<size_t>(info.size));
	// The whole tag is read again from its start because the record's offsets count from there,
	// and geometry_read expects the vertices and triangles in disk order.
	if (info.size > 0 && !single_file_read(tag_index, 0, info.size, bytes.data()))
	{
		RECORD_ERROR(_error_file_system_read, "couldn't read the triangles of geometry '%s'.", tag_file_get_name(tag_index));
		return false;
	}
	// Grown to full size at once, so loading further geometries never moves the sets that
	// model_definition_geometry has handed out pointers to. After models_dispose_map empties the
	// vector, the next geometry loaded grows it again.
	if (model_module.triangle_sets.size() < MAXIMUM_GEOMETRY_DEFINITIONS) model_module.triangle_sets.resize(MAXIMUM_GEOMETRY_DEFINITIONS);
	return geometry_read(static_cast<const geometry_definition *>(data), bytes.data(), info.size,
		&model_module.triangle_sets[static_cast<size_t>(definition_index)]);
}

// The pointer is good only until models_dispose_map, which clears the sets; callers must not keep
// it across maps.
const model_geometry *model_definition_geometry(int16_t model_definition_index)
{
	const model_definition *model = static_cast<const model_definition *>(definitions_loaded(&model_module.models, model_definition_index));
	if (!model || model->geometry_index < 0 || static_cast<size_t>(model->geometry_index) >= model_module.triangle_sets.size()) return nullptr;
	const model_geometry *geometry = &model_module.triangle_sets[static_cast<size_t>(model->geometry_index)];
	// A set without triangles counts as no geometry, which also covers a slot whose read failed.
	return geometry->triangles.empty() ? nullptr : geometry;
}

// Directions spread over the sphere in rings of equal elevation (a golden
// spiral), so that every face normal lies close to one of them.
static void build_normal_table(void)
{
	const double golden_angle = M_PI * (3.0 - std::sqrt(5.0));
	const double one = static_cast<double>(MODEL_NORMAL_ONE);
	const double count = static_cast<double>(NUMBER_OF_MODEL_NORMALS);
	for (int index = 0; index < NUMBER_OF_MODEL_NORMALS; index++)
	{
		// Heights are taken at the middle of 256 equal bands, so z never reaches 1 or -1 and the
		// radius stays above zero. Index 0 gives 255/256, stored as 16320; index 255 gives -16320.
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
	// The table depends on no map or tag, so a second start reuses it.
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
	// The sets are indexed by geometry definition, so they must go along with the definitions;
	// otherwise the next map could find old triangles under a reused index.
	model_module.triangle_sets.clear();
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
	// Also null until models_start has built the table.
	if (!model_module.normals_ready || normal_index < 0 || normal_index >= NUMBER_OF_MODEL_NORMALS) return nullptr;
	return model_module.normals[normal_index];
}

definition_globals *model_definitions_record(void)
{
	return &model_module.models;
}
