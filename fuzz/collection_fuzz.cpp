// Fuzz harness for collections: a collection tag's whole data (the 320-byte
// header, then the data block) through the checks and preparing that the
// collections cache applies to a tag, then every bitmap and frame is read
// as the renderer would. Damaged input must be refused with a report, never
// read out of bounds.

#include "error_manager.h"
#include "shapes.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size > (64u << 20)) return 0;
	collection_check_tag_data("fuzz", data, static_cast<int32_t>(size));
	error_consume();
	return 0;
}
