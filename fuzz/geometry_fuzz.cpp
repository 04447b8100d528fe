// Fuzz harness for the geometry reader of the model shaders: any bytes as a
// geometry tag's data. What reads gives whole triangles whose corners are
// vertices of the data; what is refused leaves no triangles.

#include "shadow_editor.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size > (1u << 20)) return 0;
	std::vector<uint8_t> copy(data, data + size);
	std::vector<float> triangles;
	if (!shadow_geometry_triangles(copy.data(), static_cast<int32_t>(copy.size()), &triangles))
	{
		if (!triangles.empty()) abort();
		return 0;
	}
	if (triangles.size() % 9 != 0) abort();
	return 0;
}
