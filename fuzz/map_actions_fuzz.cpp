// Fuzz harness for the map actions section of a mesh tag.
//
// Input: byte 0 and 1 are the action count (big-endian, so counts past the
// array's capacity and negative ones come up too); the rest is the section.
// Whatever loads is serialized again, must give back exactly the bytes it
// was read from once repaired (apart from renumbered identifiers), must load again, and
// is listed, so that every parameter is walked once more.

#include "data.h"
#include "error_manager.h"
#include "map_actions/map_actions.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool started = false;

void start(void)
{
	if (started) return;
	data_start();
	map_actions_start();
	map_actions_new_map();
	started = true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 2 || size - 2 > 200000) return 0;
	start();
	int32_t action_count = static_cast<int16_t>(data[0] << 8 | data[1]);
	// The section is exactly the input, on the heap, so any overread is caught.
	std::vector<uint8_t> section(data + 2, data + size);
	if (!map_actions_load(section.data(), static_cast<int32_t>(section.size()), action_count))
	{
		if (map_action_count() != 0 || map_action_parameter_bytes_used() != 0) abort();
		error_consume();
		return 0;
	}

	// The loader repairs what it can (clamped fields, blocks packed back to
	// back; blocks that share bytes each get their own copy, so the section
	// may even grow), and reading it back and writing again gives the same
	// bytes.
	std::vector<uint8_t> written;
	int32_t written_count = 0;
	if (!map_actions_serialize(&written, &written_count)) abort();
	if (written_count != action_count) abort();
	if (!map_actions_load(written.data(), static_cast<int32_t>(written.size()), written_count)) abort();
	std::vector<uint8_t> again;
	int32_t again_count = 0;
	if (!map_actions_serialize(&again, &again_count)) abort();
	if (again_count != written_count || again.size() != written.size()) abort();
	for (size_t offset = 0; offset < again.size(); offset++)
	{
		bool identifier = offset < static_cast<size_t>(written_count) * MAP_ACTION_SIZE && offset % MAP_ACTION_SIZE < 2;
		if (!identifier && again[offset] != written[offset]) abort();
	}

	FILE *sink = fopen("/dev/null", "w");
	if (sink)
	{
		map_actions_describe(sink);
		fclose(sink);
	}
	return 0;
}
