// main_loop_services.h: what the window layer gives the editor's main loop:
// the message pump, the input focus, the idle work, the drag, the rest
// between idle calls, the caption and the redraw of the 3D view.
#pragma once

#include "drevlund.h"

// The services, working on the 3D view's window, the process's message pump
// and application object as they are when called (each step does nothing
// while its part is missing).
const main_loop_services *window_main_loop_services(void);
