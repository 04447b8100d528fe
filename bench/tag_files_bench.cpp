// The tag store's costs: mounting five install files holding 30,000 tags,
// looking tags up on a full table, and reading every tag of a 100 MB archive
// in file order. The archives are written with our own writer into a
// temporary folder when the program starts.

#include "error_manager.h"
#include "tag_files/monolithic_file_writer.h"
#include "tag_files/tag_files.h"
#include "tag_files/tag_groups.h"
#include "tag_files/x_files.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The third name, at index 2, is the one that receives the 100 MB in folders(); the other four
// files of that folder are written with no tags at all.
const char *const install_file_names[NUMBER_OF_INSTALL_FILES] = {"small install", "medium install", "large install",
	"international small install", "international large install"};

// Tag numbers run from 0 to 29,999, so the codes made from them in folders() stay between
// 0x41000000 and 0x4100752F.
const int TAGS_PER_INSTALL_FILE = 6000; // 30,000 in all
const int64_t LARGE_ARCHIVE_SIZE = 100 << 20;

struct bench_folders
{
	std::string many_tags;  // five install files, 30,000 tags
	std::string large_data; // five install files, one holding 100 MB
	// The group and subgroup of each small tag in the order it was written; find_on_a_full_table
	// draws its lookups from here.
	std::vector<std::pair<tag, tag>> identities;
};

// Spreads tags over the groups by taking the index modulo their number. Groups kept outside the
// local folder are left out, since their tags do not belong in a monolithic file. The list is
// built on the first call and kept, so one index gives the same group for the whole run.
tag group_of(int index)
{
	static std::vector<tag> groups;
	if (groups.empty())
	{
		for (const tag_group *group = tag_group_next(nullptr); group; group = tag_group_next(group))
		{
			if (!TEST_FLAG(group->flags, _tag_group_outside_local_folder_bit)) groups.push_back(group->group_tag);
		}
	}
	return groups[static_cast<size_t>(index) % groups.size()];
}

// Writes all five files even where a list is empty, because mount() aborts unless the store finds
// its foundation. contents needs one list for each install file, in the order of
// install_file_names.
void write_install_files(const std::string &folder, const std::vector<std::vector<monolithic_file_tag>> &contents)
{
	fs::create_directories(folder + "/tags");
	for (int file = 0; file < NUMBER_OF_INSTALL_FILES; file++)
	{
		monolithic_file_options options = {_tag_file_type_install, 0, nullptr};
		const std::vector<monolithic_file_tag> &tags = contents[static_cast<size_t>(file)];
		std::string path = folder + "/tags/" + install_file_names[file];
		if (!monolithic_file_write(path.c_str(), &options, tags.data(), static_cast<int32_t>(tags.size()))) abort();
	}
}

bench_folders &folders()
{
	static bench_folders made;
	// many_tags is set before the archives are written, so a set name means the work was begun
	// here; later benchmarks reuse the same folders.
	if (!made.many_tags.empty()) return made;

	std::string pattern = (fs::temp_directory_path() / "drevlund-tag-files-bench-XXXXXX").string();
	// mkdtemp replaces the X characters in place, so pattern holds the real folder name from here
	// on.
	if (!mkdtemp(pattern.data())) abort();
	made.many_tags = pattern + "/many tags";
	made.large_data = pattern + "/large data";
	// Registered after the static above was constructed, so it runs before that static is
	// destroyed and can still read the path. The parent of "many tags" is the temporary folder
	// itself, so both data folders go with it.
	std::atexit([] { std::error_code ignored; fs::remove_all(fs::path(folders().many_tags).parent_path(), ignored); });

	// 30,000 small tags; one in ten shares its identity with a tag of the
	// file before, so precedence has work to do.
	static std::string small_data(256, 'd');
	std::vector<std::vector<monolithic_file_tag>> contents(NUMBER_OF_INSTALL_FILES);
	for (int file = 0; file < NUMBER_OF_INSTALL_FILES; file++)
	{
		for (int index = 0; index < TAGS_PER_INSTALL_FILE; index++)
		{
			int number = file * TAGS_PER_INSTALL_FILE + index;
			if (file > 0 && index % 10 == 0) number -= TAGS_PER_INSTALL_FILE;
			monolithic_file_tag record = {};
			record.group_tag = group_of(number);
			record.subgroup_tag = static_cast<tag>(0x41000000 + number);
			snprintf(record.name, sizeof(record.name), "tag %d", number);
			record.version = 1;
			record.data = small_data.data();
			// Sizes run from 256 bytes down to 57 (number 199), so a record never reaches past the
			// one buffer that all of them share.
			record.size = static_cast<int32_t>(small_data.size()) - (number % 200);
			contents[static_cast<size_t>(file)].push_back(record);
			made.identities.push_back({record.group_tag, record.subgroup_tag});
		}
	}
	write_install_files(made.many_tags, contents);

	// 100 MB in tags of 1 KB to 100 KB.
	static std::vector<unsigned char> large_data(100 << 10);
	for (size_t index = 0; index < large_data.size(); index++) large_data[index] = static_cast<unsigned char>(index * 31 + 7);
	std::vector<std::vector<monolithic_file_tag>> large(NUMBER_OF_INSTALL_FILES);
	int64_t total = 0;
	for (int number = 0; total < LARGE_ARCHIVE_SIZE; number++)
	{
		monolithic_file_tag record = {};
		record.group_tag = group_of(number);
		record.subgroup_tag = static_cast<tag>(0x42000000 + number);
		snprintf(record.name, sizeof(record.name), "large %d", number);
		record.data = large_data.data();
		// The unsigned product wraps and scatters the sizes in a repeatable way: number 0 gives
		// 1,024 bytes and number 1 gives 1,024 + 6,577 = 7,601. The largest possible size is
		// 102,399, just inside large_data.
		record.size = 1024 + static_cast<int32_t>((static_cast<uint32_t>(number) * 2654435761u) % (99u << 10));
		total += record.size;
		large[2].push_back(record);
	}
	write_install_files(made.large_data, large);
	return made;
}

// Enters a data folder and mounts it.
void mount(const std::string &folder)
{
	static bool started = false;
	if (chdir(folder.c_str()) != 0) abort();
	if (!started)
	{
		x_files_initialize();
		started = true;
	}
	// The tables of the folder mounted before are dropped first, so that the store is built again
	// from the new current directory.
	tag_files_terminate();
	if (!tag_files_initialize() || !tag_files_open(nullptr, 0, NONE) || !tag_files_foundation_present()) abort();
}

void mount_five_install_files_of_30000_tags(benchmark::State &state)
{
	// This first mount does the setup outside the timing; the loop then times tag_files_open
	// alone, over a store that is already initialized.
	mount(folders().many_tags);
	for (auto _ : state)
	{
		if (!tag_files_open(nullptr, 0, NONE)) abort();
	}
	tag_info any;
	tag_info_new_filter(&any);
	state.counters["tags"] = tag_file_query(&any, nullptr, NONE);
}
BENCHMARK(mount_five_install_files_of_30000_tags)->Unit(benchmark::kMillisecond);

void find_on_a_full_table(benchmark::State &state)
{
	mount(folders().many_tags);
	const std::vector<std::pair<tag, tag>> &identities = folders().identities;
	size_t next = 0;
	for (auto _ : state)
	{
		const std::pair<tag, tag> &identity = identities[next];
		// Every other lookup misses.
		int32_t found = tag_file_find(identity.first, identity.second + (next & 1 ? 0x00800000u : 0));
		benchmark::DoNotOptimize(found);
		// 7,919 shares no factor with 30,000, so the walk visits each entry once before it
		// repeats, in jumps that do not follow the order of writing. The step is odd and the count
		// even, so the parity of next flips at each lookup, which is what makes hits and misses
		// alternate.
		next = next + 7919 < identities.size() ? next + 7919 : (next + 7919) % identities.size();
	}
}
BENCHMARK(find_on_a_full_table)->Unit(benchmark::kNanosecond);

void query_one_group_on_a_full_table(benchmark::State &state)
{
	mount(folders().many_tags);
	std::vector<int32_t> listed(MAXIMUM_TAG_QUERY_COUNT);
	tag_info filter;
	tag_info_new_filter(&filter);
	// Number 3 was written into the first file with this same group, so the filter is sure to have
	// something to match.
	filter.group_tag = group_of(3);
	for (auto _ : state)
	{
		int32_t count = tag_file_query(&filter, listed.data(), MAXIMUM_TAG_QUERY_COUNT);
		benchmark::DoNotOptimize(count);
	}
}
BENCHMARK(query_one_group_on_a_full_table)->Unit(benchmark::kMicrosecond);

// Reads every tag of the 100 MB archive in file order, in pieces of
// range(0) bytes (0: each tag whole).
void read_100_mb_archive_in_file_order(benchmark::State &state)
{
	mount(folders().large_data);
	std::vector<int32_t> tags;
	// The indexes are gathered before the timing, so the loop measures reading and not the walk
	// over the table.
	for (int32_t tag_index = tag_file_next(NONE); tag_index != NONE; tag_index = tag_file_next(tag_index)) tags.push_back(tag_index);
	std::vector<unsigned char> buffer(100 << 10);
	int32_t piece = static_cast<int32_t>(state.range(0));
	int64_t bytes = 0;
	for (auto _ : state)
	{
		for (int32_t tag_index : tags)
		{
			tag_info info;
			tag_file_get_info(tag_index, &info);
			int32_t step = piece ? piece : info.size;
			for (int32_t offset = 0; offset < info.size; offset += step)
			{
				// The last piece is cut to what is left: a tag of 7,601 bytes in pieces of 4,096
				// is read as 4,096 and then 3,505. Read whole, a tag is one piece and still fits
				// the buffer.
				int32_t size = info.size - offset < step ? info.size - offset : step;
				if (!tag_file_read(tag_index, offset, size, buffer.data())) abort();
			}
			bytes += info.size;
		}
	}
	state.SetBytesProcessed(bytes);
}
BENCHMARK(read_100_mb_archive_in_file_order)->Arg(0)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);

} // namespace
