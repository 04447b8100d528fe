// marker_utils.cpp: the marker dialogs' model.

#include "marker_utils.h"

#include "drevlund_documents.h"
#include "drevlund_object_selection.h"

#include "cseries/cseries.h"
#include "cseries/windows_dialogs.h"
#include "error_manager.h"
#include "world/objects.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Serves the marker dialogs from a table with one row per marker type and from the open map's
// palette and markers. A palette entry is addressed by its position among the entries of its type,
// and positions shift when an earlier entry is deleted, so deletion works from keys that hold an
// entry's contents and looks the positions up afresh. The marker form is gathered from the markers
// of the selected objects, then checked and written back to whatever is selected at that moment.
// Adding a new entry or changing a marker sets the map's modified flag.
const char *const marker_palette_flag_abbreviations[NUMBER_OF_MARKER_PALETTE_FLAGS] = {"Unc", "Tra", "vet", "VET", "Amb", "Hun"};

const char *const netgame_type_names[NUMBER_OF_NETGAME_TYPES] = {"Body Count", "Steal the Bacon", "Last Man on the Hill",
	"Scavenger Hunt", "Flag Rally", "Capture the Flag", "Balls on Parade", "Territories", "Captures", "King of the Hill", "Stampede!",
	"Assassination", "Hunting", "Custom"};

const char *const difficulty_names[NUMBER_OF_DIFFICULTY_LEVELS] = {"Timid", "Simple", "Normal", "Heroic", "Legendary"};

// One row per marker type.
struct marker_dialog_type
{
	// Bits of _palette_column_...; 0 also marks a type that cannot be added.
	uint16_t columns;
	// Bits of _entry_section_...: a unit's 15 is all four sections, scenery's 11 is 1 + 2 + 8,
	// without the unit options.
	uint16_t sections;
	const char *prompt;
	int16_t new_team;
	uint32_t new_netgame_flags;
};

// Indexed directly by marker type, so the rows must stay in the order of the type numbers, and the
// unused types need their zero rows to keep the later ones in place.
static const marker_dialog_type dialog_types[NUMBER_OF_MARKER_TYPES] = {
	{6, 2, nullptr, NONE, 0},                                                          // observer
	{7, 11, "Select some scenery to add:", NONE, ALL_NETGAME_TYPES},                   // scenery
	{0, 0, nullptr, NONE, 0},                                                          // unused
	{15, 15, "Select a unit to add:", 0, ALL_NETGAME_TYPES},                           // unit
	{0, 0, nullptr, NONE, 0},                                                          // unused
	{3, 1, "Select an ambient sound group to add:", NONE, 0},                          // sound source
	{3, 0, "Select a model to add:", NONE, 0},                                         // model
	{0, 0, nullptr, NONE, 0},                                                          // unused
	{0, 0, nullptr, NONE, 0},                                                          // unused
	{3, 1, "Select a projectile to add:", NONE, 0},                                    // projectile
	{3, 1, "Select a local projectile group to add:", NONE, 0},                        // local projectile group
	{3, 1, "Select a model animation to add:", NONE, 0},                               // model animation
};

// Guards each lookup in dialog_types; NONE and other numbers outside the table give the callers'
// neutral answers (0, null or false).
static bool valid_type(int16_t type)
{
	return type >= 0 && type < NUMBER_OF_MARKER_TYPES;
}

uint16_t marker_palette_columns(int16_t type)
{
	return valid_type(type) ? dialog_types[type].columns : 0;
}

uint16_t marker_palette_entry_sections(int16_t type)
{
	return valid_type(type) ? dialog_types[type].sections : 0;
}

const char *marker_palette_add_prompt(int16_t type)
{
	return valid_type(type) ? dialog_types[type].prompt : nullptr;
}

// Goes by the columns and not by the sections or the prompt: a model has no sections and an
// observer no prompt, yet both can be added.
bool marker_type_can_be_added(int16_t type)
{
	return valid_type(type) && dialog_types[type].columns != 0;
}

// Each set bit appends its abbreviation and a separator, so bits 0 and 4 (flags 17) build "Unc /
// Tra"-style text: "Unc / Amb / " before the cut and "Unc / Amb" after it. No bits give an empty
// string, which must skip the cut because there are no three characters to take off.
std::string marker_palette_flags_text(uint16_t flags)
{
	std::string text;
	for (int bit = 0; bit < NUMBER_OF_MARKER_PALETTE_FLAGS; bit++)
	{
		if (TEST_FLAG(flags, bit)) text += std::string(marker_palette_flag_abbreviations[bit]) + " / ";
	}
	// The last separator goes.
	if (!text.empty()) text.resize(text.size() - 3);
	return text;
}

// Tries the tag store first and falls back to the code itself, so an entry whose tag is gone can
// still be told apart in the list. A type without a tag group goes straight to the fallback, as
// there is no group to search.
std::string marker_definition_name(int16_t type, tag definition)
{
	if (definition == static_cast<tag>(NONE)) return std::string();
	tag group_tag = marker_type_group_tag(type);
	int32_t tag_index = group_tag == static_cast<tag>(NONE) ? NONE : tag_file_find(group_tag, definition);
	const char *name = tag_index != NONE ? tag_file_get_name(tag_index) : nullptr;
	if (name) return name;
	// Unsigned, so that the shifts bring no sign bits in. The highest byte is printed first:
	// 0x61626364 gives "<abcd>".
	uint32_t code = static_cast<uint32_t>(definition);
	char text[16];
	snprintf(text, sizeof(text), "<%c%c%c%c>", static_cast<char>((code >> 24) & 0xFF), static_cast<char>((code >> 16) & 0xFF),
		static_cast<char>((code >> 8) & 0xFF), static_cast<char>(code & 0xFF));
	return text;
}

// The rows are copies taken at the time of the call. Their positions hold until the palette
// changes, after which the list has to be built again.
std::vector<marker_palette_row> marker_palette_rows(int16_t type)
{
	std::vector<marker_palette_row> rows;
	if (!valid_type(type)) return rows;
	marker_palette_iterator iterator;
	// NONE as the definition puts no filter on the entries: the whole type is walked.
	marker_palette_iterator_new(&iterator, type, static_cast<tag>(NONE));
	while (const marker_palette_entry *entry = marker_palette_iterator_next(&iterator))
	{
		rows.push_back({iterator.position, marker_definition_name(type, entry->definition), entry->team, entry->count,
			marker_palette_flags_text(entry->flags)});
	}
	return rows;
}

// Starts from an all-zero record, so count and flags are 0, and takes the team and netgame flags
// from the type's row. The record is not in the palette yet; marker_palette_add_entry puts it
// there.
marker_palette_entry marker_palette_new_entry(int16_t type, tag definition)
{
	marker_palette_entry entry = {};
	entry.type = type;
	entry.definition = definition;
	entry.team = valid_type(type) ? dialog_types[type].new_team : static_cast<int16_t>(NONE);
	entry.netgame_flags = valid_type(type) ? dialog_types[type].new_netgame_flags : 0;
	// NONE marks the definition as not yet resolved, which marker_palette_add_entry tests for
	// after adding.
	entry.definition_index = NONE;
	return entry;
}

// Searches the model entries for one whose definition is the tag's subgroup; finding none on the
// first step is the answer.
bool marker_palette_model_without_entry(int32_t tag_index)
{
	tag subgroup = tag_file_get_subgroup_tag(tag_index);
	marker_palette_iterator iterator;
	marker_palette_iterator_new(&iterator, _marker_model, subgroup);
	return marker_palette_iterator_next(&iterator) == nullptr;
}

// The entry's position among its type, NONE for a record not in the palette.
static int16_t position_of(const marker_palette_entry *wanted)
{
	// Compares addresses and not contents, so the pointer must be one into the palette, such as
	// marker_palette_add returns. A caller's own record with equal fields would give NONE.
	marker_palette_iterator iterator;
	marker_palette_iterator_new(&iterator, wanted->type, static_cast<tag>(NONE));
	while (const marker_palette_entry *entry = marker_palette_iterator_next(&iterator))
	{
		if (entry == wanted) return iterator.position;
	}
	return NONE;
}

// Tells the user what went wrong (the pending error's message after what)
// and logs it; the map and its edits stay.
static void warn_pending(const char *what)
{
	char text[1024];
	// The text has to be built before the error is consumed, since it takes the pending message.
	// With no error pending, the part after the blank line is empty.
	snprintf(text, sizeof(text), "%s\n\n%s", what, error_pending_kind() != _error_none ? error_pending_message() : "");
	error_consume();
	log_line(__FILE__, __LINE__, "%s", text);
	message_box(_message_box_owner_screen_window, "Warning", text, _message_box_icon_warning, _message_box_buttons_ok);
}

// Adds the record, resolves the definition if the entry is fresh, and answers with the position
// the list can select. A definition that does not load is reported but does not undo the addition.
int16_t marker_palette_add_entry(const marker_palette_entry *record)
{
	if (!VCHECK(record && marker_type_can_be_added(record->type))) return NONE;
	int32_t count_before = 0;
	// The number of entries before and after tells a new entry from a reused one: with 12 before
	// and 12 after, an identical entry was reused and the map is not marked as modified.
	marker_palette_get(&count_before);
	marker_palette_entry *entry = marker_palette_add(record);
	if (!entry)
	{
		char what[256];
		snprintf(what, sizeof(what), "couldn't add a marker palette entry to %s.", drevlund_map_name() ? drevlund_map_name() : "the map");
		warn_pending(what);
		return NONE;
	}
	// A reused entry keeps what it had; a new one resolves its definition.
	if (entry->definition_index == NONE && entry->count == 0 && entry->definition != static_cast<tag>(NONE))
	{
		marker_palette_prepare(entry);
		if (entry->definition_index == NONE)
		{
			char what[256];
			snprintf(what, sizeof(what), "%s was added to the palette, but its definition could not be loaded, so its markers will not show.",
				marker_definition_name(entry->type, entry->definition).c_str());
			warn_pending(what);
		}
	}
	int32_t count_after = 0;
	marker_palette_get(&count_after);
	if (count_after != count_before) drevlund_set_modified(true);
	// Looked up from the entry and not taken from the count, which covers the palette as a whole
	// and not one type.
	return position_of(entry);
}

// Copies the fields that identify an entry, so the key stays usable when positions shift or the
// entry is gone. False, with key untouched, when there is no such entry.
bool marker_palette_key_of(int16_t type, int16_t position, marker_palette_key *key)
{
	const marker_palette_entry *entry = valid_type(type) ? marker_palette_entry_at(type, position) : nullptr;
	if (!entry) return false;
	*key = {entry->type, entry->definition, entry->team, entry->flags, entry->netgame_flags};
	return true;
}

// Compares what the entry says and leaves out its count and definition_index, so entries with
// different numbers of markers can still match.
static bool matches(const marker_palette_entry *entry, const marker_palette_key *key)
{
	return entry->type == key->type && entry->definition == key->definition && entry->team == key->team && entry->flags == key->flags &&
		entry->netgame_flags == key->netgame_flags;
}

// The positions describe the palette as it is now; a deletion makes those after it stale.
std::vector<int16_t> marker_palette_matching(const marker_palette_key *key)
{
	std::vector<int16_t> positions;
	marker_palette_iterator iterator;
	marker_palette_iterator_new(&iterator, key->type, static_cast<tag>(NONE));
	while (const marker_palette_entry *entry = marker_palette_iterator_next(&iterator))
	{
		if (matches(entry, key)) positions.push_back(iterator.position);
	}
	return positions;
}

int32_t marker_palette_delete_matching(const std::vector<marker_palette_key> &keys)
{
	int32_t deleted = 0;
	for (const marker_palette_key &key : keys)
	{
		// Every delete moves the later entries down: look again each time.
		for (std::vector<int16_t> positions = marker_palette_matching(&key); !positions.empty(); positions = marker_palette_matching(&key))
		{
			marker_palette_entry *entry = marker_palette_entry_at(key.type, positions.front());
			// A refused deletion must end the work here, because the same position would be found
			// again and the loop would not end.
			if (!entry || !marker_palette_delete(entry, positions.front())) return deleted;
			deleted++;
		}
	}
	// The deleted markers' objects left the world, and the selection with them.
	if (deleted > 0) drevlund_set_modified(true);
	return deleted;
}

// Reloads the definition first, so that the markers placed afterwards use the entry's new
// contents. A failed load is reported and the markers are still processed.
void marker_palette_entry_changed(int16_t type, int16_t position)
{
	marker_palette_entry *entry = marker_palette_entry_at(type, position);
	if (!entry) return;
	marker_palette_prepare(entry);
	if (error_pending_kind() != _error_none) warn_pending("The entry's definition could not be loaded, so its markers will not show.");
	entry->count = 0;
	std::vector<int16_t> identifiers;
	marker_iterator iterator;
	// The identifiers are collected in a first pass, so the iterator is finished before any marker
	// is removed or placed.
	marker_iterator_new(&iterator, type, position, NONE);
	while (const marker_data *marker = marker_iterator_next(&iterator)) identifiers.push_back(marker->identifier);
	// Placing may delete a marker, so each is found again by its identifier.
	for (int16_t identifier : identifiers)
	{
		marker_data *marker = marker_find_by_identifier(type, identifier);
		if (!marker) continue;
		marker_remove_object(marker);
		marker_place(marker);
	}
	drevlund_set_modified(true);
}

// The marker dialog ---------------------------------------------------------------------

// The markers of the selected objects, in object order.
static std::vector<marker_data *> selected_markers(void)
{
	// The pointers lead to the map's own markers, so writing through them edits the map. They are
	// gathered for immediate use and not kept between calls.
	std::vector<marker_data *> markers;
	for (int16_t index = world_object_next(NONE); index != NONE; index = world_object_next(index))
	{
		if (!object_is_selected(index)) continue;
		marker_iterator iterator;
		marker_iterator_new(&iterator, NONE, NONE, index);
		// Takes the first marker found for the object, so an object adds at most one marker to the
		// list.
		if (marker_data *marker = marker_iterator_next(&iterator)) markers.push_back(marker);
	}
	return markers;
}

static const double world_one = WORLD_ONE, cells_per_unit = 1.0 / world_one;

// Turns stored units into the form's cells; facing and tilt are passed on as they are stored.
// stored_units is the way back.
static void marker_values(const marker_data *marker, double values[NUMBER_OF_MARKER_FIELDS])
{
	values[_marker_field_i] = marker->i * cells_per_unit;
	values[_marker_field_j] = marker->j * cells_per_unit;
	values[_marker_field_k] = marker->k * cells_per_unit;
	values[_marker_field_z] = marker->location.z * cells_per_unit;
	values[_marker_field_facing] = marker->facing;
	values[_marker_field_tilt] = marker->tilt;
}

// Shows the first marker's settings, then goes over the selection and withdraws those the markers
// disagree on. The form is cleared first, so it is empty when false is returned.
bool marker_edit_gather(marker_edit_form *form)
{
	*form = {};
	std::vector<marker_data *> markers = selected_markers();
	if (markers.empty()) return false;
	const marker_data *first = markers.front();
	// marker_edit_apply compares this with the selection it finds, and decides by it whether the
	// values are stored.
	form->marker_count = static_cast<int32_t>(markers.size());
	form->difficulty = first->difficulty;
	// With several markers these are the first one's values, which marker_edit_apply then does not
	// store.
	marker_values(first, form->values);
	for (int bit = 0; bit < NUMBER_OF_MARKER_FLAGS; bit++)
	{
		form->boxes[bit] = TEST_FLAG(first->flags, bit) ? _marker_box_checked : _marker_box_unchecked;
	}
	for (const marker_data *marker : markers)
	{
		if (marker->difficulty != first->difficulty) form->difficulty = NONE;
		for (int bit = 0; bit < NUMBER_OF_MARKER_FLAGS; bit++)
		{
			// One differing marker is enough and nothing turns the box back: with a bit set, set
			// and clear, the box starts as checked and ends as mixed.
			if (TEST_FLAG(marker->flags, bit) != TEST_FLAG(first->flags, bit)) form->boxes[bit] = _marker_box_mixed;
		}
	}
	return true;
}

// Facing and tilt span a full unsigned 16-bit number; any other field number gets the coordinate
// range, so callers check the field themselves.
void marker_edit_value_range(int field, double *minimum, double *maximum)
{
	if (field == _marker_field_facing || field == _marker_field_tilt)
	{
		*minimum = 0;
		*maximum = 65535;
		return;
	}
	// Stored as 16-bit world units (z too: heights are 16-bit).
	*minimum = INT16_MIN * cells_per_unit;
	*maximum = INT16_MAX * cells_per_unit;
}

bool marker_edit_value_valid(int field, double value)
{
	// The field is checked before the range is asked for. NaN has to be refused here, as it would
	// pass both comparisons below.
	if (field < 0 || field >= NUMBER_OF_MARKER_FIELDS || !std::isfinite(value)) return false;
	double minimum, maximum;
	marker_edit_value_range(field, &minimum, &maximum);
	if (value < minimum || value > maximum) return false;
	// Facing and tilt are whole numbers.
	return (field != _marker_field_facing && field != _marker_field_tilt) || value == std::floor(value);
}

static int16_t stored_units(double cells)
{
	// Truncates toward zero: 3.7 units become 3 and -3.7 become -3. The cast needs a value already
	// accepted by marker_edit_value_valid.
	return static_cast<int16_t>(std::trunc(cells * world_one));
}

// False covers a selection that no longer fits the form, a value out of range, and a form that
// changed nothing.
bool marker_edit_apply(const marker_edit_form *form)
{
	std::vector<marker_data *> markers = selected_markers();
	if (markers.empty() || static_cast<int32_t>(markers.size()) != form->marker_count) return false;
	if (form->marker_count == 1)
	{
		// All values are checked before the first marker is written, so a bad one leaves the
		// marker as it was. With several markers the values are not used and not checked.
		for (int field = 0; field < NUMBER_OF_MARKER_FIELDS; field++)
		{
			if (!marker_edit_value_valid(field, form->values[field])) return false;
		}
	}
	bool changed = false;
	for (marker_data *marker : markers)
	{
		// A copy to compare with afterwards, so that confirming an unedited form does not mark the
		// map as modified.
		marker_data before = *marker;
		// NONE, the mixed difficulty, falls outside the range and leaves each marker its own.
		if (form->difficulty >= 0 && form->difficulty < NUMBER_OF_DIFFICULTY_LEVELS) marker->difficulty = form->difficulty;
		// A mixed box matches neither test, so each marker keeps its own bit.
		for (int bit = 0; bit < NUMBER_OF_MARKER_FLAGS; bit++)
		{
			if (form->boxes[bit] == _marker_box_checked) marker->flags |= FLAG(bit);
			if (form->boxes[bit] == _marker_box_unchecked) marker->flags &= ~FLAG(bit);
		}
		if (form->marker_count == 1)
		{
			marker->i = stored_units(form->values[_marker_field_i]);
			marker->j = stored_units(form->values[_marker_field_j]);
			marker->k = stored_units(form->values[_marker_field_k]);
			marker->location.z = stored_units(form->values[_marker_field_z]);
			marker->facing = static_cast<angle>(form->values[_marker_field_facing]);
			marker->tilt = static_cast<uint16_t>(form->values[_marker_field_tilt]);
		}
		if (memcmp(&before, marker, sizeof(before)) != 0) changed = true;
		// Done for each marker, changed or not, after its fields are final, so that the object
		// follows the marker.
		marker_update_object(marker);
	}
	if (changed) drevlund_set_modified(true);
	return changed;
}
