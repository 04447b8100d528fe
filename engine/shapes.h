// shapes.h: collections (group '.256') and collection references ('core').
#pragma once

// Shapes globals and transparency tables; registers the "collection" and
// "collection reference" definition groups.
void shapes_start(void);
void collections_new_map(void);
void collections_dispose_map(void);
