// sample_game.h: a game running on a sample map, for the tests and the
// benchmarks that need the live map (its markers and objects, its tags and
// templates): the engine started and disposed in the editor's order.
#pragma once

#include <string>

// Makes data_folder (whose tags folder holds the sample tags) the current
// folder, starts the engine there and a game on the named map; false when
// the game does not start (the engine is disposed again then).
bool sample_game_start(const std::string &data_folder, const char *map_name);
// Ends the game and disposes the engine, dropping any pending error.
void sample_game_dispose(void);
