// connectors.h: connector definitions ('conn') and the run-time connectors.
#pragma once

void connectors_start(void); // "connector definitions" and "connectors"
void connectors_new_map(void);
void connectors_mark_cells(void); // run-time cell marks of the map's connectors
void connectors_dispose_map(void);
