// flags.h: the "flag" data array (flags carried and captured in a game).
#pragma once

void flags_start(void);
void flags_new_map(void);
void flags_dispose_map(void);
void flags_dispose(void);
