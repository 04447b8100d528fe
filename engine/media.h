// media.h: media definitions (group 'medi').
#pragma once

void media_start(void); // registers the "media" group
void media_new_map(void);
void media_dispose_map(void);
