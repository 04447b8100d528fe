// Fuzz harness for the bitmap reader: any bytes as a picture file, RLE8
// streams included. What reads must give rows inside the picture; what is
// refused must say why. A picture that reads is written again by our writer
// and must read back with the same pixels and palette.

#include "bmp_file_utils.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size > (1u << 20)) return 0;
	// The reader must work on exactly the bytes it was given.
	std::vector<uint8_t> copy(data, data + size);
	bmp_picture picture;
	std::string error;
	if (!bmp_read(copy.data(), copy.size(), "fuzz.bmp", &picture, &error))
	{
		if (error.empty()) abort();
		return 0;
	}
	if (picture.width <= 0 || picture.height <= 0 || picture.palette_count < 1 || picture.palette_count > 256) abort();
	uint32_t sum = 0;
	for (int32_t v = 0; v < picture.height; v++)
	{
		const uint8_t *row = bmp_row(&picture, v);
		for (int32_t u = 0; u < picture.width; u++) sum += row[u];
	}
	if (picture.width % 4 == 0 && static_cast<int64_t>(picture.width) * picture.height <= (1 << 22))
	{
		std::vector<uint8_t> file;
		if (!bmp_begin(&file, picture.width, picture.height, picture.palette)) abort();
		for (int32_t v = 0; v < picture.height; v++) memcpy(bmp_begin_row(&file, picture.width, picture.height, v), bmp_row(&picture, v), picture.width);
		bmp_picture again;
		if (!bmp_read(file.data(), file.size(), "again.bmp", &again, &error)) abort();
		if (memcmp(again.palette, picture.palette, sizeof(again.palette)) != 0) abort();
		for (int32_t v = 0; v < picture.height; v++)
		{
			if (memcmp(bmp_row(&again, v), bmp_row(&picture, v), picture.width) != 0) abort();
		}
	}
	return sum == 0xFFFFFFFF ? 1 : 0;
}
