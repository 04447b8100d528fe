// cli_sample_data.h: make-data, which lays out a data folder the editor can
// start in: its folders and the five install files.
#pragma once

int cli_make_data(int argument_count, char **arguments);
