// Fuzz harness for the marker and connector readers, which take the
// marker palette, markers and connectors sections of a map.
//
// Input: byte 0 picks the stored version (bit 0 set: 4, an old map whose
// markers are converted; else 11) and bit 1 whether the counts are taken
// from the sizes (set) or from bytes 1..6 as three 16-bit counts (clear, so
// that counts and sizes disagree). Bytes 7..12 are three 16-bit section
// sizes; the rest is split into the palette, markers and connectors
// sections in that order (short sections are cut at the end of the input).
// Whatever loads is serialised again, loaded again and must give back the
// same bytes.

#include "connectors.h"
#include "markers.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

uint16_t word_at(const uint8_t *data, size_t offset)
{
	return static_cast<uint16_t>(data[offset] << 8 | data[offset + 1]);
}

void check_markers_round_trip(void)
{
	std::vector<uint8_t> palette, markers;
	int32_t palette_count, marker_count;
	if (!markers_serialize(&palette, &palette_count, &markers, &marker_count)) abort();
	if (!markers_load(palette.data(), static_cast<int32_t>(palette.size()), palette_count, markers.data(),
			static_cast<int32_t>(markers.size()), marker_count, 11))
	{
		abort();
	}
	std::vector<uint8_t> palette_again, markers_again;
	if (!markers_serialize(&palette_again, &palette_count, &markers_again, &marker_count)) abort();
	if (palette_again != palette || markers_again != markers) abort();
}

void check_connectors_round_trip(void)
{
	std::vector<uint8_t> section;
	int32_t count;
	if (!connectors_serialize(&section, &count)) abort();
	if (!connectors_load(section.data(), static_cast<int32_t>(section.size()), count)) abort();
	std::vector<uint8_t> again;
	if (!connectors_serialize(&again, &count) || again != section) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const size_t header_size = 13;
	if (size < header_size) return 0;
	int32_t version = data[0] & 1 ? 4 : 11;
	size_t sizes[3];
	size_t offset = header_size;
	// Each section is a heap copy of exactly its bytes, so any overread shows.
	std::vector<uint8_t> sections[3];
	for (int index = 0; index < 3; index++)
	{
		sizes[index] = word_at(data, 7 + 2 * static_cast<size_t>(index));
		if (sizes[index] > size - offset) sizes[index] = size - offset;
		sections[index].assign(data + offset, data + offset + sizes[index]);
		offset += sizes[index];
	}
	const int32_t record_sizes[3] = {MARKER_PALETTE_ENTRY_SIZE, MARKER_SIZE, CONNECTOR_SIZE};
	int32_t counts[3];
	for (int index = 0; index < 3; index++)
	{
		counts[index] = data[0] & 2 ? static_cast<int32_t>(sizes[index]) / record_sizes[index]
									: static_cast<int16_t>(word_at(data, 1 + 2 * static_cast<size_t>(index)));
	}

	markers_start();
	if (markers_load(sections[0].data(), static_cast<int32_t>(sizes[0]), counts[0], sections[1].data(), static_cast<int32_t>(sizes[1]),
			counts[1], version))
	{
		markers_new_map();
		check_markers_round_trip();
	}
	markers_dispose_map();

	if (connectors_load(sections[2].data(), static_cast<int32_t>(sizes[2]), counts[2])) check_connectors_round_trip();
	connectors_set_records(nullptr, 0);
	error_consume();
	return 0;
}
