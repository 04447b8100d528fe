// Fuzz harness for the scan of the local tag folders.
//
// Input: up to four files, each as: a folder byte (which group folder), a
// name length byte n and n name bytes, a 16-bit big-endian content length
// and the content. Files whose name the file system cannot hold are left
// out. After the mount every winning tag is read whole, looked up by its
// identity and by its name, and written to (a partial write, then a whole
// one); then the folders are emptied for the next input.

#include "tag_files/tag_files.h"
#include "tag_files/x_files.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char *const folders[] = {"local/units", "local/meshes", "preferences", "local/collections", "saved games"};
const size_t NUMBER_OF_FOLDERS = sizeof(folders) / sizeof(folders[0]);

volatile unsigned char sink;

void start_once(void)
{
	static bool started = false;
	if (started) return;
	std::string pattern = (fs::temp_directory_path() / "drevlund-local-scan-fuzz-XXXXXX").string();
	if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) abort();
	x_files_initialize();
	if (!tag_files_initialize()) abort();
	started = true;
}

void empty_folders(void)
{
	std::error_code ignored;
	for (const char *folder : folders) fs::remove_all(folder, ignored);
	fs::remove_all("local", ignored);
	fs::create_directory("local", ignored);
}

void exercise_tag(int32_t tag_index)
{
	tag_info info;
	if (!tag_file_get_info(tag_index, &info)) abort();
	if (tag_file_find(info.group_tag, info.subgroup_tag) != tag_index) abort();
	tag_info by_name;
	tag_info_new_filter(&by_name);
	strcpy(by_name.name, info.name);
	by_name.group_tag = info.group_tag;
	if (tag_file_query(&by_name, nullptr, NONE) < 1) abort();

	std::vector<unsigned char> data(static_cast<size_t>(info.size) + 1);
	if (info.size && tag_file_read(tag_index, 0, info.size, data.data()))
	{
		unsigned char sum = 0;
		for (int32_t index = 0; index < info.size; index++) sum = static_cast<unsigned char>(sum + data[static_cast<size_t>(index)]);
		sink = sum;
	}
	int32_t written = tag_index;
	tag_file_write(&written, info.size / 2, 1, "x");
	tag_file_write(&written, 0, info.size + 1, data.data());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	start_once();
	empty_folders();

	size_t cursor = 0;
	for (int file = 0; file < 4 && cursor + 4 <= size; file++)
	{
		const char *folder = folders[data[cursor++] % NUMBER_OF_FOLDERS];
		size_t name_length = data[cursor++] % 48;
		if (cursor + name_length + 2 > size) break;
		std::string name(reinterpret_cast<const char *>(data + cursor), name_length);
		cursor += name_length;
		size_t content_length = (static_cast<size_t>(data[cursor]) << 8) | data[cursor + 1];
		cursor += 2;
		if (content_length > size - cursor) content_length = size - cursor;
		std::string content(reinterpret_cast<const char *>(data + cursor), content_length);
		cursor += content_length;

		if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos || name.find('\0') != std::string::npos) continue;
		std::error_code ignored;
		fs::create_directories(folder, ignored);
		FILE *out = fopen((std::string(folder) + "/" + name).c_str(), "wb");
		if (!out) continue;
		if (!content.empty()) fwrite(content.data(), 1, content.size(), out);
		fclose(out);
	}

	if (tag_files_open(nullptr, 0, NONE))
	{
		std::vector<int32_t> tags;
		for (int32_t tag_index = tag_file_next(NONE); tag_index != NONE; tag_index = tag_file_next(tag_index)) tags.push_back(tag_index);
		for (int32_t tag_index : tags) exercise_tag(tag_index);
	}
	tag_files_dispose();
	return 0;
}
