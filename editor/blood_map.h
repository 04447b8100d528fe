// blood_map.h: blood colours of a landscape palette. Blood is drawn by
// recolouring texels through the landscape collection's remapping table, so
// the stained colours must exist in its palette: they go into the palette
// entries no texel uses, chosen to represent the map's colours in proportion
// to their use.
//
// Calling order: start_blood_histogram, count_blood_histogram for every
// submesh texture, then build_blood_colors with the new colour table (the
// blend table is built afterwards from the changed table).
#pragma once

#include "bitmaps.h"
#include "shapes.h"

#include <cstdint>

// A fresh histogram with every count 0 (replacing any earlier one).
void start_blood_histogram(void);
// Adds every texel of an 8-bit bitmap; nothing without a histogram.
void count_blood_histogram(const bitmap_data *bitmap);
// Puts the blood colours into the unused entries of table (the blood slots)
// and returns the 256-byte remapping table (free() it), or null when it
// cannot be allocated. blood_color is the mesh's; all 0 means pure red.
// Frees the histogram.
uint8_t *build_blood_colors(color_table *table, const uint16_t blood_color[3]);
// Frees the histogram, if any.
void dispose_blood_histogram(void);
// The number of blood slots of the last build.
int32_t blood_color_count(void);
