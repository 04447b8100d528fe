// cli_render.h: render, one frame of a map's 3D view written as a picture.
#pragma once

int cli_render(int argument_count, char **arguments);
