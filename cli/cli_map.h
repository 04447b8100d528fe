// cli_map.h: map, the maps of a data folder from the command line: info
// and resave (more subcommands follow the same table).
#pragma once

#include <cstdint>

int cli_map(int argument_count, char **arguments);

// A map of the mounted tag store by its tag name, else by its subgroup tag;
// NONE after "COMMAND: there is no map named '...'" and the list of maps on
// standard error (an empty name names no map).
int32_t cli_find_map(const char *command, const char *text);
