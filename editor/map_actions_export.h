// map_actions_export.h: the map's actions as a text file, and the two
// commands of the "Mesh" menu that write and read it.
//
// The file is 8-bit text with CR LF line ends. Per action, indented by as
// many tabs as the action's indentation:
//     NAME [TEMPLATE NAME]                  (just NAME without a type)
//     <tab>FLAG, FLAG                        (only when a flag is set)
//     <tab>DEACTIVATION KEYWORD
//     <tab>LOWER, UPPER                      (trigger times in seconds)
//     {
//     <tab>PARAMETER LABEL                   (per parameter but the name)
//     <tab><tab>VALUE                        (per element; a text in one line)
//     }
//     (an empty line)
// An action with an empty name is one line, "{}" and 65 dashes.
#pragma once

#include <string>
#include <vector>

#define EXPORT_MAP_ACTIONS_PROMPT "Export map actions as:"
#define IMPORT_MAP_ACTIONS_PROMPT "Import map actions:"
#define MAP_ACTIONS_FILE_NAME_FORMAT "%s actions.txt"

// The text of every action of the map. Template warnings are appended to
// warnings (once each) instead of being shown.
std::string map_actions_export_text(std::vector<std::string> *warnings);

// Writes the file beside its place and renames it there; false with the
// reason in error.
bool map_actions_write_text_file(const char *path, const std::string &text, std::string *error);
// Reads a whole text file of at most MAXIMUM_MAP_ACTION_TEXT_SIZE bytes;
// false with the reason in error.
bool map_actions_read_text_file(const char *path, std::string *text, std::string *error);

// The commands: ask for a file, write or read it, and tell the user what
// went wrong. The import replaces the map's actions only when the file had
// no problems or the user accepts them after seeing them all.
void drevlund_export_map_actions(void);
void drevlund_import_map_actions(void);

// Called after the import changed the map's actions (the window refreshes);
// null for none.
void map_actions_install_changed_hook(void (*hook)(void));
void map_actions_changed(void);
