// drevlund_documents.h: the map document. The editor works on one map at a
// time: a 'mesh' tag loaded into the running engine as a game, with the
// editor's own state around it (the two change flags and the editor
// preferences). Open, save and close report to the user through boxes;
// their outcome shows in open_document_count, the flags and the menu state.
#pragma once

#include <cstdint>

#define SAVE_BEFORE_CLOSING_FORMAT "Save '%s' before closing?"
#define MESH_CAPTION_FORMAT "mesh:%s"

// At start, once the tag store is mounted: makes memory ready, in the
// background, for the largest collection and the largest map in the store
// (up to a limit each), so the first map opened does not wait for tens of
// megabytes of fresh memory. Returns the bytes asked for.
int32_t drevlund_prepare_for_maps(void);
// Asks for a map with the tag picker and opens it.
void drevlund_open_map(void);
// Opens the map in the tag (steps after the picker). A map that fails to
// load is reported in a box with the cause and rolled back: false, no map.
bool drevlund_open_map_tag(int32_t tag_index);
// Writes the map. False when the write failed: the user is told in a
// warning box and both change flags stay set.
bool drevlund_save_map(void);
// What Save writes, without the document around it: the LOD grid rebuilt,
// the working copy of the connectors put back, the map written to its local
// tag. The batch tool's resave and edit write through it too. False
// (reported) when the write failed.
bool drevlund_write_map(void);
// Closes the map, asking first when it has changes. False when the map
// stays open: the user cancelled, or chose to save and the save failed.
bool drevlund_close_map(void);
// Closes the map and opens the same tag again; false when it stays closed
// or stays open unchanged.
bool drevlund_reopen_map(void);

void drevlund_set_modified(bool modified);
bool drevlund_is_modified(void);
void drevlund_set_shading_changed(bool changed);
bool drevlund_shading_changed(void);

// The current map's name, or null without a map.
const char *drevlund_map_name(void);
