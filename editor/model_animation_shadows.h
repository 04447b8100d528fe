// model_animation_shadows.h: the ground shadows a model animation carries,
// one 8-bit map per frame (255 unshadowed, one texel per 64 × 64 world
// units), computed from the map's light by casting a segment from every
// ground texel toward the light against the animation's model in each
// frame, smoothed with the light's kernel, cropped to the shadowed texels
// and written into the animation's tag after its 1024-byte record.
#pragma once

#include "world_types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct mesh_lighting;
struct model_animation_definition;
struct shadow_caster;

enum
{
	MODEL_ANIMATION_SHADOW_TEXEL_SIZE = 64,
	MODEL_ANIMATION_SHADOW_RAY_HEIGHT = 5120, // how high above the ground the segments reach
	MODEL_ANIMATION_SHADOW_MAPS_OFFSET = 1024,
	MODEL_ANIMATION_UNSHADOWED = 255,
	MODEL_ANIMATION_SHADOW_CROP_LEVEL = 254, // texels at or above it lie outside the crop
};

// A model animation's maps; width 0 for none (as after removing them).
struct model_animation_shadow_maps
{
	int16_t width, height, bytes_per_row;
	int16_t x, y; // world offset of the first texel from the animation's position
	int16_t frame_count;
	std::vector<uint8_t> texels; // frame after frame, height rows of bytes_per_row
};

// The model posed at a frame: its triangles in world space with their box.
typedef std::function<bool(int16_t frame, shadow_caster *caster)> model_animation_poser;

// The maps of an animation standing at position (its x, y and ground
// height) with frame_count frames. No frames, or no texel below the crop
// level, gives no maps. False with the reason in error when the light does
// not fall toward the ground, a frame cannot be posed, or the shadow reaches
// too far for the maps' 16-bit sizes.
bool model_animation_shadows_build(const mesh_lighting *lighting, const world_point3d &position, int16_t frame_count,
	const model_animation_poser &pose, model_animation_shadow_maps *maps, std::string *error);

// Sets a definition's shadow fields for the maps (null or none: as removed).
void model_animation_shadow_fields_set(model_animation_definition *definition, const model_animation_shadow_maps *maps);

// The tag data of an animation record (memory order) with the maps: the
// record in disk order, its memory-only fields cleared, then the maps.
bool model_animation_shadow_tag_data(const model_animation_definition *record, const model_animation_shadow_maps *maps,
	std::vector<uint8_t> *data);

// On the placed model animation (an object index) of the running game:
// computes its maps (or removes them) and rewrites its definition's tag in
// one write, updating the loaded definition. False with the reason in error
// and the tag as it was.
bool model_animation_shadows_compute_for(int16_t object_index, model_animation_shadow_maps *maps, std::string *error);
bool model_animation_shadows_remove_for(int16_t object_index, std::string *error);

// The editor's commands on the selected model animation.
void compute_model_animation_shadows(void);
void remove_model_animation_shadows(void);
