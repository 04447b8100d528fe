// collection_writer.h: builds the tag data of collections ('.256') in disk
// order, the 320-byte header included. The caller makes the tag (group
// '.256'; user_data 0x100 for landscape collections).
#pragma once

#include <cstdint>
#include <vector>

// A landscape collection: colour table, blend table (nearest-colour mix of
// every pair), remapping table (identity when remapping_table is null), then
// two 256 × 256 8-bit bitmaps per submesh, the texture (flags 0x00A1) and
// the shadow (0x0021). bitmaps holds 2 × submesh_count × 65536 bytes: the
// texture of submesh k then its shadow, 256 rows of 256. False (reported)
// for a count out of range. protected_bitmaps, when given, marks the
// bitmaps that get the protected flag (the lighting leaves them alone).
bool collection_build_landscape(int32_t submesh_count, const uint16_t colors[256][3], const uint8_t *bitmaps, std::vector<uint8_t> *tag_data,
	const uint8_t *remapping_table = nullptr, const bool *protected_bitmaps = nullptr);

// The same collection with its bitmaps taken from source, written straight
// into their places: source fills the 256 × 256 pixels of bitmap index
// (texture of submesh k at 2k, shadow at 2k + 1) and says whether it is
// protected. blend_table, when given, is copied (colours that have not
// changed); otherwise it is built from the colours.
typedef bool (*landscape_bitmap_source)(void *context, int32_t index, uint8_t *pixels);
bool collection_build_landscape_from(int32_t submesh_count, const uint16_t colors[256][3], const uint8_t *blend_table,
	const uint8_t *remapping_table, landscape_bitmap_source source, void *context, std::vector<uint8_t> *tag_data);

// The blend table of a colour table: entry i + 256 × j mixes colours i and j.
void collection_build_blend_table(const uint16_t colors[256][3], uint8_t *blend_table);

// A sprite bitmap: width × height 8-bit pixels, row after row, index 0
// transparent.
struct collection_sprite_bitmap
{
	const char *name;
	int16_t width;
	int16_t height;
	const uint8_t *pixels;
	bool span_encoded;
};

struct collection_sprite_instance
{
	int16_t bitmap_index;
	int16_t key_x; // origin in pixels from the bitmap's top left
	int16_t key_y;
	bool mirrored;
};

// frames_per_view frames of number_of_views views; instance_indexes holds
// frames_per_view × number_of_views entries, frame after frame.
struct collection_sprite_sequence
{
	const char *name;
	int16_t number_of_views;
	int16_t frames_per_view;
	int16_t ticks_per_frame;
	const int16_t *instance_indexes;
};

struct collection_sprite_source
{
	int32_t color_count; // at most 256
	const uint16_t (*colors)[3];
	int32_t bitmap_count;
	const collection_sprite_bitmap *bitmaps;
	int32_t instance_count;
	const collection_sprite_instance *instances;
	int32_t sequence_count;
	const collection_sprite_sequence *sequences;
};

// A sprite (or plain texture) collection: colour table, bitmap references,
// bitmap instances, sequences and the bitmaps. False (reported) for input
// that names a bitmap or instance out of range or does not fit the format.
bool collection_build_sprites(const collection_sprite_source *source, std::vector<uint8_t> *tag_data);
