// crc.cpp: table-driven CRC-32, eight bytes per step ("slicing by 8").
//
// tables[0] is the classic byte table: entry i is i shifted right eight
// times, XOR-ed with the polynomial whenever the bit shifted out was 1.
// tables[k] advances an entry by k further zero bytes, which lets one step
// consume eight bytes with eight independent look-ups. The tables are built
// by the compiler, so there is no first-use initialisation to race.

#include "crc.h"

#include "cseries.h"

namespace {

const uint32_t CRC32_POLYNOMIAL = 0xEDB88320;

struct crc_tables
{
	uint32_t entries[8][256];
};

constexpr crc_tables build_crc_tables()
{
	crc_tables tables = {};
	for (uint32_t index = 0; index < 256; index++)
	{
		uint32_t value = index;
		for (int bit = 0; bit < 8; bit++) value = (value & 1) ? (value >> 1) ^ CRC32_POLYNOMIAL : value >> 1;
		tables.entries[0][index] = value;
	}
	for (int slice = 1; slice < 8; slice++)
	{
		for (uint32_t index = 0; index < 256; index++)
		{
			uint32_t previous = tables.entries[slice - 1][index];
			tables.entries[slice][index] = tables.entries[0][previous & 0xFF] ^ (previous >> 8);
		}
	}
	return tables;
}

constexpr crc_tables tables = build_crc_tables();

inline uint32_t load_little_endian_32(const unsigned char *p)
{
	return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

void crc_begin(uint32_t *crc)
{
	if (!VCHECK(crc)) return;
	*crc = 0xFFFFFFFF;
}

void crc_update(uint32_t *crc, const void *bytes, size_t length)
{
	if (!VCHECK(crc)) return;
	if (!length) return;
	if (!VCHECK(bytes)) return;

	const unsigned char *p = static_cast<const unsigned char *>(bytes);
	uint32_t r = *crc;
	for (; length >= 8; length -= 8, p += 8)
	{
		uint32_t low = r ^ load_little_endian_32(p);
		uint32_t high = load_little_endian_32(p + 4);
		r = tables.entries[7][low & 0xFF] ^ tables.entries[6][(low >> 8) & 0xFF] ^
			tables.entries[5][(low >> 16) & 0xFF] ^ tables.entries[4][low >> 24] ^
			tables.entries[3][high & 0xFF] ^ tables.entries[2][(high >> 8) & 0xFF] ^
			tables.entries[1][(high >> 16) & 0xFF] ^ tables.entries[0][high >> 24];
	}
	for (; length; length--, p++) r = tables.entries[0][(r ^ *p) & 0xFF] ^ (r >> 8);
	*crc = r;
}
