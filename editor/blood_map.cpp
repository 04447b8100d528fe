// blood_map.cpp: the use histogram, the blood slots and the remapping table.

#include "blood_map.h"

#include "cseries/cseries.h"

#include <cstdlib>
#include <cstring>

// Finds blood-stained colours for a palette and builds the table that sends palette indices to
// them. Bitmap pixels are counted into one shared histogram; the build then fills uncounted
// palette entries with tints of the most used colours and maps the palette onto those entries. The
// histogram is static state, so only one palette can be prepared at a time, and the number of
// filled entries stays readable after the histogram is freed.
struct blood_histogram_entry
{
	int32_t index;
	int64_t count;
};

struct blood_globals
{
	blood_histogram_entry *histogram; // PIXEL8_MAXIMUM_COLORS entries, or null
	int32_t number_of_blood_colors;
};

static blood_globals blood_globals;

void dispose_blood_histogram(void)
{
	free(blood_globals.histogram);
	blood_globals.histogram = nullptr;
}

void start_blood_histogram(void)
{
	dispose_blood_histogram();
	// calloc supplies the zero counts. If it fails, counting does nothing and the build treats
	// each entry as unused.
	blood_globals.histogram = static_cast<blood_histogram_entry *>(calloc(PIXEL8_MAXIMUM_COLORS, sizeof(blood_histogram_entry)));
	if (!blood_globals.histogram) return;
	for (int32_t index = 0; index < PIXEL8_MAXIMUM_COLORS; index++) blood_globals.histogram[index].index = index;
}

void count_blood_histogram(const bitmap_data *bitmap)
{
	if (!blood_globals.histogram || !VCHECK(bitmap) || !VCHECK(bitmap->pixel_depth == PIXEL8_BITS)) return;
	blood_histogram_entry *histogram = blood_globals.histogram;
	for (int16_t y = 0; y < bitmap->height; y++)
	{
		const uint8_t *row = bitmap->rows[y];
		int32_t pixel_count = bitmap->width;
		if (bitmap->flags & _1bit_transparency_encoded_flag)
		{
			bitmap_span_header header;
			// An encoded row starts with a header and its spans; only the pixels stored behind
			// them are counted.
			memcpy(&header, row, sizeof(header));
			row += BITMAP_SPAN_HEADER_SIZE + BITMAP_ENCODED_SPAN_SIZE * header.span_count;
			pixel_count = header.pixel_count;
		}
		for (int32_t x = 0; x < pixel_count; x++) histogram[row[x]].count++;
	}
}

int32_t blood_color_count(void)
{
	return blood_globals.number_of_blood_colors;
}

static rgb_color blood_tint(const rgb_color &color, const uint16_t blood[3])
{
	// The sums are made in int, so 65535 + 65535 halves to 65535 without wrapping; red 20000 with
	// blood 65535 gives 42767.
	return rgb_color{static_cast<uint16_t>((color.red + blood[0]) >> 1), static_cast<uint16_t>((color.green + blood[1]) >> 1),
		static_cast<uint16_t>((color.blue + blood[2]) >> 1), color.flags};
}

static int compare_descending_counts(const void *a, const void *b)
{
	int64_t first = static_cast<const blood_histogram_entry *>(a)->count, second = static_cast<const blood_histogram_entry *>(b)->count;
	// The difference of two 64-bit counts may not fit an int, so the order comes from comparisons.
	return first > second ? -1 : first < second ? 1 : 0;
}

uint8_t *build_blood_colors(color_table *table, const uint16_t blood_color[3])
{
	if (!VCHECK(table)) return nullptr;
	uint8_t *remapping = static_cast<uint8_t *>(malloc(PIXEL8_MAXIMUM_COLORS));
	if (!remapping)
	{
		dispose_blood_histogram();
		return nullptr;
	}
	// Without a histogram every entry counts as unused.
	blood_histogram_entry empty[PIXEL8_MAXIMUM_COLORS];
	blood_histogram_entry *histogram = blood_globals.histogram;
	if (!histogram)
	{
		for (int32_t index = 0; index < PIXEL8_MAXIMUM_COLORS; index++) empty[index] = {index, 0};
		histogram = empty;
	}

	uint16_t blood[3] = {blood_color[0], blood_color[1], blood_color[2]};
	if (!blood[0] && !blood[1] && !blood[2]) blood[0] = 65535;
	const int32_t count = table->count < 0 ? 0 : table->count > PIXEL8_MAXIMUM_COLORS ? PIXEL8_MAXIMUM_COLORS : table->count;

	int32_t slots[PIXEL8_MAXIMUM_COLORS];
	int32_t number_of_blood_colors = 0;
	// Slots are found before the sort, while position still equals palette index, and before index
	// 0 loses its count, or a used index 0 would become a slot.
	for (int32_t index = 0; index < count; index++)
	{
		if (!histogram[index].count) slots[number_of_blood_colors++] = index;
	}
	VWARN(number_of_blood_colors, "no room for blood colors in this clut.");
	blood_globals.number_of_blood_colors = number_of_blood_colors;

	// Index 0 does not weigh in the choice.
	histogram[0].count = 0;
	heap_sort(histogram, PIXEL8_MAXIMUM_COLORS, sizeof(blood_histogram_entry), compare_descending_counts);
	int64_t total = 0;
	for (int32_t index = 0; index < PIXEL8_MAXIMUM_COLORS; index++) total += histogram[index].count;
	// Each slot advances one step through the sorted counts. Counts 40, 30, 20, 10 with four slots
	// give a step of 20, and the slots tint sorted entries 0, 1, 1 and 2. With no counts the step
	// is 0 and the slots share one tint.
	const int64_t step = total / (number_of_blood_colors + 1);

	// The tints are collected apart from the palette, so filling a slot can't alter a colour that
	// a later tint reads.
	color_table blood_colors = {};
	blood_colors.count = number_of_blood_colors;
	int32_t histogram_index = 0;
	int64_t sum = 0;
	for (int32_t k = 0; k < number_of_blood_colors; k++)
	{
		int32_t entry = histogram_index < PIXEL8_MAXIMUM_COLORS ? histogram_index : PIXEL8_MAXIMUM_COLORS - 1;
		blood_colors.colors[k] = blood_tint(table->colors[histogram[entry].index], blood);
		while (sum < step)
		{
			if (!VCHECK(histogram_index<PIXEL8_MAXIMUM_COLORS)) break;
			sum += histogram[histogram_index++].count;
		}
		sum -= step;
	}
	for (int32_t k = 0; k < number_of_blood_colors; k++) table->colors[slots[k]] = blood_colors.colors[k];

	// With no slot every colour maps to itself: the table must never name a
	// colour outside the slot list, and with no slots there is none to name.
	for (int32_t j = 0; j < PIXEL8_MAXIMUM_COLORS; j++) remapping[j] = static_cast<uint8_t>(j);
	if (number_of_blood_colors)
	{
		for (int32_t j = 0; j < count; j++)
		{
			rgb_color stained = blood_tint(table->colors[j], blood);
			// The search sees only the blood colours, so its result is a slot number that slots
			// turns back into a palette index.
			int16_t nearest = collection_nearest_color(&blood_colors, stained.red, stained.green, stained.blue);
			remapping[j] = static_cast<uint8_t>(slots[nearest]);
		}
	}
	dispose_blood_histogram();
	return remapping;
}
