// shading_tables.cpp: building shading tables.
#include "shading_tables.h"

#include "../error_manager.h"
#include "../shapes.h"

#include <algorithm>

// Turns a colour table into one row of screen pixels per shading level by blending each colour
// with a dark or light tint. shading_table_build takes its pivot row from shading_mid_level, works
// out one blend amount per row, mixes the 16-bit channels, cuts them to 8 bits and packs them with
// shading_pack_pixel. No state is kept between calls.
int32_t shading_mid_level(int32_t midpoint)
{
	// The midpoint is stored as 16.16; 64-bit so a damaged value cannot overflow.
	int64_t level = (static_cast<int64_t>(midpoint) * (NUMBER_OF_SHADING_LEVELS - 1)) >> 16;
	return static_cast<int32_t>(std::clamp<int64_t>(level, 0, NUMBER_OF_SHADING_LEVELS - 1));
}

// Channels must already be 0..255, since nothing masks them and a larger value would spill into
// its neighbour. The 16-bit formats drop the low bits.
uint32_t shading_pack_pixel(int16_t pixel_format, uint32_t red, uint32_t green, uint32_t blue)
{
	switch (pixel_format)
	{
	case _pixel_format_555: return (red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3);
	case _pixel_format_565: return (red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3);
	case _pixel_format_8888: return 0xFF000000u | red << 16 | green << 8 | blue;
	default: return 0;
	}
}

// A 16-bit channel cut to 8 bits; a blend can reach 65536 exactly.
static uint32_t channel_to_8_bits(int64_t channel)
{
	if (channel >= 65536) return 255;
	if (channel < 0) return 0;
	return static_cast<uint32_t>(channel >> 8);
}

bool shading_table_build(const color_table *colors, const shading_parameters *parameters, int16_t pixel_format, void *table)
{
	if (pixel_format != _pixel_format_555 && pixel_format != _pixel_format_565 && pixel_format != _pixel_format_8888)
	{
		log_line(__FILE__, __LINE__, "bit depth #%d is invalid", pixel_format);
		return false;
	}
	if (!VCHECK(colors && parameters && table)) return false;

	const int32_t levels = NUMBER_OF_SHADING_LEVELS;
	// A midpoint of 0x8000 gives 32768 × 63 >> 16 = 31.
	const int32_t mid = shading_mid_level(parameters->midpoint);
	const int32_t color_count = std::clamp<int32_t>(colors->count, 0, SHADING_TABLE_COLORS);
	for (int32_t level = 0; level < levels; level++)
	{
		// The mid row keeps an amount of 0, so its channels pass through the blend unchanged.
		int64_t amount = 0;
		const uint16_t *tint = parameters->dark_color;
		if (level > mid)
		{
			// mid < 63 here, so the divisor is at least 1.
			amount = static_cast<int64_t>(level - mid) * parameters->light_amount / (levels - mid - 1);
			tint = parameters->light_color;
		}
		else if (mid > 0)
		{
			// With mid 31 and dark_amount 256, level 0 gets 256 (all tint) and level 30 gets 256 ×
			// 1 / 31 = 8.
			amount = static_cast<int64_t>(parameters->dark_amount) * (mid - level) / mid;
		}
		for (int32_t index = 0; index < SHADING_TABLE_COLORS; index++)
		{
			uint32_t rgb[3] = {0, 0, 0};
			if (index < color_count)
			{
				const rgb_color &color = colors->colors[index];
				const uint16_t channels[3] = {color.red, color.green, color.blue};
				for (int channel = 0; channel < 3; channel++)
				{
					// The weights add up to 256: amount 128 takes 65535 halfway to a tint of 0,
					// giving 32767, then 127 in 8 bits.
					rgb[channel] = channel_to_8_bits((amount * tint[channel] + (256 - amount) * channels[channel]) >> 8);
				}
			}
			uint32_t pixel = shading_pack_pixel(pixel_format, rgb[0], rgb[1], rgb[2]);
			// The format sets the element width, so a 32-bit table needs twice SHADING_TABLE_SIZE
			// bytes.
			if (pixel_format == _pixel_format_8888) static_cast<uint32_t *>(table)[level * SHADING_TABLE_COLORS + index] = pixel;
			else static_cast<uint16_t *>(table)[level * SHADING_TABLE_COLORS + index] = static_cast<uint16_t>(pixel);
		}
	}
	return true;
}
