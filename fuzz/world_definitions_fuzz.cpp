// Fuzz harness for the checks the engine applies to definitions read from
// tags: byte 0 picks the layout, the rest is the tag's data (the record,
// zero-padded when short, then whatever follows it). The record is
// converted from disk order as the definitions cache does and its ranges
// are checked against the data's size (a geometry's triangles are read);
// damaged records must be refused with
// a report, and converting twice must give back the bytes read.

#include "error_manager.h"
#include "sound/sound.h"
#include "world/models.h"
#include "world/world_definitions.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct layout
{
	int32_t size;
	const byte_swap_code *codes;
};

const layout layouts[] = {
	{sizeof(geometry_definition), geometry_definition_codes},
	{sizeof(sound_definition), sound_definition_codes},
	{sizeof(model_animation_definition), model_animation_definition_codes},
	{sizeof(sound_list_definition), sound_list_definition_codes},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1 || size > (1u << 20)) return 0;
	const layout &chosen = layouts[data[0] % (sizeof(layouts) / sizeof(layouts[0]))];
	int32_t data_size = static_cast<int32_t>(size - 1);
	std::vector<uint8_t> record(static_cast<size_t>(chosen.size), 0);
	memcpy(record.data(), data + 1, std::min<size_t>(record.size(), size - 1));
	std::vector<uint8_t> read = record;

	byte_swap_data("fuzz", record.data(), chosen.size, 1, chosen.codes);
	if (chosen.codes == geometry_definition_codes)
	{
		// The triangles are read from the whole tag as the model module reads them.
		model_geometry triangles;
		const geometry_definition *geometry = reinterpret_cast<const geometry_definition *>(record.data());
		if (geometry_read(geometry, data + 1, data_size, &triangles))
		{
			for (const auto &triangle : triangles.triangles)
			{
				for (int16_t corner : triangle)
				{
					if (corner < 0 || corner >= static_cast<int32_t>(triangles.vertices.size())) abort();
				}
			}
		}
	}
	if (chosen.codes == sound_definition_codes) sound_samples_valid(reinterpret_cast<const sound_definition *>(record.data()), data_size);
	byte_swap_data("fuzz", record.data(), chosen.size, 1, chosen.codes);
	if (record != read) abort();
	error_consume();
	return 0;
}
