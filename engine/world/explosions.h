// explosions.h: the "explosion" data array of running explosions.
#pragma once

void explosions_start(void);
void explosions_new_map(void);
void explosions_dispose_map(void);
void explosions_dispose(void);
