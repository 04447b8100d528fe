// shadow_map_utils.h: the map's layers as 8-bit pictures (map images), for
// painting in ordinary image editors. Six kinds; each can be exported and
// imported for the whole map or (all but Reflection) for one submesh.
//
// Placement, the same for every kind: pixel (u, v) of a whole-map image of
// width W stands for world x = (W − 1 − u) × 64, y = v × 64 (the map mirrored
// left to right); a submesh image applies the same rule within the submesh.
// A whole-map image is 256 pixels per submesh each way; a submesh image is
// 256 × 256.
#pragma once

#include "bmp_file_utils.h"

#include <cstdint>
#include <string>
#include <vector>

enum map_image_kind
{
	_map_image_color,        // indexes into the landscape's colour table
	_map_image_shadow,       // light level of the shading bitmaps
	_map_image_displacement, // ground height over the height range
	_map_image_terrain,      // terrain type × 16
	_map_image_water_level,  // media height over the height range
	_map_image_reflection,   // black (palette entry all zero): under media
	NUMBER_OF_MAP_IMAGE_KINDS
};

enum
{
	MAP_IMAGE_PIXELS_PER_SUBMESH = 256,
	MAP_IMAGE_TERRAIN_STEP = 16,
	MAP_IMAGE_WHOLE_MAP = -1, // the submesh column and row of a whole-map image
};

// The heights that map to pixels 0 and 255 (world units), lower < upper.
struct map_height_range
{
	int32_t lower;
	int32_t upper;
};

// "Color", "Shadow", "Displacement", "Terrain", "Water Level", "Reflection";
// null out of range.
const char *map_image_kind_name(int16_t kind);
// The kind named by its command-line word (color, shadow, displacement,
// terrain, water, reflection); NONE for any other.
int16_t map_image_kind_from_word(const char *word);

// Whether a range can scale heights; false with the reason in error.
bool map_height_range_is_valid(map_height_range range, std::string *error);

// Builds the image file of a kind in memory: the whole map (column and row
// MAP_IMAGE_WHOLE_MAP) or one submesh. False with the reason in error.
bool map_image_export(int16_t kind, int32_t submesh_column, int32_t submesh_row, map_height_range range, std::vector<uint8_t> *file,
	std::string *error);

enum map_image_fit
{
	_map_image_fits,
	_map_image_needs_resize, // a whole-map image of another size: message asks
	_map_image_refused,      // message says why
};

// Checks a picture's size against the map for an import.
map_image_fit map_image_check_size(int16_t kind, int32_t submesh_column, int32_t submesh_row, const bmp_picture *picture, std::string *message);

// Takes a picture whose size fits into the map. Color and Shadow replace
// the landscape collection in one write, built straight from the loaded
// one, so a failure leaves it as it was (imported bitmaps are protected;
// Color also takes the picture's palette as the colour table and rebuilds
// the blend and remapping tables); the other kinds change the mesh. False
// with the reason in error and the map as it was.
bool map_image_import(int16_t kind, int32_t submesh_column, int32_t submesh_row, const bmp_picture *picture, map_height_range range,
	std::string *error);

// A Color or Shadow import in its steps (the import does them all, then
// writes the collection in one write). The Color import's palette: the
// picture's palette as the colour table, the blood colours in the entries
// no texel of the new textures uses, and the remapping table for them.
struct map_image_palette
{
	uint16_t colors[256][3];
	uint8_t remapping_table[256];
};
bool map_image_take_palette(int16_t kind, int32_t submesh_column, int32_t submesh_row, const bmp_picture *picture, map_image_palette *palette,
	std::string *error);
// The landscape collection's new tag data with the picture's bitmaps in
// place (and protected) and, given a palette, its tables (the blend table
// built afresh); without one the loaded tables stay.
bool map_image_build_landscape(int16_t kind, int32_t submesh_column, int32_t submesh_row, const bmp_picture *picture,
	const map_image_palette *palette, std::vector<uint8_t> *tag_data, std::string *error);

// The editor's commands: the file dialog, the checks with their boxes and
// the resize question, then the export or import. import_map_image returns
// whether the picture was taken.
void export_map_image(int16_t kind, int32_t submesh_column, int32_t submesh_row);
bool import_map_image(int16_t kind, int32_t submesh_column, int32_t submesh_row);
// The dialog title ("Select %s Map:" to import, "Save %s Map As:" to export)
// and the suggested file name ("<map> <kind> Map").
std::string map_image_title(int16_t kind, bool for_import);
std::string map_image_suggested_name(int16_t kind);

// The height range dialog: shows lower and upper (mesh units) and returns
// false on Cancel. The window layer installs it; without it the command is
// refused with a message.
struct height_range_dialog_services
{
	bool (*edit)(double *lower, double *upper);
};
void height_range_dialog_install(const height_range_dialog_services *services);
// The bounds a dialog's OK takes: each number × 512 truncated toward zero;
// false with the reason in error when they give no usable range.
bool map_height_range_from_mesh_units(double lower, double upper, map_height_range *range, std::string *error);
// The command: asks with the dialog until the bounds are usable or the user
// cancels, and keeps them in the editor's preferences.
void edit_map_height_range(void);
