// extract.h: a new map from a picture of its ground. The picture's size
// fixes the map's (256 pixels per submesh each way); its pixels and palette
// become the ground texture.
#pragma once

#include "bmp_file_utils.h"

#include "cseries/cseries.h"

#include <cstdint>
#include <string>

// Whether a picture can make a map; false with the user's message in error.
bool new_map_picture_fits(const bmp_picture *picture, std::string *error);

// Writes the landscape collection (the mesh tag's name, every bitmap 255)
// and a flat mesh of the picture's size with the media into the mesh tag,
// which has just been created. False with the reason in error.
bool new_map_create_tags(int32_t mesh_tag_index, tag media, const bmp_picture *picture, std::string *error);

// The editor's builder behind the New command: asks for the picture, makes
// the tags, opens the map and imports the picture as its Color layer. True
// with the new map open.
bool build_map_from_bitmap(int32_t mesh_tag_index, int32_t media_tag_index);

// The New command: names the map, picks its media, builds it from a
// picture, rebuilds its LOD grid and saves it. Every refusal is told.
void new_map_command(void);
