// cli_archives.h: the tag store commands of drevlund-cli: listing, checking,
// reading and packing tags. Each takes the arguments after its name and
// returns the process exit code.
#pragma once

struct cli_option;

int cli_tags(int argument_count, char **arguments);
int cli_check(int argument_count, char **arguments);
int cli_cat(int argument_count, char **arguments);
int cli_pack(int argument_count, char **arguments);

// The options of tags and pack (they also write the commands' help).
extern cli_option cli_tags_options[];
extern cli_option cli_pack_options[];
