// cli_map.h: map, the maps of a data folder from the command line: info
// and resave (more subcommands follow the same table).
#pragma once

int cli_map(int argument_count, char **arguments);
