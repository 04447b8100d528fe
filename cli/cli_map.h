// cli_map.h: map, the maps of a data folder from the command line: one
// table of subcommands (info, resave, actions, edit), one row each.
#pragma once

#include "cli_commands.h"
#include "tag_files/tag_files.h"

#include <cstdint>
#include <cstdio>

struct cli_workspace;

// The subcommands of map (info, resave, actions, edit ...), one row each.
extern const cli_command cli_map_subcommands[];

// A map of the mounted tag store by its tag name, else by its subgroup tag;
// NONE after "COMMAND: there is no map named '...'" and the list of maps on
// standard error (an empty name names no map).
int32_t cli_find_map(const char *command, const char *text);

// Starts the engine on the data folder and a game on the map as the editor
// opens it (name receives the map's name), taking the editor's lock when
// the command saves; CLI_EXIT_SUCCESS, or the exit code after a message.
int cli_map_start_game(const char *data_folder, const char *map_name, bool saves, cli_workspace *workspace, char name[MAXIMUM_TAG_NAME_LENGTH + 1]);
// Ends the game and the engine and leaves the workspace.
void cli_map_end_game(cli_workspace *workspace);

// map export, import and new: the map's layers as pictures (cli_map_images.cpp).
bool cli_map_is_image_subcommand(const char *name);
int cli_map_image(int argument_count, char **arguments);
void cli_map_image_usage(FILE *stream);

// map light: the map's shading from its light (cli_map_light.cpp).
int cli_map_light(int argument_count, char **arguments);
extern cli_option cli_map_light_options[];
