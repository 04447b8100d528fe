// Fuzz harness for the map actions text import, on a game started on the
// small sample map (its markers, tags and templates are what the lines name).
//
// Input: the text. Whatever is read is fitted to the map and applied, which
// must succeed; the result is exported and read again, and the store must
// survive its own save and load.

#include "map_action_parser.h"
#include "map_actions_export.h"
#include "sample_tags.h"

#include "cseries/windows_utilities.h"
#include "error_manager.h"
#include "map_actions/map_actions.h"
#include "tag_files/tag_files.h"
#include "vael.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool started = false;

void start(void)
{
	if (started) return;
	started = true;
	char pattern[] = "/tmp/drevlund_map_action_text_fuzz_XXXXXX";
	if (!mkdtemp(pattern) || chdir(pattern) != 0) abort();
	for (const char *name : {"local", "plugins", "tags", "preferences"}) std::filesystem::create_directory(name);
	int tag_count = 0;
	std::string error;
	if (!sample_install_files_write("tags", &tag_count, &error)) abort();
	system_probe();
	error_manager_start("drevlund");
	vael_start();
	new_game_parameters parameters;
	vael_editor_game_parameters(&parameters, make_subgroup_tag("green hollow"));
	if (!vael_start_game(&parameters)) abort();
}

} // namespace

// The data folder is written and the game started before the first input,
// so that their work does not count as the input's.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	start();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size > 1000000) return 0;
	// The text is exactly the input, on the heap, so any overread is caught.
	std::vector<char> text(data, data + size);
	parsed_map_action_script script;
	map_action_text_parse(text.data(), static_cast<int32_t>(text.size()), &script);
	if (!map_action_script_apply(script)) abort();

	std::string exported = map_actions_export_text(nullptr);
	map_action_text_parse(exported.data(), static_cast<int32_t>(exported.size()), &script);
	if (!map_action_script_apply(script)) abort();

	std::vector<uint8_t> section;
	int32_t count = 0;
	if (!map_actions_serialize(&section, &count)) abort();
	if (!map_actions_load(section.data(), static_cast<int32_t>(section.size()), count)) abort();
	error_consume();
	return 0;
}
