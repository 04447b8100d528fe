// Fuzz harness for the string list reader: any bytes as a 'stli' tag's data.
// What reads must be written again by our writer and read back the same;
// bad data must be refused with a reason, never read out of bounds.

#include "error_manager.h"
#include "string_lists.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size > (1u << 20)) return 0;
	std::vector<std::string> lines;
	std::string problem;
	if (!string_list_parse(reinterpret_cast<const char *>(data), static_cast<int32_t>(size), &lines, &problem))
	{
		if (problem.empty()) abort();
		return 0;
	}
	std::string text = string_list_format(lines);
	std::vector<std::string> again;
	// Our own form may be longer (CR LF), so only lists that fit are read back.
	if (text.size() <= MAXIMUM_STRING_LIST_DATA_SIZE)
	{
		if (!string_list_parse(text.data(), static_cast<int32_t>(text.size()), &again, &problem) || again != lines) abort();
	}
	return 0;
}
