// tag_dialogs.cpp: the pickers' lists and the namer's checks; the windows
// themselves belong to the window layer.

#include "tag_dialogs.h"

#include "tag_files/tag_files.h"

#include <algorithm>
#include <cctype>
#include <cstring>

// Forwards the two modal pickers to whatever dialogs are installed, and supplies the logic such
// dialogs need: a filtered, sorted list of tags, and the cleaning, checking and creating of a new
// name. For a new tag the text goes through tag_namer_strip, then tag_namer_name_in_use, then
// tag_namer_create, which itself neither strips nor looks for duplicates. The installed pointer is
// the only state, and it is not copied, so the services must outlive their use.
static const tag_dialog_services *installed_services = nullptr;

void tag_dialogs_install(const tag_dialog_services *services)
{
	installed_services = services;
}

int32_t tag_dialog_choose(const char *prompt, tag group_tag, tag_dialog_filter filter)
{
	// Each dialog is tested on its own, so services that fill in only one of the two still work.
	if (!installed_services || !installed_services->choose_tag) return NONE;
	return installed_services->choose_tag(prompt, group_tag, filter);
}

int32_t tag_dialog_name(const char *prompt, tag group_tag, const char *default_text, int16_t version)
{
	if (!installed_services || !installed_services->name_tag) return NONE;
	return installed_services->name_tag(prompt, group_tag, default_text, version);
}

std::vector<tag_dialog_entry> tag_dialog_list(tag group_tag, tag_dialog_filter filter)
{
	std::vector<tag_dialog_entry> entries;
	tag_info query;
	tag_info_new_filter(&query);
	query.group_tag = group_tag;

	// The first query, without a buffer, only counts; the second fills an array of that size, and
	// its own result bounds the loop.
	int32_t count = tag_file_query(&query, nullptr, -1);
	if (count <= 0) return entries;
	std::vector<int32_t> indices(static_cast<size_t>(count));
	count = tag_file_query(&query, indices.data(), count);
	for (int32_t position = 0; position < count; position++)
	{
		int32_t tag_index = indices[static_cast<size_t>(position)];
		if (filter && !filter(tag_index)) continue;
		entries.push_back({tag_file_get_name(tag_index), tag_index});
	}
	// Names compare byte by byte, so "Zed" comes before "apple"; equal names keep the order of the
	// query.
	std::stable_sort(entries.begin(), entries.end(),
		[](const tag_dialog_entry &a, const tag_dialog_entry &b) { return a.name < b.name; });
	return entries;
}

std::string tag_namer_strip(const char *text)
{
	if (!text) return std::string();
	std::string name(text);
	// The casts to unsigned char are needed because isspace is undefined for negative values. Text
	// of white space only moves first to the end, and the second loop then stops at once, leaving
	// an empty name.
	size_t first = 0;
	while (first < name.size() && isspace(static_cast<unsigned char>(name[first]))) first++;
	size_t last = name.size();
	while (last > first && isspace(static_cast<unsigned char>(name[last - 1]))) last--;
	name = name.substr(first, last - first);
	// The limit applies after stripping, so leading spaces don't use it up: three spaces and a
	// 31-character name keep all 31 characters.
	if (name.size() > MAXIMUM_TAG_NAMER_LENGTH) name.resize(MAXIMUM_TAG_NAMER_LENGTH);
	return name;
}

bool tag_namer_name_in_use(tag group_tag, const std::string &name)
{
	for (const tag_dialog_entry &entry : tag_dialog_list(group_tag, nullptr))
	{
		if (entry.name == name) return true;
	}
	return false;
}

int32_t tag_namer_create(tag group_tag, const std::string &name, int16_t version)
{
	if (name.empty()) return NONE;
	return tag_file_new(group_tag, name.c_str(), version);
}
