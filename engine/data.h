// data.h: data arrays, the engine's fixed-capacity tables of run-time records.
//
// An array is created once at start-up (its memory is never freed while the
// program runs), activated when a map is loaded and deactivated when it is
// closed. Each slot starts with a 16-bit identifier, 0 when the slot is free.
// Other modules keep (index, identifier) pairs and look elements up with
// datum_get_with_identifier, so a reference to a deleted element whose slot
// was reused yields none instead of the new occupant.
//
// The capacities of the arrays the engine and the editor create are listed
// in data_capacities.h.
#pragma once

#include <cstdint>

enum
{
	DATUM_NAME_LENGTH = 16, // name field, terminator included
	MAXIMUM_NUMBER_OF_CACHED_GLOBALS = 256, // active arrays tracked at once
	FIRST_DATUM_IDENTIFIER = 0x8000,
};

// The owner fills name, maximum_count, size and globals_size (a designated
// initializer will do) and calls data_create; the other fields belong to
// this module.
struct data_array
{
	char name[DATUM_NAME_LENGTH] = {};
	int16_t maximum_count = 0; // capacity in slots
	int16_t size = 0; // slot size in bytes, identifier included
	int16_t globals_size = 0; // per-array block, 0 for none
	int16_t first_free_index = 0; // no free slot lies below this index
	int16_t count = -1; // one past the highest slot in use; NONE while inactive
	int16_t total_count = 0; // slots in use
	uint16_t next_identifier = FIRST_DATUM_IDENTIFIER;
	void *data = nullptr;
	void *globals = nullptr;
};

// The module's list of active arrays, in activation order.
void data_start(void);
void data_dispose(void);
int16_t data_active_array_count(void);
data_array *data_active_array(int16_t position); // null outside [0, count)

// Allocates the slots and the globals block and leaves the array inactive.
// Running out of memory records a fatal error. Returns false for a header
// that cannot be created (bad sizes, already created).
bool data_create(data_array *data);
// Releases the memory of a created array (end of process and tests only).
void data_free(data_array *data);

// Empties the array and makes it active; false when it is missing or active.
bool data_activate(data_array *data);
void data_deactivate(data_array *data);
bool data_reactivate(data_array *data);
// Makes an allocated array active from identifiers written into its slots
// from outside: count, total_count and first_free_index are recomputed.
bool data_recount(data_array *data);

// The index of a fresh zero-filled element, or NONE when the array is full.
int16_t datum_new(data_array *data);
void datum_delete(data_array *data, int16_t index);

// The slot at index; null when the array is missing or inactive or the index
// is out of range (each logged). datum_get also logs an unused slot.
void *datum_get(data_array *data, int16_t index);
void *datum_try_and_get(data_array *data, int16_t index); // null when unused
// The slot only when it is in use and carries exactly this identifier.
void *datum_get_with_identifier(data_array *data, int16_t index, uint16_t identifier);

// Gives an element a chosen identifier; when another element already has it,
// the array's next identifier is used instead. Returns the slot, or null for
// identifier 0 or an element that is not in use.
void *datum_set_identifier(data_array *data, int16_t index, uint16_t identifier);

// The first used index after index (pass NONE to start), or NONE at the end.
int16_t data_next_index(const data_array *data, int16_t index);

// Moves every element to the front, keeping identifiers; indices change.
void data_compact(data_array *data);

// Bulk load of records packed at the array's slot size, identifiers
// included. The first of several records with the same identifier keeps it,
// the later ones are renumbered. Returns the number of records added (fewer
// when the array fills up).
int16_t data_add_elements(data_array *data, const void *records, int16_t record_count);

// The per-array block, or null (logged) when the array has none.
void *data_globals(data_array *data);
