// drevlund_connectors.cpp: the editor's working copy of the connectors.
#include "drevlund_connectors.h"

#include "error_manager.h"
#include "markers.h"

#include <cstring>

// Holds the connectors while a map is being edited. Opening copies the records in, editing changes
// the copy, each change to the finished list is passed on through rebuild, and saving hands the
// copy back. Finished connectors fill the slots below count. The one being built uses the slot at
// count itself and joins the list only when finishing raises the count, so code that moves records
// or changes the count must take that slot along.
static connecting_globals_record connecting_globals_storage;
static connecting_globals_record *const connecting_globals = &connecting_globals_storage;

static void rebuild(void)
{
	connectors_rebuild(connecting_globals->records, connecting_globals->count);
}

void drevlund_connectors_start(void)
{
	memset(connecting_globals, 0, sizeof(*connecting_globals));
}

void drevlund_connectors_open(void)
{
	int16_t count;
	const connector_record *records = connectors_get_records(&count);
	memset(connecting_globals, 0, sizeof(*connecting_globals));
	// A count outside the array's range is treated as no connectors, which keeps the copy below
	// inside the records.
	if (count < 0 || count > MAXIMUM_CONNECTOR_RECORDS) count = 0;
	if (count) memcpy(connecting_globals->records, records, static_cast<size_t>(count) * sizeof(connector_record));
	connecting_globals->count = count;
}

void drevlund_connectors_close(void)
{
	memset(connecting_globals, 0, sizeof(*connecting_globals));
}

const connecting_globals_record *drevlund_connectors_get(void)
{
	return connecting_globals;
}

bool drevlund_connectors_connecting(void)
{
	return connecting_globals->connecting;
}

bool drevlund_connector_start(void)
{
	if (!VCHECK(!connecting_globals->connecting)) return false;
	// The new connector is built in the slot at count, so a full list has no room to start one.
	if (connecting_globals->count >= MAXIMUM_CONNECTOR_RECORDS) return false;
	// The slot may still hold posts from an abandoned connector; resetting the count discards
	// them.
	connecting_globals->records[connecting_globals->count].post_count = 0;
	connecting_globals->connecting = true;
	return true;
}

bool drevlund_connector_add_post(int16_t object_index)
{
	if (!connecting_globals->connecting || connecting_globals->count >= MAXIMUM_CONNECTOR_RECORDS) return false;
	// Only objects with a scenery marker can be posts. The marker's identifier is stored rather
	// than the object index, and the removal code searches by that identifier.
	const marker_data *marker = object_index != NONE ? marker_find_by_object(_marker_scenery, object_index) : nullptr;
	if (!marker) return false;
	connector_record *record = &connecting_globals->records[connecting_globals->count];
	if (record->post_count >= MAXIMUM_POSTS_PER_CONNECTOR) return false;
	record->posts[record->post_count++] = marker->identifier;
	return true;
}

bool drevlund_connector_finish(void)
{
	if (!VCHECK(connecting_globals->connecting)) return false;
	// Building ends even when the connector is then rejected for having no posts or no definition.
	// Its record stays beyond count and is overwritten by the next start.
	connecting_globals->connecting = false;
	connector_record *record = &connecting_globals->records[connecting_globals->count];
	int16_t definition_index = connectors_definition_index();
	if (record->post_count < 1 || definition_index == NONE) return false;
	connecting_globals->count++;
	rebuild();
	return true;
}

bool drevlund_connectors_clear(void)
{
	connecting_globals->connecting = false;
	// An unfinished connector is dropped without being reported as a change, because it was never
	// in the finished list.
	if (!connecting_globals->count) return false;
	connecting_globals->count = 0;
	rebuild();
	return true;
}

// The first record holding the identifier, with the post's position.
static connector_record *find_post(int16_t marker_identifier, int16_t *position)
{
	for (int16_t index = 0; index < connecting_globals->count; index++)
	{
		connector_record *record = &connecting_globals->records[index];
		for (int16_t post = 0; post < record->post_count; post++)
		{
			if (record->posts[post] == marker_identifier)
			{
				*position = post;
				return record;
			}
		}
	}
	return nullptr;
}

bool drevlund_connectors_remove_post(int16_t marker_identifier)
{
	bool changed = false;
	// A connector being built lives in the slot past the count and moves
	// with it.
	int16_t building = connecting_globals->connecting ? 1 : 0;
	connector_record *record;
	int16_t c;
	// The same identifier can occur in several connectors or twice in one. Each pass removes one
	// occurrence, so the search starts over until none is left.
	while ((record = find_post(marker_identifier, &c)) != nullptr)
	{
		int16_t n = record->post_count;
		int16_t index = static_cast<int16_t>(record - connecting_globals->records);
		if (n == 1)
		{
			// Closes the gap and moves the unfinished record down too: with count 3, index 1 and
			// building 1, two records move.
			memmove(record, record + 1, static_cast<size_t>(connecting_globals->count - index - 1 + building) * sizeof(connector_record));
			connecting_globals->count--;
		}
		else if (c != 0 && c != n - 1 && connecting_globals->count + building < MAXIMUM_CONNECTOR_RECORDS)
		{
			// The unfinished record must move up before its slot is cleared for the split half, or
			// its posts would be lost.
			if (building) connecting_globals->records[connecting_globals->count + 1] = connecting_globals->records[connecting_globals->count];
			connector_record *split = &connecting_globals->records[connecting_globals->count++];
			memset(split, 0, sizeof(*split));
			split->post_count = static_cast<int16_t>(n - c - 1);
			memcpy(split->posts, record->posts + c + 1, static_cast<size_t>(split->post_count) * sizeof(int16_t));
			record->post_count = c;
		}
		else
		{
			// An end post is simply dropped. The same happens to a middle post when no slot is
			// free for a split, which makes its two neighbours adjacent.
			memmove(record->posts + c, record->posts + c + 1, static_cast<size_t>(n - c - 1) * sizeof(int16_t));
			record->post_count = static_cast<int16_t>(n - 1);
		}
		changed = true;
	}
	if (building)
	{
		connector_record *next = &connecting_globals->records[connecting_globals->count];
		for (int16_t post = 0; post < next->post_count;)
		{
			// The position advances only past a post that stays, because a removal slides the next
			// one into the same place.
			if (next->posts[post] != marker_identifier)
			{
				post++;
				continue;
			}
			memmove(next->posts + post, next->posts + post + 1, static_cast<size_t>(next->post_count - post - 1) * sizeof(int16_t));
			next->post_count--;
		}
	}
	// Posts dropped only from the unfinished connector do not count as a change, so nothing is
	// rebuilt for them.
	if (changed) rebuild();
	return changed;
}

bool drevlund_connectors_remove_object(int16_t object_index)
{
	const marker_data *marker = object_index != NONE ? marker_find_by_object(_marker_scenery, object_index) : nullptr;
	return marker && drevlund_connectors_remove_post(marker->identifier);
}

bool drevlund_connectors_before_save(void)
{
	// Only the finished records below count are handed over; a connector still being built is left
	// out.
	return connectors_set_records(connecting_globals->records, connecting_globals->count);
}
