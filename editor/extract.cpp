// extract.cpp: building a new map from a picture.

#include "extract.h"

#include "drevlund.h"
#include "drevlund_documents.h"
#include "tag_dialogs.h"
#include "shadow_map_utils.h"

#include "collection_writer.h"
#include "cseries/windows_dialogs.h"
#include "media.h"
#include "mesh.h"
#include "mesh_editing.h"
#include "mesh_file.h"
#include "shapes.h"
#include "tag_files/tag_files.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

// Turns a picture into a saved map. new_map_command gets a mesh tag and a media tag from the user
// and hands them to build_map_from_bitmap, which reads the picture, fills the tags, opens the map
// and brings the pixels in. The order matters: the landscape collection and the flat mesh are made
// before the map is opened, and the import works on the open map. Helpers return false with the
// reason in a string, which build_map_from_bitmap shows in a box.
enum
{
	NEW_MAP_PIXEL = 255, // fully lit, and the texture until the picture is imported
	MAXIMUM_NEW_MAP_SUBMESHES = 8192,
	MAXIMUM_NEW_MAP_FILE_SIZE = 1 << 30,
};

bool new_map_picture_fits(const bmp_picture *picture, std::string *error)
{
	// Whole submeshes are needed because the map's size is the quotient: at 256 pixels a side,
	// 1024x512 gives 4 by 2 submeshes, while 1000x512 is refused because 1000 leaves 232.
	const int32_t side = MAP_IMAGE_PIXELS_PER_SUBMESH;
	char text[256];
	if (picture->width % side || picture->height % side)
	{
		snprintf(text, sizeof(text), "This bitmap has dimensions %dx%d.\nBitmap dimensions must be an even multiple of %d.", picture->width,
			picture->height, side);
		*error = text;
		return false;
	}
	// The product is taken in 64 bits so that a huge picture can't wrap round and slip under the
	// limit.
	int64_t submeshes = static_cast<int64_t>(picture->width / side) * (picture->height / side);
	if (picture->width / side > MAXIMUM_SUBMESH_COUNT || picture->height / side > MAXIMUM_SUBMESH_COUNT || submeshes > MAXIMUM_NEW_MAP_SUBMESHES)
	{
		snprintf(text, sizeof(text), "This bitmap has dimensions %dx%d, which would make a map of %lld submeshes; a map has at most %d.", picture->width,
			picture->height, static_cast<long long>(submeshes), MAXIMUM_NEW_MAP_SUBMESHES);
		*error = text;
		return false;
	}
	return true;
}

bool new_map_create_tags(int32_t mesh_tag_index, tag media, const bmp_picture *picture, std::string *error)
{
	if (!new_map_picture_fits(picture, error)) return false;
	// The check above has to come first: it bounds the quotients that are narrowed to 16 bits
	// here.
	int16_t submesh_width = static_cast<int16_t>(picture->width / MAP_IMAGE_PIXELS_PER_SUBMESH);
	int16_t submesh_height = static_cast<int16_t>(picture->height / MAP_IMAGE_PIXELS_PER_SUBMESH);
	std::string name = tag_file_get_name(mesh_tag_index);
	int32_t submesh_count = submesh_width * submesh_height;

	std::vector<uint8_t> tag_data;
	try
	{
		// Two bytes of bitmap for each pixel of the map: 8 submeshes take 2 x 8 x 65536 = 1048576
		// bytes. The size_t factor stands first so that the whole product is worked out in size_t;
		// at 8192 submeshes it reaches 1073741824.
		std::vector<uint8_t> bitmaps(static_cast<size_t>(2) * submesh_count * MAP_IMAGE_PIXELS_PER_SUBMESH * MAP_IMAGE_PIXELS_PER_SUBMESH, NEW_MAP_PIXEL);
		static const uint16_t no_colors[256][3] = {};
		if (!collection_build_landscape(submesh_count, no_colors, bitmaps.data(), &tag_data))
		{
			*error = "couldn't build the collection header and bitmap references";
			return false;
		}
	}
	catch (const std::bad_alloc &)
	{
		*error = "There is not enough memory for the new map's landscape collection.";
		return false;
	}
	int32_t collection_index = tag_file_new(COLLECTION_GROUP_TAG, name.c_str(), COLLECTION_DEFINITION_VERSION);
	if (collection_index == NONE)
	{
		*error = "couldn't create tag";
		return false;
	}
	// Sharing the mesh's name is not taken as proof of the pairing: the subgroup tags are compared
	// before anything is written into the collection.
	if (tag_file_get_subgroup_tag(collection_index) != tag_file_get_subgroup_tag(mesh_tag_index))
	{
		*error = "the landscape collection '" + name + "' did not get the map's own subgroup tag";
		return false;
	}
	if (!tag_file_set_user_data(&collection_index, _collection_is_color_map_flag) ||
		!tag_file_write(&collection_index, 0, static_cast<int32_t>(tag_data.size()), tag_data.data()))
	{
		*error = "couldn't build the collection header and bitmap references";
		return false;
	}
	// The mesh is built last, so a failure with the collection leaves the mesh tag unfilled.
	if (!mesh_create(mesh_tag_index, media, submesh_width, submesh_height))
	{
		*error = "couldn't build new mesh " + name + ".";
		return false;
	}
	return true;
}

static void error_box(const std::string &text)
{
	message_box(_message_box_owner_screen_window, "Error", text.c_str(), _message_box_icon_error, _message_box_buttons_ok);
}

bool build_map_from_bitmap(int32_t mesh_tag_index, int32_t media_tag_index)
{
	if (mesh_tag_index == NONE || media_tag_index == NONE || tag_file_get_subgroup_tag(mesh_tag_index) == static_cast<tag>(NONE) ||
		tag_file_get_subgroup_tag(media_tag_index) == static_cast<tag>(NONE)) return false;
	file_dialog_request request = {"Select a bitmap for the new map", "", "Bitmap Files", "*.BMP", "BMP", true, false};
	char path[MAXIMUM_FILE_DIALOG_PATH_LENGTH];
	if (!file_dialog_open(&request, path, sizeof(path))) return false;
	// bmp_read is given the bare file name: /art/hills.bmp becomes hills.bmp, and a path without a
	// slash is used whole.
	const char *name = strrchr(path, '/');
	name = name ? name + 1 : path;

	std::vector<uint8_t> data;
	bmp_picture picture;
	std::string message;
	// The chain stops at the first step that fails, so message holds that step's reason. The size
	// is tested before a tag is filled.
	if (!bmp_read_file(path, MAXIMUM_NEW_MAP_FILE_SIZE, &data, &message) || !bmp_read(data.data(), data.size(), name, &picture, &message) ||
		!new_map_picture_fits(&picture, &message) || !new_map_create_tags(mesh_tag_index, tag_file_get_subgroup_tag(media_tag_index), &picture, &message))
	{
		error_box(message);
		return false;
	}
	if (!drevlund_open_map_tag(mesh_tag_index)) return false;
	if (!map_image_import(_map_image_color, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, &picture, map_height_range{-1536, 1536}, &message))
	{
		error_box(message);
		return false;
	}
	return true;
}

void new_map_command(void)
{
	if (drevlund_get_globals()->open_document_count > 0)
	{
		error_box("Close the open map before making a new one.");
		return;
	}
	int32_t mesh_tag_index = tag_dialog_name("Name the mesh:", MESH_GROUP_TAG, "new mesh", MESH_DEFINITION_VERSION);
	if (mesh_tag_index == NONE) return;
	int32_t media_tag_index = tag_dialog_choose("Select the media type:", MEDIA_DEFINITION_GROUP_TAG, nullptr);
	if (media_tag_index == NONE || !build_map_from_bitmap(mesh_tag_index, media_tag_index)) return;
	// A new map is written at once, with its LOD grid.
	if (!mesh_rebuild_lod())
	{
		error_box("The new map's LOD grid could not be built; it was not saved.");
		// The map stays open, marked modified because it has not been written.
		drevlund_set_modified(true);
		return;
	}
	drevlund_set_modified(true);
	drevlund_save_map();
}
