// drevlund_documents.cpp: open, save, close and reopen of the map document.

#include "drevlund_documents.h"

#include "drevlund.h"
#include "drevlund_commands.h"
#include "drevlund_connectors.h"
#include "drevlund_mesh_utilities.h"
#include "mesh_lighting.h"
#include "overhead_view.h"
#include "drevlund_preferences.h"
#include "map_action_templates.h"
#include "map_actions_window.h"
#include "drevlund_tools.h"
#include "editor_windows.h"
#include "tag_dialogs.h"

#include "cseries/windows_dialogs.h"
#include "error_manager.h"
#include "mesh.h"
#include "mesh_editing.h"
#include "shapes.h"
#include "tag_files/tag_files.h"
#include "tag_files/tag_groups.h"
#include "vael.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#define SELECT_MESH_PROMPT "Select a mesh:"
#define WARNING_CAPTION "Warning"

struct document_globals
{
	bool modified;
	bool shading_changed;
	int32_t tag_index;  // the open map's tag, NONE without one
	tag subgroup_tag;   // the same across remounts of the tag store
	char name[MAXIMUM_TAG_NAME_LENGTH + 1];
};

static document_globals document = {false, false, NONE, static_cast<tag>(NONE), {0}};

static bool map_open(void)
{
	return drevlund_get_globals()->open_document_count > 0;
}

void drevlund_set_modified(bool modified)
{
	if (document.modified == modified) return;
	document.modified = modified;
	// The flag drives the Save item.
	drevlund_update_menu_state();
}

bool drevlund_is_modified(void)
{
	return document.modified;
}

void drevlund_set_shading_changed(bool changed)
{
	document.shading_changed = changed;
}

bool drevlund_shading_changed(void)
{
	return document.shading_changed;
}

const char *drevlund_map_name(void)
{
	return map_open() ? document.name : nullptr;
}

static void clear_change_flags(void)
{
	document.shading_changed = false;
	drevlund_set_modified(false);
}

// Tells the user what went wrong with the map; the reason is the message of
// the error that was pending, which the log also holds.
static void warn_about_map(const char *what, const char *reason)
{
	char text[1024];
	if (reason && *reason)
	{
		snprintf(text, sizeof(text), "%s '%s'.\n\n%s", what, document.name, reason);
	}
	else
	{
		snprintf(text, sizeof(text), "%s '%s'.\n\nSee the log for the reason.", what, document.name);
	}
	message_box(_message_box_owner_screen_window, WARNING_CAPTION, text, _message_box_icon_warning, _message_box_buttons_ok);
}

// Every window that belongs to an open map, which close hides.
static const editor_window map_windows[] = {_tools_window, _overhead_window, _scenery_window, _terrain_window, _map_actions_window};

static void hide_map_windows(void)
{
	for (editor_window window : map_windows) editor_hide_window(window);
}

static void show_map_windows(void)
{
	// The editor state starts on tool 0 (Preview), which has no option list
	// and needs neither the terrain types nor the map actions window.
	editor_show_window(_tools_window);
	editor_show_window(_overhead_window);
	editor_show_window(_screen_window);
}

static bool start_game_on_map(int32_t tag_index)
{
	new_game_parameters parameters;
	vael_editor_game_parameters(&parameters, document.subgroup_tag);
	bool started = vael_start_game(&parameters);
	if (started)
	{
		vael_game_data()->state = _game_state_running;
		vael_start_recording_actions();
	}
	return started;
}

// Everything the map needs around the game, before the windows show.
static void set_up_editor(void)
{
	drevlund_preferences_load();
	mesh_utilities_new_map();
	load_mesh_lighting(); // a map without its light opens all the same
	drevlund_connectors_open();
	map_action_templates_new_map();
	map_actions_window_reset();

	char caption[MAXIMUM_TAG_NAME_LENGTH + 16];
	snprintf(caption, sizeof(caption), MESH_CAPTION_FORMAT, document.name);
	editor_set_windows_caption(caption);
}

bool drevlund_open_map_tag(int32_t tag_index)
{
	if (!VCHECK(!map_open())) return false;
	if (tag_index == NONE) return false;

	document.subgroup_tag = tag_file_get_subgroup_tag(tag_index);
	snprintf(document.name, sizeof(document.name), "%s", tag_file_get_name(tag_index));
	drevlund_get_globals()->open_document_count++;
	drevlund_get_globals()->first_frame_drawn = false;

	if (!start_game_on_map(tag_index))
	{
		// A map that did not load is no document: every module goes back to
		// its no-game state and the editor stays usable.
		char reason[512];
		snprintf(reason, sizeof(reason), "%s", error_pending_message());
		vael_stop_recording_actions();
		vael_dispose_game();
		drevlund_get_globals()->open_document_count--;
		warn_about_map("Could not open the map", reason);
		document.tag_index = NONE;
		document.subgroup_tag = static_cast<tag>(NONE);
		document.name[0] = 0;
		drevlund_update_menu_state();
		return false;
	}

	// Starting the game mounted the tag store again.
	document.tag_index = mesh_get_tag_index();
	set_up_editor();
	overhead_view_new_map();
	overhead_view_open_map();
	show_map_windows();
	drevlund_tools_new_map();
	document.shading_changed = false;
	document.modified = false;
	drevlund_update_menu_state();

	// A map another editor saved may need repairs to open; the user hears
	// of them once, and saving keeps them.
	std::string repairs = mesh_load_repairs();
	if (!repairs.empty())
	{
		repairs += "\n\nThe log names each repair; saving the map keeps them.";
		warn_about_map("Repaired the map", repairs.c_str());
		// The map differs from its file: Save is offered, and closing asks.
		drevlund_set_modified(true);
	}
	return true;
}

enum
{
	MAXIMUM_PREPARED_COLLECTION_BYTES = 128 << 20,
	MAXIMUM_PREPARED_MESH_BYTES = 32 << 20,
};

struct largest_tags
{
	int32_t collection, mesh;
};

static bool note_largest_tags(int32_t, const tag_info *info, void *context)
{
	largest_tags *largest = static_cast<largest_tags *>(context);
	if (info->group_tag == COLLECTION_GROUP_TAG) largest->collection = std::max(largest->collection, info->size);
	if (info->group_tag == MESH_GROUP_TAG) largest->mesh = std::max(largest->mesh, info->size);
	return false;
}

int32_t drevlund_prepare_for_maps(void)
{
	largest_tags largest = {0, 0};
	tag_file_query_with_predicate(note_largest_tags, &largest, nullptr, NONE);
	// A tag holds its data and a little more.
	int32_t collection = std::min<int32_t>(largest.collection, MAXIMUM_PREPARED_COLLECTION_BYTES);
	int32_t mesh = std::min<int32_t>(largest.mesh, MAXIMUM_PREPARED_MESH_BYTES);
	if (collection > 0) collections_prepare_data_block(collection);
	if (mesh > 0) mesh_prepare_blocks(mesh);
	return collection + mesh;
}

void drevlund_open_map(void)
{
	if (map_open()) return;
	int32_t tag_index = tag_dialog_choose(SELECT_MESH_PROMPT, MESH_GROUP_TAG, nullptr);
	if (tag_index == NONE) return;
	// The first frame logs how long the map took from here.
	drevlund_get_globals()->open_chosen_microseconds = drevlund_microseconds_now();
	drevlund_get_globals()->open_chosen_clock = std::clock();
	if (!drevlund_open_map_tag(tag_index)) drevlund_get_globals()->open_chosen_microseconds = 0;
}

bool drevlund_write_map(void)
{
	bool written = mesh_rebuild_lod();
	drevlund_connectors_before_save();
	return written && mesh_save();
}

bool drevlund_save_map(void)
{
	if (!VCHECK(map_open())) return false;

	// A save starts with nothing pending so that its own failure is the
	// reason the user sees.
	error_consume();
	if (drevlund_write_map())
	{
		// A map from an archive now lives in its local copy.
		document.tag_index = mesh_get_tag_index();
		clear_change_flags();
		return true;
	}

	char reason[512];
	snprintf(reason, sizeof(reason), "%s", error_pending_message());
	error_consume();
	warn_about_map("Could not save the map", reason);
	drevlund_update_menu_state();
	return false;
}

bool drevlund_close_map(void)
{
	if (!map_open()) return true;

	if (document.modified)
	{
		char question[MAXIMUM_TAG_NAME_LENGTH + 64];
		snprintf(question, sizeof(question), SAVE_BEFORE_CLOSING_FORMAT, document.name);
		switch (message_box(_message_box_owner_screen_window, WARNING_CAPTION, question, _message_box_icon_warning,
			_message_box_buttons_yes_no_cancel))
		{
		case _message_box_result_yes:
			// A failed save keeps the map open: closing now would throw the work away.
			if (!drevlund_save_map()) return false;
			break;
		case _message_box_result_no:
			break;
		default:
			return false;
		}
	}

	clear_change_flags();
	drevlund_connectors_close();
	drevlund_tools_dispose_map();
	mesh_utilities_dispose_map();
	mesh_lighting_dispose_map();
	overhead_view_dispose_map();
	map_action_templates_dispose_map();
	drevlund_preferences_save();
	drevlund_preferences_dispose();
	vael_dispose_game();
	vael_stop_recording_actions();
	hide_map_windows();
	drevlund_get_globals()->open_document_count--;
	document.tag_index = NONE;
	document.name[0] = 0;
	drevlund_update_menu_state();
	return true;
}

bool drevlund_reopen_map(void)
{
	if (!map_open()) return false;
	tag subgroup_tag = document.subgroup_tag;
	if (!drevlund_close_map()) return false;
	return drevlund_open_map_tag(tag_file_find(MESH_GROUP_TAG, subgroup_tag));
}
