// Fuzz harness for the stored map: the header read, the upgrade and the
// data read with every section's checks.
//
// Input: one byte whose low bits give the stored version (4..12), then the
// mesh tag's data. The header is converted and upgraded as the definitions
// cache does, the data block checked against the input, and the cells and
// the 16-bit sections converted as the load converts them.

#include "mesh.h"
#include "mesh_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

volatile uint32_t sink;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1 || size > (64u << 20)) return 0;
	int32_t version = 4 + (data[0] % 9);
	const uint8_t *tag_data = data + 1;
	int32_t tag_size = static_cast<int32_t>(size - 1);

	mesh_header header;
	if (!mesh_header_decode(tag_data, tag_size, &header)) return 0;
	if (!mesh_header_upgrade(&header, version)) return 0;
	if (header.data_offset < 0 || header.data_size < 0 || static_cast<int64_t>(header.data_offset) + header.data_size > tag_size) return 0;
	if (!mesh_data_check(&header, header.data_size, "fuzz")) return 0;

	const uint8_t *block = tag_data + header.data_offset;
	mesh_data_sections sections;
	mesh_data_locate(&header, block, &sections);
	int32_t cell_count = header.mesh_size / MESH_CELL_SIZE;
	std::vector<mesh_cell> cells(static_cast<size_t>(cell_count));
	memcpy(cells.data(), sections.cells, static_cast<size_t>(header.mesh_size));
	byte_swap_structures(&mesh_cell_definition, cells.data(), cell_count);
	uint32_t sum = 0;
	for (const mesh_cell &cell : cells) sum += static_cast<uint16_t>(cell.height) + cell.flags;
	for (int32_t index = 0; index + 1 < header.media_coverage_region_size; index += 2) sum += sections.media_coverage_region[index];
	for (int32_t index = 0; index + 1 < header.mesh_lod_data_size; index += 2) sum += sections.mesh_lod_data[index];
	for (int32_t index = 0; index < header.marker_palette_size; index++) sum += sections.marker_palette[index];
	for (int32_t index = 0; index < header.markers_size; index++) sum += sections.markers[index];
	for (int32_t index = 0; index < header.map_actions_size; index++) sum += sections.map_actions[index];
	for (int32_t index = 0; index < header.connectors_size; index++) sum += sections.connectors[index];

	// The save assembles what was read back into a whole tag.
	std::vector<int16_t> coverage(static_cast<size_t>(header.media_coverage_region_size / 2));
	std::vector<uint8_t> rebuilt;
	mesh_data_source source = {cells.data(), cell_count, nullptr, 0, nullptr, 0, nullptr, 0, &coverage, nullptr, nullptr, 0};
	if (!mesh_data_assemble(&header, &source, &rebuilt, "fuzz")) abort();
	if (rebuilt.size() != static_cast<size_t>(MESH_HEADER_SIZE) + static_cast<size_t>(header.mesh_size) + coverage.size() * 2) abort();
	sink = sum;
	return 0;
}
