// crc.cpp: table-driven CRC-32, eight bytes per step ("slicing by 8"),
// with the bulk of a long buffer in five interleaved lanes; on x86-64
// processors with a carry-less multiply the bulk is folded instead (below).
//
// tables[0] is the classic byte table: entry i is i shifted right eight
// times, XOR-ed with the polynomial whenever the bit shifted out was 1.
// tables[k] advances an entry by k further zero bytes, which lets one step
// consume eight bytes with eight independent look-ups. The tables are built
// by the compiler, so there is no first-use initialisation to race.
//
// One register makes every step wait for the one before. The lanes break
// that chain: lane k takes the words k, k + 5, k + 10, ... and carries what
// it owes the stream over the four words of the other lanes in between
// (lane_tables: eight bytes and 32 zero bytes more), so the five steps of a
// round run side by side. The CRC is linear, so what the lanes owe simply
// adds up (XOR); the last round is fed through the one register with each
// lane's debt, which leaves the register exactly where the byte-by-byte
// loop would.

#include "crc.h"

#include "cseries.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define CRC_CARRYLESS_FOLDING 1
#endif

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

const int CRC_LANES = 5;
const size_t CRC_LANE_BYTES = 8;
const size_t CRC_ROUND_BYTES = CRC_LANES * CRC_LANE_BYTES;

// A byte's step over its word and the other lanes' words after it: entry
// [k][i] advances i by 8 × (CRC_LANES − 1) + k zero bytes.
constexpr crc_tables build_lane_tables()
{
	crc_tables lanes = {};
	for (uint32_t index = 0; index < 256; index++)
	{
		uint32_t value = tables.entries[0][index];
		for (size_t shift = 1; shift < 8 * (CRC_LANES - 1); shift++) value = tables.entries[0][value & 0xFF] ^ (value >> 8);
		// value now advances by 8 × (CRC_LANES − 1) − 1 zero bytes.
		for (int slice = 0; slice < 8; slice++)
		{
			value = tables.entries[0][value & 0xFF] ^ (value >> 8);
			lanes.entries[slice][index] = value;
		}
	}
	return lanes;
}

constexpr crc_tables lane_tables = build_lane_tables();

inline uint32_t load_little_endian_32(const unsigned char *p)
{
	return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline uint64_t load_little_endian_64(const unsigned char *p)
{
	return static_cast<uint64_t>(load_little_endian_32(p)) | static_cast<uint64_t>(load_little_endian_32(p + 4)) << 32;
}

// Eight bytes through the register.
inline uint32_t step_8(uint32_t r, const unsigned char *p)
{
	uint32_t low = r ^ load_little_endian_32(p);
	uint32_t high = load_little_endian_32(p + 4);
	return tables.entries[7][low & 0xFF] ^ tables.entries[6][(low >> 8) & 0xFF] ^
		tables.entries[5][(low >> 16) & 0xFF] ^ tables.entries[4][low >> 24] ^
		tables.entries[3][high & 0xFF] ^ tables.entries[2][(high >> 8) & 0xFF] ^
		tables.entries[1][(high >> 16) & 0xFF] ^ tables.entries[0][high >> 24];
}

inline uint32_t lane_step(uint64_t word)
{
	return lane_tables.entries[7][word & 0xFF] ^ lane_tables.entries[6][(word >> 8) & 0xFF] ^
		lane_tables.entries[5][(word >> 16) & 0xFF] ^ lane_tables.entries[4][(word >> 24) & 0xFF] ^
		lane_tables.entries[3][(word >> 32) & 0xFF] ^ lane_tables.entries[2][(word >> 40) & 0xFF] ^
		lane_tables.entries[1][(word >> 48) & 0xFF] ^ lane_tables.entries[0][word >> 56];
}

#ifdef CRC_CARRYLESS_FOLDING
// Long buffers on processors with a carry-less multiply: the buffer is
// folded 64 bytes at a time into four 128-bit remainders (each multiplied
// by x^512 or x^128 modulo the polynomial, in the reflected domain of the
// register), then reduced to 32 bits by Barrett reduction. The constants
// are those powers of x modulo the polynomial, bit-reflected and shifted by
// one as the reflected product needs; see Gopal et al., "Fast CRC
// Computation for Generic Polynomials Using PCLMULQDQ Instruction" (Intel,
// 2009). length is at least 64 and a multiple of 16; takes and gives the
// register as it stands.
const size_t CRC_FOLDING_MINIMUM = 64;

// folded × x^128 (the constant) plus the next 16 bytes.
__attribute__((target("pclmul,sse4.1"))) inline __m128i fold_into(__m128i folded, __m128i next, __m128i constant)
{
	__m128i low = _mm_clmulepi64_si128(folded, constant, 0x00);
	return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(folded, constant, 0x11), low), next);
}

__attribute__((target("pclmul,sse4.1"))) uint32_t fold_carryless(uint32_t r, const unsigned char *p, size_t length)
{
	const __m128i fold_by_4 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
	const __m128i fold_by_1 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
	const __m128i fold_64 = _mm_set_epi64x(0, 0x0163cd6124);
	const __m128i barrett = _mm_set_epi64x(0x01f7011641, 0x01db710641);
	const __m128i low_32_of_each_half = _mm_setr_epi32(~0, 0, ~0, 0);

	__m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
	__m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
	__m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 32));
	__m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 48));
	x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(r)));
	p += 64;
	length -= 64;
	for (; length >= 64; p += 64, length -= 64)
	{
		__m128i low1 = _mm_clmulepi64_si128(x1, fold_by_4, 0x00), low2 = _mm_clmulepi64_si128(x2, fold_by_4, 0x00);
		__m128i low3 = _mm_clmulepi64_si128(x3, fold_by_4, 0x00), low4 = _mm_clmulepi64_si128(x4, fold_by_4, 0x00);
		x1 = _mm_clmulepi64_si128(x1, fold_by_4, 0x11);
		x2 = _mm_clmulepi64_si128(x2, fold_by_4, 0x11);
		x3 = _mm_clmulepi64_si128(x3, fold_by_4, 0x11);
		x4 = _mm_clmulepi64_si128(x4, fold_by_4, 0x11);
		x1 = _mm_xor_si128(_mm_xor_si128(x1, low1), _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
		x2 = _mm_xor_si128(_mm_xor_si128(x2, low2), _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16)));
		x3 = _mm_xor_si128(_mm_xor_si128(x3, low3), _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 32)));
		x4 = _mm_xor_si128(_mm_xor_si128(x4, low4), _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 48)));
	}
	// The four remainders into one, then the 16-byte pieces left.
	x1 = fold_into(x1, x2, fold_by_1);
	x1 = fold_into(x1, x3, fold_by_1);
	x1 = fold_into(x1, x4, fold_by_1);
	for (; length >= 16; p += 16, length -= 16) x1 = fold_into(x1, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), fold_by_1);

	// 128 bits to 64, 64 to 32 (with the low word's debt), then Barrett.
	__m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, fold_by_1, 0x10));
	x = _mm_xor_si128(_mm_srli_si128(x, 4), _mm_clmulepi64_si128(_mm_and_si128(x, low_32_of_each_half), fold_64, 0x00));
	__m128i quotient = _mm_clmulepi64_si128(_mm_and_si128(x, low_32_of_each_half), barrett, 0x10);
	x = _mm_xor_si128(x, _mm_clmulepi64_si128(_mm_and_si128(quotient, low_32_of_each_half), barrett, 0x00));
	return static_cast<uint32_t>(_mm_extract_epi32(x, 1));
}

bool has_carryless_multiply()
{
	static const bool present = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
	return present;
}
#endif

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
#ifdef CRC_CARRYLESS_FOLDING
	if (length >= CRC_FOLDING_MINIMUM && has_carryless_multiply())
	{
		size_t folded = length & ~static_cast<size_t>(15);
		r = fold_carryless(r, p, folded);
		p += folded;
		length -= folded;
	}
#endif
	if (length >= 2 * CRC_ROUND_BYTES)
	{
		// What each lane owes the word it takes next; the register's debt is
		// the first lane's.
		// Five named lanes, so they stay in registers.
		static_assert(CRC_LANES == 5);
		uint32_t lane0 = r, lane1 = 0, lane2 = 0, lane3 = 0, lane4 = 0;
		size_t rounds = length / CRC_ROUND_BYTES - 1;
		for (size_t round = 0; round < rounds; round++, p += CRC_ROUND_BYTES)
		{
			lane0 = lane_step(lane0 ^ load_little_endian_64(p));
			lane1 = lane_step(lane1 ^ load_little_endian_64(p + 8));
			lane2 = lane_step(lane2 ^ load_little_endian_64(p + 16));
			lane3 = lane_step(lane3 ^ load_little_endian_64(p + 24));
			lane4 = lane_step(lane4 ^ load_little_endian_64(p + 32));
		}
		const uint32_t lanes[CRC_LANES] = {lane0, lane1, lane2, lane3, lane4};
		r = 0;
		for (int lane = 0; lane < CRC_LANES; lane++, p += CRC_LANE_BYTES) r = step_8(r ^ lanes[lane], p);
		length -= (rounds + 1) * CRC_ROUND_BYTES;
	}
	for (; length >= 8; length -= 8, p += 8) r = step_8(r, p);
	for (; length; length--, p++) r = tables.entries[0][(r ^ *p) & 0xFF] ^ (r >> 8);
	*crc = r;
}
