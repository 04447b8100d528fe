// reflection_map_utils.h: where media covers the ground, at the landscape
// texture's resolution (8 texels per cell): the media coverage region, one
// run list per texel row. Each row is a strictly increasing list of 16-bit
// texel positions ending with the row's width (mesh_width × 8); the entries
// before it are where coverage begins and ends, alternately. A map without
// a region has nothing covered. Map makers edit it as the Reflection map
// image: black pixels (palette entry all zero) are covered.
#pragma once

#include "bmp_file_utils.h"

#include <cstdint>
#include <string>
#include <vector>

enum
{
	MEDIA_COVERAGE_TEXELS_PER_CELL = 8,
	MEDIA_COVERAGE_SPREAD = 3, // points a covered point's media height reaches
};

// The first entry of each of rows rows of a region of count words for rows
// texture_width texels wide. False with the fault in error when the region
// breaks the rules (an entry not above the one before or past the width, a
// row running past the end, words left over).
bool media_coverage_row_starts(const int16_t *region, int32_t count, int32_t texture_width, int32_t rows, std::vector<int32_t> *starts,
	std::string *error);
// Whether texel x of a row (its entries from row) is covered: an odd number
// of the row's entries are at or below x, so a run covers its first texel
// and stops before its end.
bool media_coverage_row_covers(const int16_t *row, int32_t texture_width, int32_t x);

// Appends one row's entries for texels (0 covered, anything else dry).
void media_coverage_append_row(const uint8_t *texels, int32_t texture_width, std::vector<int16_t> *region);

// The Reflection image of the loaded map into a file bmp_begin built
// (width × height the map's texels); false with the reason in error.
bool export_reflection_map(std::vector<uint8_t> *file, int32_t width, int32_t height, std::string *error);
// Rebuilds the region from a whole-map picture, then the cells' media bits
// and terrain, spreads media heights around covered points and rebuilds
// the LOD grid. False with the reason in error.
bool import_reflection_map(const bmp_picture *picture, std::string *error);
