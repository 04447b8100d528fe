// Fuzz harness for monolithic files: the header check, the tag check and the
// mount, then every tag read through the read-ahead window and without it.
//
// Input: the whole input is the file "tags\small install" of a data folder
// made once in a temporary folder (the other install files are missing, so
// only this one mounts). After the mount every winning tag is read in slot
// order in pieces whose sizes come from the file's own bytes, so reads cross
// windows and tags in every way. The same bytes are also decoded as a plugin
// list.

#include "tag_files/tag_files.h"
#include "tag_files/x_files.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

volatile unsigned char sink;

void touch(const std::vector<unsigned char> &bytes)
{
	unsigned char sum = 0;
	for (unsigned char byte : bytes) sum = static_cast<unsigned char>(sum + byte);
	sink = sum;
}

bool start_once(void)
{
	static bool started = false;
	if (started) return true;
	std::string pattern = (std::filesystem::temp_directory_path() / "drevlund-monolithic-fuzz-XXXXXX").string();
	if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) abort();
	x_files_initialize();
	if (!tag_files_initialize()) abort();
	started = true;
	return true;
}

void read_every_tag(const uint8_t *data, size_t size)
{
	size_t cursor = 0;
	for (int32_t tag_index = tag_file_next(NONE); tag_index != NONE; tag_index = tag_file_next(tag_index))
	{
		tag_info info;
		if (!tag_file_get_info(tag_index, &info)) abort();
		int32_t offset = 0;
		while (offset < info.size)
		{
			// Piece sizes from the input: small, medium and larger than a window.
			uint8_t choice = size ? data[cursor++ % size] : 0;
			int32_t piece = choice < 128 ? choice : choice < 240 ? (choice - 127) * 200 : 20000;
			if (piece > info.size - offset) piece = info.size - offset;
			if (piece == 0) piece = 1;
			std::vector<unsigned char> buffer(static_cast<size_t>(piece));
			if (!tag_file_read(tag_index, offset, piece, buffer.data())) break;
			touch(buffer);
			offset += piece;
		}
		if (info.size > 0)
		{
			std::vector<unsigned char> whole(static_cast<size_t>(info.size));
			if (single_file_read(tag_index, 0, info.size, whole.data())) touch(whole);
		}
		// Past the tag's end must be refused, never read.
		unsigned char past[2];
		if (tag_file_read(tag_index, info.size, 2, past)) abort();
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	start_once();
	FILE *file = fopen("tags/small install", "wb");
	if (!file) abort();
	if (size && fwrite(data, 1, size, file) != size) abort();
	fclose(file);

	file_reference reference;
	file_reference_initialize(&reference, _file_reference_application_relative);
	file_reference_add_directory(&reference, "tags");
	file_reference_set_name(&reference, "small install");
	tag_file_header header;
	if (tag_file_read_header(&reference, &header)) tag_file_mount(&reference, &header, true);

	if (tag_files_open(nullptr, 0, NONE)) read_every_tag(data, size);
	tag_files_dispose();

	int16_t plugins[MAXIMUM_ENCODED_PLUGINS];
	int16_t plugin_count;
	char missing[512];
	tag_files_decode_plugin_list(data, static_cast<int32_t>(size), plugins, &plugin_count, missing, sizeof(missing));
	return 0;
}
