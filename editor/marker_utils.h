// marker_utils.h: what the marker palette dialog, the palette entry dialog
// and the marker dialog show and do, apart from the windows themselves: the
// palette list's columns and texts, the add, delete and edit flows on the
// open map's palette, and the settings of the selected markers.
#pragma once

#include "markers.h"
#include "tag_files/tag_files.h"

#include <cstdint>
#include <string>
#include <vector>

// The palette list's columns, by type.
enum
{
	_palette_column_name = 1,
	_palette_column_count = 2,
	_palette_column_team = 4,
	_palette_column_flags = 8,
};

// The palette entry dialog's sections, by type; a type without any has no
// entry dialog.
enum
{
	_entry_section_tag = 1,
	_entry_section_team = 2,
	_entry_section_unit_options = 4,
	_entry_section_netgame = 8,
};

// The three states of a marker dialog box.
enum
{
	_marker_box_unchecked,
	_marker_box_checked,
	_marker_box_mixed,
};

enum
{
	MINIMUM_PALETTE_TEAM = -1,
	MAXIMUM_PALETTE_TEAM = 32767,
};

// The marker dialog's value fields.
enum
{
	_marker_field_i,
	_marker_field_j,
	_marker_field_k,
	_marker_field_z,
	_marker_field_facing,
	_marker_field_tilt,
	NUMBER_OF_MARKER_FIELDS
};

#define PALETTE_DIALOG_CAPTION_FORMAT "Marker Palette for type: %s"
#define DELETE_ENTRY_FORMAT "Are you sure you want to delete %s?"
#define DELETE_ENTRIES_FORMAT "Are you sure you want to delete these %d marker palette entries?"
#define MIXED_SELECTION_TEXT "<mixed selection>"

extern const char *const marker_palette_flag_abbreviations[NUMBER_OF_MARKER_PALETTE_FLAGS];
extern const char *const netgame_type_names[NUMBER_OF_NETGAME_TYPES];
extern const char *const difficulty_names[NUMBER_OF_DIFFICULTY_LEVELS];

uint16_t marker_palette_columns(int16_t type);
uint16_t marker_palette_entry_sections(int16_t type);
// The tag chooser's prompt of the add flow; null for a type added without
// one (observers) or that cannot be added.
const char *marker_palette_add_prompt(int16_t type);
bool marker_type_can_be_added(int16_t type);

// The Flags column: the abbreviations of the set bits joined by " / ".
std::string marker_palette_flags_text(uint16_t flags);
// The name of a definition of the type's group; empty for none, the
// four-character code in angle brackets when the tag store lacks it.
std::string marker_definition_name(int16_t type, tag definition);

struct marker_palette_row
{
	int16_t position; // among the entries of its type
	std::string name;
	int16_t team;
	int16_t count;
	std::string flags;
};
std::vector<marker_palette_row> marker_palette_rows(int16_t type);

// A new entry of the add flow for the chosen definition (NONE: none).
marker_palette_entry marker_palette_new_entry(int16_t type, tag definition);
// The Model chooser's filter: models that have no palette entry yet.
bool marker_palette_model_without_entry(int32_t tag_index);
// Adds the entry (an identical one is reused) and resolves its definition;
// its position among its type, or NONE when the palette is full (the user
// is told, nothing changes).
int16_t marker_palette_add_entry(const marker_palette_entry *record);

// What makes palette entries the same for the dialog's delete and edit.
struct marker_palette_key
{
	int16_t type;
	tag definition;
	int16_t team;
	uint16_t flags;
	uint32_t netgame_flags;
};
bool marker_palette_key_of(int16_t type, int16_t position, marker_palette_key *key);
// Positions among the type of the entries matching the key.
std::vector<int16_t> marker_palette_matching(const marker_palette_key *key);
// Deletes, for each key, the entries that match it with all their markers
// and objects; the number of entries deleted.
int32_t marker_palette_delete_matching(const std::vector<marker_palette_key> &keys);
// After an entry's edit: resolves its definition again and places its
// markers' objects anew, so that the view shows what the entry now names.
void marker_palette_entry_changed(int16_t type, int16_t position);

// The marker dialog over the markers of the selected objects.
struct marker_edit_form
{
	int32_t marker_count;
	int16_t difficulty; // NONE: the markers differ (several only)
	double values[NUMBER_OF_MARKER_FIELDS]; // i, j, k, z in cells; facing and tilt whole
	uint8_t boxes[NUMBER_OF_MARKER_FLAGS];  // _marker_box_...
};
// False when no selected object has a marker.
bool marker_edit_gather(marker_edit_form *form);
// Whether a typed value fits its field; the range for the message.
bool marker_edit_value_valid(int field, double value);
void marker_edit_value_range(int field, double *minimum, double *maximum);
// Stores the form in the markers and their objects (the values only for a
// single marker); true when something changed, which sets the modified flag.
bool marker_edit_apply(const marker_edit_form *form);
