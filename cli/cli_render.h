// cli_render.h: render, one frame of a map's 3D view written as a picture.
#pragma once

struct cli_option;

int cli_render(int argument_count, char **arguments);

// The options of render (they also write its help).
extern cli_option cli_render_options[];
