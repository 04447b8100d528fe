// media.cpp: media definitions. Lifecycle stubs until the module is written.
#include "media.h"

void media_start(void) {}
void media_new_map(void) {}
void media_dispose_map(void) {}
