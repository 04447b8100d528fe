// Fuzz harness for the bulk load of data arrays, which takes map action
// records (identifiers included) straight from a map file.
//
// Input: records of 8 bytes, loaded into an array of 64 slots; the bytes
// after the first 64 records drive new (even byte) and delete (odd byte,
// index byte >> 1) operations. After the load every identifier in use must
// be non-zero and unique and the next identifier free; after every
// operation the header invariants must hold.

#include "data.h"
#include "cseries/cseries.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const int16_t CAPACITY = 64;
const int16_t SLOT_SIZE = 8;

uint16_t identifier_at(const data_array *array, int16_t index)
{
	uint16_t identifier;
	memcpy(&identifier, static_cast<const unsigned char *>(array->data) + index * SLOT_SIZE, sizeof(identifier));
	return identifier;
}

void check_header(const data_array *array)
{
	if (array->count < 0 || array->count > array->maximum_count) abort();
	if (array->total_count < 0 || array->total_count > array->count) abort();
	if (array->first_free_index < 0 || array->first_free_index > array->maximum_count) abort();
	int16_t used = 0;
	for (int16_t index = 0; index < array->maximum_count; index++)
	{
		bool in_use = identifier_at(array, index) != 0;
		if (in_use && index >= array->count) abort();
		if (!in_use && index < array->first_free_index) abort();
		used += in_use;
	}
	if (used != array->total_count) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static data_array array = {.name = "map action", .maximum_count = CAPACITY, .size = SLOT_SIZE};
	static bool created = data_create(&array);
	if (!created) abort();
	data_reactivate(&array);

	size_t record_count = size / SLOT_SIZE;
	if (record_count > CAPACITY) record_count = CAPACITY;
	int16_t added = data_add_elements(&array, data, static_cast<int16_t>(record_count));
	if (added != static_cast<int16_t>(record_count)) abort();
	check_header(&array);

	static bool seen[0x10000];
	memset(seen, 0, sizeof(seen));
	for (int16_t index = 0; index < array.count; index++)
	{
		uint16_t identifier = identifier_at(&array, index);
		if (!identifier || seen[identifier]) abort();
		seen[identifier] = true;
	}
	if (!array.next_identifier || seen[array.next_identifier]) abort();

	for (size_t position = record_count * SLOT_SIZE; position < size; position++)
	{
		uint8_t operation = data[position];
		if (operation & 1)
		{
			int16_t index = static_cast<int16_t>((operation >> 1) % CAPACITY);
			if (datum_try_and_get(&array, index)) datum_delete(&array, index);
		}
		else
		{
			datum_new(&array);
		}
		check_header(&array);
	}
	return 0;
}
