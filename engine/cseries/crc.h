// crc.h: the CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320).
//
// The register starts at 0xFFFFFFFF and is fed any number of times. What the
// monolithic files store is the register as it stands, without the final
// inversion; the usual CRC-32 value is its complement (~crc).
#pragma once

#include <cstddef>
#include <cstdint>

void crc_begin(uint32_t *crc);
void crc_update(uint32_t *crc, const void *bytes, size_t length);
