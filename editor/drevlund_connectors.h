// drevlund_connectors.h: the editor's working copy of the map's connectors.
//
// While a map is open the editor edits its own table of connector records:
// the user builds a new connector by clicking scenery posts between Start
// and Finish, posts go away with their scenery, and the table is copied back
// into the map before every save. The run-time connectors shown in the 3D
// view are rebuilt from the table whenever it changes.
//
// The operations that change the table return whether they did, so that the
// caller can mark the map changed.
#pragma once

#include "connectors.h"

#include <cstdint>

struct connecting_globals_record
{
	bool connecting; // a new connector is being built
	int16_t count;   // records in use (0..32)
	connector_record records[MAXIMUM_CONNECTOR_RECORDS];
};

void drevlund_connectors_start(void);
// Copies the map's connectors into the working copy; not connecting.
void drevlund_connectors_open(void);
// Empties the working copy (the map is closing).
void drevlund_connectors_close(void);

const connecting_globals_record *drevlund_connectors_get(void);
bool drevlund_connectors_connecting(void);

// Starts a new record with no posts; false when 32 connectors exist or one is
// being built already (an internal error).
bool drevlund_connector_start(void);
// While connecting, appends the identifier of the scenery marker placed as
// object_index to the new record (up to 31 posts). Whether a post was added.
bool drevlund_connector_add_post(int16_t object_index);
// Ends the new connector: it is kept when it has a post and the map's
// connector definitions are resolved. Whether one was added.
bool drevlund_connector_finish(void);
// Removes every connector; whether there were any.
bool drevlund_connectors_clear(void);
// Takes the scenery marker with this identifier out of every connector: a
// one-post connector goes, a middle post splits its connector in two while
// there is room, otherwise the post is dropped. Whether anything changed.
bool drevlund_connectors_remove_post(int16_t marker_identifier);
// The same for the scenery marker placed as object_index.
bool drevlund_connectors_remove_object(int16_t object_index);
// Copies the working copy into the map's connectors, ahead of the save.
bool drevlund_connectors_before_save(void);
