// editor_state_sources.h: tells the menu state and the overhead view where
// the current tool and the selection are read.
#pragma once

// Installs the sources, or takes them away.
void editor_state_sources_install(bool install);
