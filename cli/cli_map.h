// cli_map.h: map, the maps of a data folder from the command line: one
// table of subcommands (info, resave, actions, edit), one row each.
#pragma once

#include "cli_commands.h"

#include <cstdint>

// The subcommands of map (info, resave, actions, edit ...), one row each.
extern const cli_command cli_map_subcommands[];

// A map of the mounted tag store by its tag name, else by its subgroup tag;
// NONE after "COMMAND: there is no map named '...'" and the list of maps on
// standard error (an empty name names no map).
int32_t cli_find_map(const char *command, const char *text);
