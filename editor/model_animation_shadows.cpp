// model_animation_shadows.cpp: computing and removing the ground shadows
// of model animations.

#include "model_animation_shadows.h"

#include "drevlund_object_selection.h"
#include "mesh_lighting.h"
#include "shadow_editor.h"

#include "console/console.h"
#include "cseries/windows_dialogs.h"
#include "definitions.h"
#include "error_manager.h"
#include "mesh.h"
#include "tag_files/tag_files.h"
#include "world/model_animations.h"
#include "world/objects.h"
#include "world/world_definitions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

// Computes ground shadow maps for a placed model animation and stores them in its tag, directly
// behind the definition record. Every frame's model box is projected along the light to find one
// rectangle for all frames; a ray from each texel toward the light then decides whether it is
// shadowed, and the result is smoothed and cropped. The tag is written first and the loaded
// definition is updated after that succeeds, so the two stay in step. Removing uses the same write
// without maps. The commands at the end add the selection check and the messages.
enum
{
	HEADER_SIZE = MODEL_ANIMATION_SHADOW_MAPS_OFFSET,
};
// Projected corners farther than this from the animation cannot be placed
// by the maps' 16-bit offsets anyway.
static const double MAXIMUM_PROJECTION = 1 << 24;
static const double RAY_HEIGHT = MODEL_ANIMATION_SHADOW_RAY_HEIGHT;
// The maps are appended right behind the record, so its size must equal the offset at which they
// are stored.
static_assert(sizeof(model_animation_definition) == HEADER_SIZE);

static bool fail(std::string *error, const std::string &text)
{
	if (error) *error = text;
	return false;
}

static bool fits_int16(int64_t value)
{
	return value >= INT16_MIN && value <= INT16_MAX;
}

// Rows are padded to a multiple of 4 bytes: 5 becomes 8, and 4 stays 4. The width must leave room
// for the added 3 in 16 bits, which the build checks.
static int16_t rounded_to_row(int32_t width)
{
	return static_cast<int16_t>((width + 3) & ~3);
}

// Each texel of every frame becomes (Σ source × factor) >> 16 over the
// kernel, sources outside the frame repeating its edge.
static void smooth_frames(const mesh_lighting *lighting, model_animation_shadow_maps *maps, std::vector<uint8_t> *scratch)
{
	int32_t radius = lighting->blur_radius, side = 2 * radius + 1;
	int32_t width = maps->width, height = maps->height, row_bytes = maps->bytes_per_row;
	// Frames lie one behind the other with padded rows, so the step between them uses the row
	// bytes and not the width.
	size_t frame_bytes = static_cast<size_t>(height) * row_bytes;
	for (int32_t frame = 0; frame < maps->frame_count; frame++)
	{
		uint8_t *texels = &maps->texels[frame * frame_bytes];
		for (int32_t r = 0; r < height; r++)
		{
			for (int32_t c = 0; c < width; c++)
			{
				// The factors sum to 65536, so an evenly lit area of 255 gives 255 x 65536 and
				// comes back as 255 after the shift.
				int64_t sum = 0;
				for (int32_t dy = -radius; dy <= radius; dy++)
				{
					// Clamping repeats the nearest row outside the frame; without it the sum would
					// read another frame or past the buffer.
					const uint8_t *line = texels + static_cast<size_t>(std::clamp(r + dy, 0, height - 1)) * row_bytes;
					const int32_t *factors = &lighting->factors[static_cast<size_t>(dy + radius) * side];
					for (int32_t dx = -radius; dx <= radius; dx++) sum += static_cast<int64_t>(line[std::clamp(c + dx, 0, width - 1)]) * factors[dx + radius];
				}
				(*scratch)[static_cast<size_t>(r) * row_bytes + c] = static_cast<uint8_t>(std::clamp<int64_t>(sum >> 16, 0, 255));
			}
		}
		// The smoothed frame is built in scratch and copied back at the end, because later texels
		// still need their neighbours' unsmoothed values. The padding bytes are not copied and
		// keep what they had.
		for (int32_t r = 0; r < height; r++)
		{
			memcpy(texels + static_cast<size_t>(r) * row_bytes, &(*scratch)[static_cast<size_t>(r) * row_bytes], static_cast<size_t>(width));
		}
	}
}

// The smallest rectangle of texels below the crop level over all frames;
// false when there is none.
static bool crop_rectangle(const model_animation_shadow_maps &maps, int32_t *left, int32_t *top, int32_t *right, int32_t *bottom)
{
	*left = maps.width;
	*top = maps.height;
	*right = *bottom = -1;
	// One rectangle serves all frames, since the maps have a single size and offset: shadows in
	// columns 2 to 5 and 4 to 9 give 2 to 9.
	for (int32_t frame = 0; frame < maps.frame_count; frame++)
	{
		for (int32_t r = 0; r < maps.height; r++)
		{
			const uint8_t *line = &maps.texels[(static_cast<size_t>(frame) * maps.height + r) * maps.bytes_per_row];
			for (int32_t c = 0; c < maps.width; c++)
			{
				if (line[c] >= MODEL_ANIMATION_SHADOW_CROP_LEVEL) continue;
				*left = std::min(*left, c);
				*right = std::max(*right, c);
				*top = std::min(*top, r);
				*bottom = std::max(*bottom, r);
			}
		}
	}
	// The right edge starts at -1 and moves when a dark texel is found, so a value of 0 or more
	// means there was one.
	return *right >= 0;
}

// The result without any shadow: no size and no texels, but the frame count is kept.
static void no_maps(model_animation_shadow_maps *maps, int16_t frame_count)
{
	*maps = model_animation_shadow_maps();
	maps->frame_count = frame_count;
}

// Fills maps for all frames or leaves it empty. True with empty maps means that no shadow is left
// to store, false means that error holds the reason. Nothing outside maps and error is changed
// here.
bool model_animation_shadows_build(const mesh_lighting *lighting, const world_point3d &position, int16_t frame_count,
	const model_animation_poser &pose, model_animation_shadow_maps *maps, std::string *error)
{
	no_maps(maps, std::max<int16_t>(frame_count, 0));
	if (!lighting) return fail(error, "The map has no light to compute the shadows with.");
	double lx = lighting->light_direction[0], ly = lighting->light_direction[1], lz = lighting->light_direction[2];
	if (!(lz < 0)) return fail(error, "The map's light does not fall toward the ground, so it casts no shadows; nothing was changed.");
	// The sideways travel of the light per unit of height. For a light of (1, 0, -2), g is -0.5,
	// so a point 100 above the ground casts its shadow at x - 100 x -0.5 = x + 50.
	double g = lx / lz, h = ly / lz;
	if (frame_count <= 0) return true;

	// The ground the model's box covers along the light, over every frame.
	std::vector<shadow_caster> frames(static_cast<size_t>(frame_count));
	int64_t xmin = INT64_MAX, xmax = INT64_MIN, ymin = INT64_MAX, ymax = INT64_MIN;
	for (int16_t frame = 0; frame < frame_count; frame++)
	{
		shadow_caster &caster = frames[static_cast<size_t>(frame)];
		// One frame without geometry refuses the whole build, since the maps must cover each
		// frame.
		if (!pose(frame, &caster) || caster.triangles.empty())
		{
			char text[128];
			snprintf(text, sizeof(text), "The model of frame %d has no geometry to cast a shadow with; nothing was changed.", frame);
			return fail(error, text);
		}
		// The three bits of corner choose between minimum and maximum on x, y and z, which gives
		// all eight corners of the box.
		for (int corner = 0; corner < 8; corner++)
		{
			double x = corner & 1 ? caster.maximum[0] : caster.minimum[0];
			double y = corner & 2 ? caster.maximum[1] : caster.minimum[1];
			// Height above the ground point, so a corner at ground level is not shifted.
			double z = (corner & 4 ? caster.maximum[2] : caster.minimum[2]) - position.z;
			double px = std::trunc(x - z * g), py = std::trunc(y - z * h);
			// Tested before the conversion to integers below, which is undefined for values out of
			// range. The negated form refuses NaN as well.
			if (!(std::fabs(px - position.x) < MAXIMUM_PROJECTION && std::fabs(py - position.y) < MAXIMUM_PROJECTION))
			{
				return fail(error, "The model's shadow reaches too far for its shadow maps (the light is too low); nothing was changed.");
			}
			xmin = std::min(xmin, static_cast<int64_t>(px));
			xmax = std::max(xmax, static_cast<int64_t>(px));
			ymin = std::min(ymin, static_cast<int64_t>(py));
			ymax = std::max(ymax, static_cast<int64_t>(py));
		}
	}
	// One texel is 64 world units here and a partial one is dropped: an extent of 1000 gives 15
	// texels.
	int64_t width = (xmax - xmin) >> 6, height = (ymax - ymin) >> 6;
	int64_t bytes = static_cast<int64_t>(frame_count) * height * ((width + 3) & ~3);
	// Checked in 64 bits before anything is narrowed. The width is tested with 3 added, so that
	// padding the row still fits: 32764 is the widest that passes.
	if (!fits_int16(width + 3) || !fits_int16(height) || !fits_int16(xmin - position.x) || !fits_int16(xmax - position.x) ||
		!fits_int16(ymin - position.y) || !fits_int16(ymax - position.y) || bytes > INT32_MAX)
	{
		char text[200];
		snprintf(text, sizeof(text), "The model's shadow reaches too far for its shadow maps (%lld x %lld texels); nothing was changed.",
			static_cast<long long>(width), static_cast<long long>(height));
		return fail(error, text);
	}
	maps->width = static_cast<int16_t>(width);
	maps->height = static_cast<int16_t>(height);
	maps->bytes_per_row = rounded_to_row(maps->width);
	maps->x = static_cast<int16_t>(xmin - position.x);
	maps->y = static_cast<int16_t>(ymin - position.y);
	std::vector<uint8_t> scratch;
	try
	{
		// Starts with every texel unshadowed, so the rays below need to write the hits alone.
		maps->texels.assign(static_cast<size_t>(bytes), MODEL_ANIMATION_UNSHADOWED);
		scratch.resize(static_cast<size_t>(maps->height) * maps->bytes_per_row);
	}
	catch (const std::bad_alloc &)
	{
		no_maps(maps, frame_count);
		return fail(error, "There is not enough memory for the shadow maps; nothing was changed.");
	}

	// A texel is shadowed when the segment from it toward the light meets the model.
	int64_t shadow = (static_cast<int64_t>(lighting->model_shadow_light) + lighting->ambient_light) * 255 >> 16;
	uint8_t shadow_value = static_cast<uint8_t>(std::clamp<int64_t>(shadow, 0, 255));
	// The light's direction divided by its own negative z points upward, so this vector leads from
	// the ground back toward the light and climbs the ray height on its way.
	const float d[3] = {static_cast<float>(std::trunc(g * RAY_HEIGHT)),
		static_cast<float>(std::trunc(h * RAY_HEIGHT)), static_cast<float>(MODEL_ANIMATION_SHADOW_RAY_HEIGHT)};
	std::vector<shadow_caster> one(1);
	for (int16_t frame = 0; frame < frame_count; frame++)
	{
		// Each frame is tested alone, so a texel is not darkened by another frame's pose. The
		// geometry is moved out, as it is not needed again.
		one[0] = std::move(frames[static_cast<size_t>(frame)]);
		for (int32_t r = 0; r < maps->height; r++)
		{
			uint8_t *line = &maps->texels[(static_cast<size_t>(frame) * maps->height + r) * maps->bytes_per_row];
			for (int32_t c = 0; c < maps->width; c++)
			{
				// Texel (0, 0) lies at the smallest projected x and y. The ray starts at the
				// ground height given in position, the same plane the box was projected onto.
				const float p[3] = {static_cast<float>(position.x + maps->x + MODEL_ANIMATION_SHADOW_TEXEL_SIZE * c),
					static_cast<float>(position.y + maps->y + MODEL_ANIMATION_SHADOW_TEXEL_SIZE * r), static_cast<float>(position.z)};
				if (shadow_segment_meets_casters(one, p, d)) line[c] = shadow_value;
			}
		}
	}
	// Smoothing comes before cropping because it darkens texels beside the shadow; cropping first
	// would cut that soft edge off.
	smooth_frames(lighting, maps, &scratch);

	int32_t left, top, right, bottom;
	// A shadow too faint to pass the crop level is stored as no maps at all.
	if (!crop_rectangle(*maps, &left, &top, &right, &bottom))
	{
		no_maps(maps, frame_count);
		return true;
	}
	model_animation_shadow_maps cropped;
	cropped.width = static_cast<int16_t>(right - left + 1);
	cropped.height = static_cast<int16_t>(bottom - top + 1);
	cropped.bytes_per_row = rounded_to_row(cropped.width);
	// The offset moves with the cut columns, so that the remaining texels stay where they were on
	// the ground.
	cropped.x = static_cast<int16_t>(maps->x + MODEL_ANIMATION_SHADOW_TEXEL_SIZE * left);
	cropped.y = static_cast<int16_t>(maps->y + MODEL_ANIMATION_SHADOW_TEXEL_SIZE * top);
	cropped.frame_count = frame_count;
	cropped.texels.assign(static_cast<size_t>(frame_count) * cropped.height * cropped.bytes_per_row, MODEL_ANIMATION_UNSHADOWED);
	for (int32_t frame = 0; frame < frame_count; frame++)
	{
		for (int32_t r = 0; r < cropped.height; r++)
		{
			// Copies the visible part of each row. Source and target have different row lengths
			// and heights, so each index uses its own map's sizes.
			memcpy(&cropped.texels[(static_cast<size_t>(frame) * cropped.height + r) * cropped.bytes_per_row],
				&maps->texels[(static_cast<size_t>(frame) * maps->height + top + r) * maps->bytes_per_row + left], static_cast<size_t>(cropped.width));
		}
	}
	*maps = std::move(cropped);
	return true;
}

// Keeps the record's size, offset and position fields consistent with the maps. Null or empty maps
// zero the sizes and the offset, and x and y keep their former values.
void model_animation_shadow_fields_set(model_animation_definition *definition, const model_animation_shadow_maps *maps)
{
	bool any = maps && maps->width > 0 && maps->height > 0 && !maps->texels.empty();
	definition->shadow_map_width = any ? maps->width : 0;
	definition->shadow_map_height = any ? maps->height : 0;
	definition->shadow_map_bytes_per_row = any ? maps->bytes_per_row : 0;
	if (any)
	{
		definition->shadow_map_x = maps->x;
		definition->shadow_map_y = maps->y;
	}
	definition->shadow_maps_offset = any ? HEADER_SIZE : 0;
	definition->shadow_maps_size = any ? static_cast<int32_t>(maps->texels.size()) : 0;
}

// Builds the whole tag in memory: the record in stored byte order, followed by the texels. It
// works on a copy, so the caller's record stays in memory order.
bool model_animation_shadow_tag_data(const model_animation_definition *record, const model_animation_shadow_maps *maps, std::vector<uint8_t> *data)
{
	model_animation_definition header = *record;
	model_animation_shadow_fields_set(&header, maps);
	// The stored record holds no index and no pointer value, whatever the given record had in
	// these fields.
	header.model_index = NONE;
	header.shadow_maps = 0;
	byte_swap_data("model animation", &header, sizeof(header), 1, model_animation_definition_codes);
	const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&header);
	try
	{
		data->assign(bytes, bytes + sizeof(header));
		// The header is already swapped here, but zero is zero in either byte order, so the test
		// still holds.
		if (header.shadow_maps_size != 0) data->insert(data->end(), maps->texels.begin(), maps->texels.end());
	}
	catch (const std::bad_alloc &)
	{
		data->clear();
		return false;
	}
	return true;
}

// The placed model animation ---------------------------------------------------------------

// The placed animation's loaded definition and its tag's own record.
struct placed_animation
{
	const world_object *object;
	// The definition in use by the running editor; write_animation changes it after the tag was
	// written.
	model_animation_definition *loaded;
	model_animation_definition stored; // memory order
	int32_t tag_index;
	std::string name;
};

// Collects what the write needs and refuses with a reason at the first missing piece. The stored
// record is read from the tag and not copied from the loaded one, so values that were changed in
// memory alone do not get into the tag.
static bool find_placed_animation(int16_t object_index, placed_animation *placed, std::string *error)
{
	placed->object = world_object_get(object_index);
	if (!placed->object || placed->object->kind != _object_kind_model_animation) return fail(error, "No model animation is selected.");
	definition_globals *definitions = model_animation_definitions_record();
	placed->loaded = static_cast<model_animation_definition *>(definitions_get_pointer(definitions, placed->object->definition_index));
	placed->tag_index = definitions_get_tag(definitions, placed->object->definition_index);
	if (!placed->loaded || placed->tag_index == NONE) return fail(error, "The selected model animation has no definition in the tag store.");
	placed->name = tag_file_get_name(placed->tag_index);
	if (!tag_file_read(placed->tag_index, 0, HEADER_SIZE, &placed->stored))
	{
		return fail(error, "The model animation '" + placed->name + "' can't be read; nothing was changed.");
	}
	// The tag holds the record in its stored byte order; model_animation_shadow_tag_data swaps it
	// back before writing.
	byte_swap_data("model animation", &placed->stored, sizeof(placed->stored), 1, model_animation_definition_codes);
	return true;
}

// Null maps remove the shadows: the tag is then written as the record alone.
static bool write_animation(placed_animation *placed, const model_animation_shadow_maps *maps, std::string *error)
{
	std::vector<uint8_t> data;
	if (!model_animation_shadow_tag_data(&placed->stored, maps, &data))
	{
		return fail(error, "There is not enough memory to write the model animation '" + placed->name + "'; nothing was changed.");
	}
	// One write of the record and its maps: a failure leaves the tag as it
	// was, and the tag never keeps old maps past the new ones.
	int32_t tag_index = placed->tag_index;
	if (!tag_file_write_whole(&tag_index, static_cast<int32_t>(data.size()), data.data()))
	{
		RECORD_ERROR(_error_file_system_write, "Error while writing model animation");
		return fail(error, "Error while writing model animation '" + placed->name + "'; it is as it was.");
	}
	// Must follow the successful write; done earlier, a failed write would leave the loaded
	// definition describing maps the tag does not have.
	model_animation_shadow_fields_set(placed->loaded, maps);
	return true;
}

// Computes fully before it writes, so a failed build leaves the tag alone. Empty maps from a
// successful build are written too, which removes the old ones. When the write itself fails, maps
// still holds the computed result.
bool model_animation_shadows_compute_for(int16_t object_index, model_animation_shadow_maps *maps, std::string *error)
{
	no_maps(maps, 0);
	placed_animation placed;
	if (!find_placed_animation(object_index, &placed, error)) return false;
	std::string why_not;
	const mesh_lighting *lighting = mesh_lighting_get(&why_not);
	if (!lighting) return fail(error, why_not);
	// A copy, so that replacing its height below does not move the object.
	world_point3d position = placed.object->position;
	// The ground under the animation; a cell a model covers has none, and the
	// animation's own height stands in.
	world_height ground = mesh_height_at(position.x, position.y, _mesh_height_ground);
	if (ground != MESH_MODEL_COVERED_HEIGHT) position.z = ground;
	// Poses the animation's model at a frame and turns it into triangles; false from either step
	// makes the build refuse that frame.
	auto pose = [object_index](int16_t frame, shadow_caster *caster) {
		model_animation_pose at;
		return model_animation_pose_at(object_index, frame, &at) && shadow_caster_of_model(at.model_index, at.position, at.facing, caster);
	};
	if (!model_animation_shadows_build(lighting, position, placed.loaded->frame_count, pose, maps, error))
	{
		no_maps(maps, 0);
		return false;
	}
	return write_animation(&placed, maps, error);
}

bool model_animation_shadows_remove_for(int16_t object_index, std::string *error)
{
	placed_animation placed;
	if (!find_placed_animation(object_index, &placed, error)) return false;
	return write_animation(&placed, nullptr, error);
}

// The editor's commands ---------------------------------------------------------------------

static void error_box(const std::string &text)
{
	message_box(_message_box_owner_screen_window, "Error", text.c_str(), _message_box_icon_error, _message_box_buttons_ok);
}

// Tells the user itself when nothing suitable is selected, so the commands return on NONE without
// a second message.
static int16_t selected_animation(void)
{
	if (!model_animation_selected())
	{
		error_box("Select a model animation first: pick its model with the Preview tool.");
		return NONE;
	}
	return model_selected_object();
}

void compute_model_animation_shadows(void)
{
	int16_t object_index = selected_animation();
	if (object_index == NONE) return;
	model_animation_shadow_maps maps;
	std::string error;
	// Empty maps after success mean that the tag was written without any, hence the separate
	// message below.
	if (!model_animation_shadows_compute_for(object_index, &maps, &error))
	{
		error_box(error);
		return;
	}
	const world_object *object = world_object_get(object_index);
	const char *name = object ? definitions_get_name(model_animation_definitions_record(), object->definition_index) : "?";
	if (maps.texels.empty())
	{
		console_print_line("Model animation '%s' casts no shadow on the ground: it has no shadow maps now.", name);
		return;
	}
	console_print_line("Model animation '%s': shadow maps of %d frames, %d x %d texels.", name, maps.frame_count, maps.width, maps.height);
}

// Looks at the loaded definition first, so that an animation without maps does not get its tag
// rewritten.
void remove_model_animation_shadows(void)
{
	int16_t object_index = selected_animation();
	if (object_index == NONE) return;
	const world_object *placed = world_object_get(object_index);
	const model_animation_definition *loaded = static_cast<const model_animation_definition *>(
		definitions_get_pointer(model_animation_definitions_record(), placed->definition_index));
	// All three fields must be zero to skip the work; a record with just one of them set still
	// goes through the removal, which clears them together.
	if (loaded && loaded->shadow_maps_size == 0 && loaded->shadow_map_width == 0 && loaded->shadow_maps_offset == 0)
	{
		console_print_line("Model animation '%s' has no shadow maps to remove.",
			definitions_get_name(model_animation_definitions_record(), placed->definition_index));
		return;
	}
	std::string error;
	if (!model_animation_shadows_remove_for(object_index, &error))
	{
		error_box(error);
		return;
	}
	const world_object *object = world_object_get(object_index);
	const char *name = object ? definitions_get_name(model_animation_definitions_record(), object->definition_index) : "?";
	console_print_line("Model animation '%s': shadow maps removed.", name);
}
