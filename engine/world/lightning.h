// lightning.h: lightning definitions ('ligh', "lightning systems") and the
// "lightning data" array of running bolts.
#pragma once

void lightning_start(void);
void lightning_new_map(void);
void lightning_dispose_map(void);
void lightning_dispose(void);
