// tag_dialogs.h: the two modal pickers of the document operations. The tag
// picker chooses one tag of a group; the tag namer asks for the name of a new
// tag and creates it. The window layer installs the dialogs; without them
// (the command-line tool, the tests) both answer Cancel.
#pragma once

#include "cseries/cseries.h"

#include <cstdint>
#include <string>
#include <vector>

// Whether a tag belongs in the picker's list.
typedef bool (*tag_dialog_filter)(int32_t tag_index);

struct tag_dialog_services
{
	// The chosen tag's index, or NONE on Cancel.
	int32_t (*choose_tag)(const char *prompt, tag group_tag, tag_dialog_filter filter);
	// The new tag's index, or NONE on Cancel.
	int32_t (*name_tag)(const char *prompt, tag group_tag, const char *default_text, int16_t version);
};

// Installs the window layer's dialogs; null goes back to answering Cancel.
void tag_dialogs_install(const tag_dialog_services *services);

int32_t tag_dialog_choose(const char *prompt, tag group_tag, tag_dialog_filter filter);
int32_t tag_dialog_name(const char *prompt, tag group_tag, const char *default_text, int16_t version);

enum
{
	MAXIMUM_TAG_NAMER_LENGTH = 31,
};

struct tag_dialog_entry
{
	std::string name;
	int32_t tag_index;
};

// The picker's list: the winning tags of the group that pass the filter,
// sorted by name.
std::vector<tag_dialog_entry> tag_dialog_list(tag group_tag, tag_dialog_filter filter);

// The namer's OK: text stripped of leading and trailing white space; empty
// when nothing is left.
std::string tag_namer_strip(const char *text);
// Whether the name is one of the group's names (exactly, case included),
// which asks the user before replacing.
bool tag_namer_name_in_use(tag group_tag, const std::string &name);
// Creates the tag; NONE (reported by the tag store) when it cannot.
int32_t tag_namer_create(tag group_tag, const std::string &name, int16_t version);
