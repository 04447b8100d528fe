// sample_game.cpp: a game on a sample map for the tests and benchmarks.
#include "sample_game.h"

#include "cseries/windows_utilities.h"
#include "error_manager.h"
#include "tag_files/tag_files.h"
#include "vael.h"

#include <unistd.h>

bool sample_game_start(const std::string &data_folder, const char *map_name)
{
	// Comes first because the log and the engine use the current folder; on failure nothing has
	// started yet, so nothing needs disposing.
	if (chdir(data_folder.c_str()) != 0) return false;
	system_probe();
	error_manager_start("drevlund");
	vael_start();
	new_game_parameters parameters;
	vael_editor_game_parameters(&parameters, make_subgroup_tag(map_name));
	if (vael_start_game(&parameters)) return true;
	sample_game_dispose();
	return false;
}

void sample_game_dispose(void)
{
	vael_dispose();
	// A pending error is dropped while the error manager is still running.
	error_consume();
	error_manager_dispose();
}
