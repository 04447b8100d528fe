// map_actions_export.cpp: writing the map actions text, and the export and
// import commands.
#include "map_actions_export.h"

#include "drevlund.h"
#include "drevlund_documents.h"
#include "map_action_parser.h"
#include "map_action_templates.h"

#include "cseries/windows_dialogs.h"
#include "error_manager.h"
#include "map_actions/map_action_ui.h"
#include "map_actions/map_actions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The growth step of the text buffer, the dash count that marks an action with an empty name, and
// the most lines one message box lists.
enum
{
	EXPORT_BUFFER_STEP = 32768,
	EMPTY_NAME_DASHES = 65,
	MAXIMUM_PROBLEM_LINES_SHOWN = 40,
};

#define WARNING_CAPTION "Warning"

// In the order the flags line writes them.
const int16_t exported_flag_bits[NUMBER_OF_EDITABLE_MAP_ACTION_FLAGS] = {
	_map_action_activates_only_once_bit, _map_action_initially_active_bit, _map_action_no_initial_delay_bit,
	_map_action_only_initial_delay_bit, _map_action_deleted_on_deactivation_bit,
};
// Index for index the partner of exported_flag_bits: keyword i is written when bit i of that array
// is set, so both arrays have to be changed together.
const char *const exported_flag_keywords[NUMBER_OF_EDITABLE_MAP_ACTION_FLAGS] = {
	"activates_only_once", "initially_active", "no_initial_delay", "only_initial_delay", "deleted_on_deactivation",
};

// Run by map_actions_changed after the document is marked modified; null means nobody listens.
void (*changed_hook)(void) = nullptr;

// The action's own name parameter (links are not followed): its position,
// or NONE when it has none.
int16_t own_name(int16_t action_index, std::string *name)
{
	name->clear();
	// Empty parameters are included in the search so that a name parameter without text still
	// yields its position.
	std::vector<map_action_parameter_reference> found;
	map_action_search_parameters(action_index, _parameter_string, static_cast<int32_t>(MAP_ACTION_NAME_FIELD),
		FLAG(_search_without_links_bit) | FLAG(_search_includes_empty_bit), &found);
	if (found.empty()) return NONE;
	*name = map_action_element_text(action_index, found[0].position, 0, _map_action_text_export);
	// A name that can't be turned into text counts as empty, which makes export_action write the
	// dashes line for it.
	if (*name == MAP_ACTION_ERROR_TEXT) name->clear();
	return found[0].position;
}

void append_line(std::string *text, const std::string &indentation, int tabs, const std::string &line)
{
	// Grows in steps of EXPORT_BUFFER_STEP to keep the many small appends from reallocating one by
	// one; the 16 leaves slack for tabs and the line end.
	if (text->capacity() - text->size() < line.size() + 16) text->reserve(text->capacity() + EXPORT_BUFFER_STEP + line.size());
	*text += indentation;
	text->append(static_cast<size_t>(tabs), '\t');
	*text += line;
	*text += "\r\n";
}

void export_action(std::string *text, int16_t index)
{
	const map_action *action = get_map_action(index);
	// Clamping keeps a negative stored indentation from becoming a huge tab count in the cast to
	// size_t, and caps one that is too large.
	std::string indentation(static_cast<size_t>(std::clamp<int>(action->indentation, 0, MAXIMUM_MAP_ACTION_INDENTATION)), '\t');
	std::string name;
	int16_t name_position = own_name(index, &name);
	// A nameless action is cut down to its dashes line: type, flags, times and parameters are not
	// written.
	if (name.empty())
	{
		append_line(text, indentation, 0, "{}" + std::string(EMPTY_NAME_DASHES, '-'));
		append_line(text, "", 0, "");
		return;
	}
	const map_action_template *templat = nullptr;
	if (action->type == NONE)
	{
		append_line(text, indentation, 0, name);
	}
	else
	{
		templat = map_action_template_of_action(index);
		char code[MAXIMUM_FOUR_CHARACTER_CODE_TEXT];
		// Without a template the type is written as its code, which the
		// import reads back.
		const char *type_name = templat && !templat->strings.empty() ? templat->strings[0].c_str() : four_character_code_to_text(action->type, code);
		append_line(text, indentation, 0, name + " [" + type_name + "]");

		std::string flags;
		// Joined in the order of the arrays: an action with the first and the third flag set gives
		// "activates_only_once, no_initial_delay".
		for (int flag = 0; flag < NUMBER_OF_EDITABLE_MAP_ACTION_FLAGS; flag++)
		{
			if (!TEST_FLAG(action->flags, exported_flag_bits[flag])) continue;
			if (!flags.empty()) flags += ", ";
			flags += exported_flag_keywords[flag];
		}
		if (!flags.empty()) append_line(text, indentation, 1, flags);
		// The deactivation keywords start at index 2 of the keyword list, so mode 1 fetches
		// keyword 3.
		append_line(text, indentation, 1, map_action_keyword(action->deactivation_mode + MAP_ACTION_FIRST_DEACTIVATION_KEYWORD));
		double lower, upper;
		map_action_get_trigger_times(index, &lower, &upper);
		char times[96];
		// Two decimals, so times of 0.5 and 2 seconds become "0.50, 2.00".
		snprintf(times, sizeof(times), "%3.2f, %3.2f", lower, upper);
		append_line(text, indentation, 1, times);
	}
	append_line(text, indentation, 0, "{");
	for (int16_t position = 0; position < action->parameter_count; position++)
	{
		map_action_parameter_header header;
		// The name already stands in the action's first line, so its parameter is left out here,
		// as is one whose header can't be read.
		if (position == name_position || !map_action_get_parameter(index, position, &header)) continue;
		std::string label;
		// An empty label would read as no line at all.
		if (!map_action_parameter_label(templat, header.field_name, header.type, &label) || label.empty())
		{
			char field[MAXIMUM_FOUR_CHARACTER_CODE_TEXT];
			label = std::string("(") + four_character_code_to_text(header.field_name, field) + ", " + map_action_text_type_name(header.type) + ")";
		}
		append_line(text, indentation, 1, label);
		int16_t entries = map_action_element_entry_count(index, position);
		for (int16_t element = 0; element < entries; element++)
		{
			append_line(text, indentation, 2, map_action_element_text(index, position, element, _map_action_text_export));
		}
	}
	append_line(text, indentation, 0, "}");
	append_line(text, "", 0, "");
}

void warn(const std::string &text)
{
	message_box(_message_box_owner_screen_window, WARNING_CAPTION, text.c_str(), _message_box_icon_warning, _message_box_buttons_ok);
}

std::string suggested_file_name(void)
{
	char name[MAXIMUM_FILE_DIALOG_PATH_LENGTH];
	snprintf(name, sizeof(name), MAP_ACTIONS_FILE_NAME_FORMAT, drevlund_map_name() ? drevlund_map_name() : "map");
	return name;
}

} // namespace

std::string map_actions_export_text(std::vector<std::string> *warnings)
{
	std::string text;
	text.reserve(EXPORT_BUFFER_STEP);
	// Takes the warnings when the caller passes null; they are then dropped instead of popping up
	// as boxes.
	std::vector<std::string> collected;
	map_action_warnings_collect(warnings ? warnings : &collected);
	for (int16_t index = 0; index < map_action_count(); index++) export_action(&text, index);
	// Goes back to boxes before returning, since the collector may be the local vector, which dies
	// here.
	map_action_warnings_collect(nullptr);
	return text;
}

bool map_actions_write_text_file(const char *path, const std::string &text, std::string *error)
{
	// Writing beside the target and renaming at the end keeps an existing file whole when the
	// write fails halfway.
	std::string temporary = std::string(path) + ".writing";
	FILE *stream = fopen(temporary.c_str(), "wb");
	if (!stream)
	{
		*error = std::string("can't create '") + temporary + "': " + strerror(errno);
		return false;
	}
	bool written = fwrite(text.data(), 1, text.size(), stream) == text.size();
	// Saved at once, because fclose, rename and remove may overwrite errno before the message is
	// built.
	int saved_errno = errno;
	// fclose comes first in the condition so that the stream is closed even after a short write.
	// Its own failure counts too, as buffered bytes may be written out only here.
	if (fclose(stream) != 0 && written)
	{
		written = false;
		saved_errno = errno;
	}
	if (written && rename(temporary.c_str(), path) != 0)
	{
		written = false;
		saved_errno = errno;
	}
	if (!written)
	{
		*error = std::string("can't write '") + path + "': " + strerror(saved_errno);
		// Also reached after a failed rename, so the temporary is removed in that case too.
		remove(temporary.c_str());
	}
	return written;
}

bool map_actions_read_text_file(const char *path, std::string *text, std::string *error)
{
	FILE *stream = fopen(path, "rb");
	if (!stream)
	{
		*error = std::string("can't open '") + path + "': " + strerror(errno);
		return false;
	}
	text->clear();
	char buffer[65536];
	size_t count;
	bool too_long = false;
	while ((count = fread(buffer, 1, sizeof(buffer), stream)) > 0)
	{
		// Tested before appending, so text stays within the limit and a file of exactly that size
		// is accepted.
		if (text->size() + count > MAXIMUM_MAP_ACTION_TEXT_SIZE)
		{
			too_long = true;
			break;
		}
		text->append(buffer, count);
	}
	// fread returns 0 at the end of the file as well as on an error; ferror tells them apart and
	// has to be asked before fclose.
	bool failed = ferror(stream) != 0;
	fclose(stream);
	if (too_long) *error = std::string("'") + path + "' is longer than " + std::to_string(MAXIMUM_MAP_ACTION_TEXT_SIZE) + " bytes";
	else if (failed) *error = std::string("can't read '") + path + "'";
	return !too_long && !failed;
}

void map_actions_install_changed_hook(void (*hook)(void))
{
	changed_hook = hook;
}

void map_actions_changed(void)
{
	drevlund_set_modified(true);
	if (changed_hook) changed_hook();
}

void drevlund_export_map_actions(void)
{
	if (!VCHECK(drevlund_get_globals()->open_document_count > 0)) return;
	std::string suggested = suggested_file_name();
	file_dialog_request request = {EXPORT_MAP_ACTIONS_PROMPT, suggested.c_str(), "Text files", "*.txt", "txt", false, true};
	char path[MAXIMUM_FILE_DIALOG_PATH_LENGTH];
	if (!file_dialog_save(&request, path, sizeof(path))) return;

	std::vector<std::string> warnings;
	std::string text = map_actions_export_text(&warnings);
	std::string error;
	if (!map_actions_write_text_file(path, text, &error))
	{
		warn("Could not export the map actions.\n\n" + error);
		return;
	}
	if (!warnings.empty())
	{
		std::string message = std::string("The map actions were exported to '") + path + "', with these warnings:\n\n";
		for (size_t index = 0; index < warnings.size() && index < MAXIMUM_PROBLEM_LINES_SHOWN; index++) message += warnings[index] + "\n";
		warn(message);
	}
}

void drevlund_import_map_actions(void)
{
	if (!VCHECK(drevlund_get_globals()->open_document_count > 0)) return;
	std::string suggested = suggested_file_name();
	file_dialog_request request = {IMPORT_MAP_ACTIONS_PROMPT, suggested.c_str(), "Text files", "*.txt", "txt", true, false};
	char path[MAXIMUM_FILE_DIALOG_PATH_LENGTH];
	if (!file_dialog_open(&request, path, sizeof(path))) return;

	std::string text, error;
	if (!map_actions_read_text_file(path, &text, &error))
	{
		warn("Could not import the map actions.\n\n" + error);
		return;
	}
	parsed_map_action_script script;
	map_action_text_parse(text.data(), static_cast<int32_t>(text.size()), &script);
	// Runs before the problems are looked at, so the question is asked about the script as it
	// would be applied.
	map_action_script_fit(&script);
	if (!script.problems.empty())
	{
		std::string question = std::string("Reading '") + path + "' found " + std::to_string(script.problems.size()) +
			(script.problems.size() == 1 ? " problem" : " problems") + ":\n\n" +
			map_action_problems_text(script.problems, MAXIMUM_PROBLEM_LINES_SHOWN) + "\nReplace the map's " +
			std::to_string(map_action_count()) + " map actions with the " + std::to_string(script.actions.size()) + " that were read?";
		// Any answer but Yes leaves the map untouched, since nothing has been applied yet.
		if (message_box(_message_box_owner_screen_window, WARNING_CAPTION, question.c_str(), _message_box_icon_warning,
				_message_box_buttons_yes_no) != _message_box_result_yes)
		{
			return;
		}
	}
	// Clears errors left from earlier work, so that the message after a failed apply tells the
	// reason of this import.
	error_consume();
	if (!map_action_script_apply(script))
	{
		warn(std::string("Could not import the map actions; the map's actions are unchanged.\n\n") + error_pending_message());
		error_consume();
		return;
	}
	map_actions_changed();
}
