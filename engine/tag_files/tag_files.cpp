// tag_files.cpp: the tag header table, local tag files, lookups, reads and
// writes, the mount sequence and exclusive mode. Monolithic files are in
// monolithic_files.cpp.

#include "tag_files.h"

#include "tag_files_private.h"
#include "tag_groups.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// Keeps a table of tag headers and serves lookups, reads and writes from it, whether a tag's data
// lies in a local file or a monolithic one. Headers may share a group and subgroup tag; the
// shadowed flag and the winners index pick the one callers see, so the table and its indexes must
// change together. tag_files_initialize comes first, then tag_files_open, which mounts install
// files, patches, plugins and last the local tags. Writing to a monolithic tag first makes a local
// copy that wins over it. One local file at most stays open between calls.
tag_file_globals_record tag_file_globals = {};

// A check whose log line carries the given text rather than the code's.
#define CHECK_AS(condition, text) \
	(static_cast<bool>(condition) ? true : (log_line(__FILE__, __LINE__, "assert: %s", (text)), false))

// Looked up by the _tag_file_string_ constants, so the order counts. tag_files_initialize copies
// the table into the globals and makes a folder for each entry from _tag_file_string_local to
// _tag_file_string_tags.
static const char *const tag_file_strings[NUMBER_OF_TAG_FILE_STRINGS] = {
	"local",
	"plugins",
	"tags",
	"small install",
	"medium install",
	"large install",
	"international small install",
	"international large install",
	"vael2",
	"",
};

// Whole writes go to this name beside the tag's file first. It is longer
// than any tag name, so a file left behind by a crash is never taken for a
// tag by the scan.
static const char incomplete_write_suffix[] = ".incomplete-write-of-a-local-tag";
// The sizeof counts the NUL, so one is taken off. That leaves 32 characters, one more than the 31
// a tag name may have.
static_assert(sizeof(incomplete_write_suffix) - 1 > MAXIMUM_TAG_NAME_LENGTH);

// Names ---------------------------------------------------------------------------

bool sanitize_tag_name(char *name)
{
	// Works in place: the name is cut at the limit, characters that can't stand in a file name
	// become underscores, and spaces and periods at the end are stripped. "a:b. " comes out as
	// "a_b".
	bool changed = false;

	if (!VCHECK(name)) return false;
	size_t length = 0;
	for (; name[length]; length++)
	{
		// Reached only when there is a character at index MAXIMUM_TAG_NAME_LENGTH, so a name of
		// exactly that length stays whole. Writing the NUL there is within the string, as a
		// character was just read from that place.
		if (length >= MAXIMUM_TAG_NAME_LENGTH)
		{
			// One byte is one character in the scripts we know.
			name[length] = 0;
			changed = true;
			break;
		}
		// strchr would also find the NUL that ends its set, but the loop condition keeps a zero
		// character from getting this far.
		if (strchr("\\/|\"<>*?:", name[length]))
		{
			name[length] = '_';
			changed = true;
		}
	}
	while (length > 0 && (name[length - 1] == ' ' || name[length - 1] == '.')) name[--length] = 0;
	// Stripping can leave nothing, as with ". .". tag_file_new and tag_file_set_info therefore
	// test for an empty name after sanitizing.
	return changed;
}

// A name is valid when sanitizing would leave it byte for byte as it is. The empty name passes
// too, so callers that need a file name test for it themselves.
bool tag_name_is_valid(const char *name)
{
	char copy[MAXIMUM_TAG_NAME_LENGTH + 2];

	// Bounds the length before strcpy: the scan passes file names here, which may be far longer
	// than the copy.
	if (strnlen(name, MAXIMUM_TAG_NAME_LENGTH + 1) > MAXIMUM_TAG_NAME_LENGTH) return false;
	strcpy(copy, name);
	return !sanitize_tag_name(copy) && strcmp(copy, name) == 0;
}

// Builds a readable code from the first three words, in lower case and padded with spaces: two
// characters of the first word, then one each of the second and third. "Iron Gate Key" gives
// "irgk", "Iron Gate" gives "irga" and "Axe" gives "axe ". The code need not be free; tag_file_new
// sees to that.
tag make_subgroup_tag(const char *name)
{
	static const char separators[] = " \t\n()[]{}?!:;-";
	char lowered[MAXIMUM_TAG_NAME_LENGTH + 1];
	char code[4] = {' ', ' ', ' ', ' '};

	if (!VCHECK(name)) return FOUR_CHARACTER_CODE(' ', ' ', ' ', ' ');
	size_t length = 0;
	for (; length < MAXIMUM_TAG_NAME_LENGTH && name[length]; length++)
	{
		lowered[length] = static_cast<char>(tolower(static_cast<unsigned char>(name[length])));
	}
	lowered[length] = 0;

	int position = 0;
	for (const char *word = lowered; position < 4;)
	{
		word += strspn(word, separators);
		size_t word_length = strcspn(word, separators);
		// No words are left. What earlier words wrote stays, and a name without any word gives
		// four spaces.
		if (!word_length) break;
		// A word may spill into places that later words then overwrite. The first copies up to
		// four characters, the second up to two from place 2, the third one at place 3. So a
		// single word fills the whole code by itself.
		size_t copied = std::min(word_length, static_cast<size_t>(4 - position));
		memcpy(code + position, word, copied);
		position = position < 2 ? 2 : position + 1;
		word += word_length;
	}
	return FOUR_CHARACTER_CODE(code[0], code[1], code[2], code[3]);
}

// The header table ------------------------------------------------------------------

static uint64_t pair_key(tag group_tag, tag subgroup_tag)
{
	// The group tag takes the high 32 bits and the subgroup tag the low ones, so different pairs
	// can't share a key. The cast must come before the shift, since a 32-bit value can't be
	// shifted by 32.
	return (static_cast<uint64_t>(group_tag) << 32) | subgroup_tag;
}

// The key is the four raw bytes of the group tag followed by the name in lower case, which makes
// lookups by name blind to case. As the group part has a fixed length, two different pairs of
// group and name can't run together into one key.
static std::string name_key(tag group_tag, const char *name)
{
	std::string key(4, ' ');
	memcpy(key.data(), &group_tag, sizeof(group_tag));
	for (const char *c = name; *c; c++) key.push_back(static_cast<char>(tolower(static_cast<unsigned char>(*c))));
	return key;
}

// Keeps the list ascending. sorted_erase searches it by halves, and recompute_precedence and the
// queries count on visiting slots in order.
static void sorted_insert(std::vector<int16_t> &slots, int16_t slot)
{
	// Mounting adds slots in ascending order: appending is the usual case.
	if (slots.empty() || slots.back() < slot) slots.push_back(slot);
	else slots.insert(std::lower_bound(slots.begin(), slots.end(), slot), slot);
}

// Takes one slot out of the list under key; a key or slot that isn't there is ignored. The key
// goes with its last slot, so a key found in an index has at least one slot, which
// recompute_precedence relies on when it uses its winner without a test.
template <typename map_type, typename key_type>
static void sorted_erase(map_type &map, const key_type &key, int16_t slot)
{
	auto found = map.find(key);
	if (found == map.end()) return;
	std::vector<int16_t> &slots = found->second;
	auto position = std::lower_bound(slots.begin(), slots.end(), slot);
	if (position != slots.end() && *position == slot) slots.erase(position);
	if (slots.empty()) map.erase(found);
}

static tag_header *tag_header_in_slot(int16_t slot)
{
	return static_cast<tag_header *>(datum_try_and_get(&tag_file_globals.tag_headers, slot));
}

// A tag index holds the header's identifier in the high 16 bits and the slot in the low 16:
// identifier 0x8001 in slot 5 gives 0x80010005. The casts to unsigned keep a sign bit from
// spreading into the other half.
int32_t tag_index_from_slot(int16_t slot)
{
	tag_header *header = tag_header_in_slot(slot);
	if (!header) return NONE;
	return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(header->identifier)) << 16) | static_cast<uint16_t>(slot));
}

// Turns a tag index into its header, or null for NONE, a table not in use, a slot out of range or
// free, or a stale index. With winners_only a shadowed header counts as missing too. An identifier
// part of 0 skips the stale test, so a bare slot number is accepted.
tag_header *tag_header_from_index(int32_t tag_index, bool winners_only)
{
	if (tag_index == NONE || !tag_file_globals.tag_headers.data || tag_file_globals.tag_headers.count == NONE) return nullptr;
	int32_t slot = tag_index & 0xFFFF;
	uint16_t identifier = static_cast<uint16_t>(static_cast<uint32_t>(tag_index) >> 16);
	// The mask allows 0 to 65535. Checking against the table's size first keeps the cast to
	// int16_t below from turning a large slot negative.
	if (slot >= tag_file_globals.tag_headers.maximum_count) return nullptr;
	tag_header *header = tag_header_in_slot(static_cast<int16_t>(slot));
	// A stale index must not reach the header that took over its slot.
	if (!header || (identifier && static_cast<uint16_t>(header->identifier) != identifier)) return nullptr;
	if (winners_only && TEST_FLAG(header->flags, _tag_header_is_shadowed_bit)) return nullptr;
	return header;
}

// Visits the slots with the pair in slot order: every header is shadowed but
// the winner. The first is the candidate; a later one replaces it when it is
// local, or when neither is local and its file was mounted later.
static void recompute_precedence(tag group_tag, tag subgroup_tag)
{
	// Must run after each change to a pair's slot list, as it is what brings the flags and the
	// winners index back in line with it.
	tag_header_indexes *indexes = tag_file_globals.indexes;
	uint64_t key = pair_key(group_tag, subgroup_tag);
	auto found = indexes->pair_slots.find(key);
	if (found == indexes->pair_slots.end())
	{
		// The pair's last header is gone; an entry left here would make tag_file_find return a
		// slot that is free or holds another tag.
		indexes->winners.erase(key);
		return;
	}

	int16_t winner = NONE;
	tag_header *winner_header = nullptr;
	for (int16_t slot : found->second)
	{
		tag_header *header = tag_header_in_slot(slot);
		SET_FLAG(header->flags, _tag_header_is_shadowed_bit, true);
		// With owners 2, 5 and 3 in slot order the candidate goes from 2 to 5, and 3 does not
		// replace it. A local header takes over whatever came before, so of two local ones the
		// later slot wins. Of two headers from the same file the first one stays.
		bool replaces = !winner_header || header->owner_index == LOCAL_TAG_OWNER_INDEX ||
			(winner_header->owner_index != LOCAL_TAG_OWNER_INDEX && header->owner_index > winner_header->owner_index);
		if (replaces)
		{
			winner = slot;
			winner_header = header;
		}
	}
	SET_FLAG(winner_header->flags, _tag_header_is_shadowed_bit, false);
	indexes->winners[key] = winner;
}

// Copies the header into a free slot, enters it in the indexes and settles anew which header of
// its pair wins. Returns the new tag index, or NONE after an error when the table is full.
int32_t tag_header_add(const tag_header *source)
{
	char name[MAXIMUM_TAG_NAME_LENGTH + 1];

	// The source name may fill its field without a NUL. Copying a bounded length and ending it
	// here keeps the strcpy below within header->name, and lets the rest of the code treat stored
	// names as plain strings.
	memcpy(name, source->name, MAXIMUM_TAG_NAME_LENGTH);
	name[MAXIMUM_TAG_NAME_LENGTH] = 0;
	int16_t slot = datum_new(&tag_file_globals.tag_headers);
	if (slot == NONE)
	{
		RECORD_ERROR(_error_array_full, "there are no more free tag_headers for '%s'", name);
		return NONE;
	}
	tag_header *header = tag_header_in_slot(slot);
	// The slot's own identifier is kept across the copy. The source's would otherwise end up in
	// the tag index and defeat the stale test in tag_header_from_index.
	int16_t identifier = header->identifier;
	*header = *source;
	header->identifier = identifier;
	// The source's shadowed bit means nothing in this table; recompute_precedence sets it below.
	header->flags = 0;
	strcpy(header->name, name);

	tag_header_indexes *indexes = tag_file_globals.indexes;
	sorted_insert(indexes->pair_slots[pair_key(header->group_tag, header->subgroup_tag)], slot);
	sorted_insert(indexes->group_slots[header->group_tag], slot);
	sorted_insert(indexes->name_slots[name_key(header->group_tag, header->name)], slot);
	recompute_precedence(header->group_tag, header->subgroup_tag);
	return tag_index_from_slot(slot);
}

static void tag_header_remove(int16_t slot)
{
	tag_header *header = tag_header_in_slot(slot);
	if (!header) return;
	// Both tags are taken out first, because the pair is needed once more after datum_delete has
	// given up the header.
	tag group_tag = header->group_tag;
	tag subgroup_tag = header->subgroup_tag;

	tag_header_indexes *indexes = tag_file_globals.indexes;
	sorted_erase(indexes->pair_slots, pair_key(group_tag, subgroup_tag), slot);
	sorted_erase(indexes->group_slots, group_tag, slot);
	// The key is made from the header's name, so the indexes have to be cleaned while the header
	// still exists.
	sorted_erase(indexes->name_slots, name_key(group_tag, header->name), slot);
	datum_delete(&tag_file_globals.tag_headers, slot);
	// A header that was shadowed may now win: deleting the local copy of a monolithic tag brings
	// the monolithic one back.
	recompute_precedence(group_tag, subgroup_tag);
}

// Changes the name in the table and the name index only; tag_file_set_info has renamed the file by
// then. The name must fit the header's field. Group and subgroup tag stay, so the winner does not
// change.
static void tag_header_set_name(int16_t slot, const char *name)
{
	tag_header *header = tag_header_in_slot(slot);
	tag_header_indexes *indexes = tag_file_globals.indexes;
	// Has to come before the name changes, since the old key is built from the name still in the
	// header.
	sorted_erase(indexes->name_slots, name_key(header->group_tag, header->name), slot);
	// Clears the whole field, so that no tail of a longer old name is written to disk with the
	// header.
	memset(header->name, 0, sizeof(header->name));
	strcpy(header->name, name);
	sorted_insert(indexes->name_slots[name_key(header->group_tag, header->name)], slot);
}

void tag_headers_empty(void)
{
	data_array *headers = &tag_file_globals.tag_headers;
	if (headers->data && headers->count != NONE)
	{
		// The counter is carried over the reactivation, so that headers of the next mount go on
		// from it and tag indexes handed out before can be told to be stale.
		uint16_t next_identifier = headers->next_identifier;
		data_reactivate(headers);
		headers->next_identifier = next_identifier;
	}
	tag_header_indexes *indexes = tag_file_globals.indexes;
	if (!indexes) return;
	// Clearing keeps the bucket arrays, so the next mount does not rehash.
	indexes->pair_slots.clear();
	indexes->winners.clear();
	indexes->group_slots.clear();
	indexes->name_slots.clear();
	// A header adds at most one key to each index, so room for MAXIMUM_TAG_HEADERS keys serves
	// even a full table.
	indexes->pair_slots.reserve(MAXIMUM_TAG_HEADERS);
	indexes->winners.reserve(MAXIMUM_TAG_HEADERS);
	indexes->name_slots.reserve(MAXIMUM_TAG_HEADERS);
}

// Lookups ---------------------------------------------------------------------------

int32_t tag_file_find(tag group_tag, tag subgroup_tag)
{
	// While the store is not open this logs and returns NONE, the same answer as for a missing
	// tag. Code that loops until a subgroup tag is free therefore needs the store open to get a
	// true answer.
	if (!VCHECK(tag_file_globals.open)) return NONE;
	const auto &winners = tag_file_globals.indexes->winners;
	auto found = winners.find(pair_key(group_tag, subgroup_tag));
	return found == winners.end() ? NONE : tag_index_from_slot(found->second);
}

// Accepts shadowed tags as well and gives a text for a bad index, so the result can go straight
// into a message. The pointer leads into the header table and follows what happens to that slot.
const char *tag_file_get_name(int32_t tag_index)
{
	tag_header *header = tag_header_from_index(tag_index, false);
	return header ? header->name : "<unknown>";
}

static void tag_info_from_header(const tag_header *header, tag_info *info)
{
	memset(info, 0, sizeof(*info));
	// Stored names end in a NUL because tag_header_add ends them.
	strcpy(info->name, header->name);
	info->user_data = header->user_data;
	info->version = header->version;
	info->install_level = header->install_level;
	info->type = header->type;
	info->size = header->size;
	info->group_tag = header->group_tag;
	info->subgroup_tag = header->subgroup_tag;
}

bool tag_file_get_info(int32_t tag_index, tag_info *info)
{
	if (!VCHECK(info)) return false;
	tag_header *header = tag_header_from_index(tag_index, true);
	if (!header) return false;
	tag_info_from_header(header, info);
	return true;
}

tag tag_file_get_subgroup_tag(int32_t tag_index)
{
	tag_header *header = tag_header_from_index(tag_index, true);
	return header ? header->subgroup_tag : static_cast<tag>(NONE);
}

// Versions are signed, so a tag stored with version -1 gives the same result as a bad index;
// tag_file_get_info tells the two apart.
int16_t tag_file_get_version(int32_t tag_index)
{
	tag_header *header = tag_header_from_index(tag_index, true);
	return header ? header->version : static_cast<int16_t>(NONE);
}

// NONE in a field means that any value will do, and so does an empty name, which is why zeroing is
// enough for the name alone. A filter that was merely zeroed would ask for size 0, type 0 and so
// on.
void tag_info_new_filter(tag_info *filter)
{
	if (!VCHECK(filter)) return;
	memset(filter, 0, sizeof(*filter));
	filter->user_data = static_cast<uint32_t>(NONE);
	filter->version = NONE;
	filter->install_level = NONE;
	filter->type = NONE;
	filter->size = NONE;
	filter->group_tag = static_cast<tag>(NONE);
	filter->subgroup_tag = static_cast<tag>(NONE);
}

// Every field that is set must agree. The version is the exception, being the lowest one accepted:
// a filter of 3 takes versions 3 and 5 but not 2.
static bool header_matches(const tag_header *header, const tag_info *filter)
{
	if (filter->name[0] && compare_names(header->name, filter->name) != 0) return false;
	if (filter->user_data != static_cast<uint32_t>(NONE) && header->user_data != filter->user_data) return false;
	if (filter->version != NONE && header->version < filter->version) return false;
	if (filter->install_level != NONE && header->install_level != filter->install_level) return false;
	if (filter->type != NONE && header->type != filter->type) return false;
	if (filter->size != NONE && header->size != filter->size) return false;
	if (filter->group_tag != static_cast<tag>(NONE) && header->group_tag != filter->group_tag) return false;
	if (filter->subgroup_tag != static_cast<tag>(NONE) && header->subgroup_tag != filter->subgroup_tag) return false;
	return true;
}

// Calls visit(slot, header) for every winning header in slot order that
// can match the filter, until visit returns false. The indexes narrow the
// walk when the filter names a group.
template <typename visitor>
static void visit_winners(const tag_info *filter, visitor visit)
{
	// Null means that no index was chosen and the whole table is walked. An index without the key
	// points at no_slots instead, so that a search for something absent ends at once.
	const std::vector<int16_t> *slots = nullptr;
	static const std::vector<int16_t> no_slots;
	tag_header_indexes *indexes = tag_file_globals.indexes;

	// Takes the narrowest index the filter allows: the pair, then the name, then the group. The
	// name index is keyed by group as well, so a name without a group can't use it. The fields
	// left over are not checked here; tag_file_query does that with header_matches.
	if (filter && filter->group_tag != static_cast<tag>(NONE))
	{
		if (filter->subgroup_tag != static_cast<tag>(NONE))
		{
			auto found = indexes->pair_slots.find(pair_key(filter->group_tag, filter->subgroup_tag));
			slots = found == indexes->pair_slots.end() ? &no_slots : &found->second;
		}
		else if (filter->name[0])
		{
			char name[MAXIMUM_TAG_NAME_LENGTH + 1];
			memcpy(name, filter->name, MAXIMUM_TAG_NAME_LENGTH);
			name[MAXIMUM_TAG_NAME_LENGTH] = 0;
			auto found = indexes->name_slots.find(name_key(filter->group_tag, name));
			slots = found == indexes->name_slots.end() ? &no_slots : &found->second;
		}
		else
		{
			auto found = indexes->group_slots.find(filter->group_tag);
			slots = found == indexes->group_slots.end() ? &no_slots : &found->second;
		}
	}
	if (slots)
	{
		// This list is the index's own, so visit must not add, rename or remove headers during the
		// walk.
		for (int16_t slot : *slots)
		{
			tag_header *header = tag_header_in_slot(slot);
			if (TEST_FLAG(header->flags, _tag_header_is_shadowed_bit)) continue;
			if (!visit(slot, header)) return;
		}
		return;
	}
	int16_t count = tag_file_globals.tag_headers.count;
	for (int16_t slot = 0; slot < count; slot++)
	{
		tag_header *header = tag_header_in_slot(slot);
		// Deleted headers leave free slots between the used ones, for which there is no header.
		if (!header || TEST_FLAG(header->flags, _tag_header_is_shadowed_bit)) continue;
		if (!visit(slot, header)) return;
	}
}

// Returns the number of matches, at most maximum unless that is NONE. tag_indices may be null to
// count only; otherwise it needs room for maximum entries, or for every match when there is no
// limit.
int32_t tag_file_query(const tag_info *filter, int32_t *tag_indices, int32_t maximum)
{
	int32_t count = 0;

	if (!VCHECK(tag_file_globals.open)) return 0;
	if (!VCHECK(filter)) return 0;
	visit_winners(filter, [&](int16_t slot, const tag_header *header) {
		// Tested before the match, so a maximum of 0 writes nothing, and the walk ends at the
		// first header after the list is full.
		if (maximum != NONE && count >= maximum) return false;
		if (!header_matches(header, filter)) return true;
		if (tag_indices) tag_indices[count] = tag_index_from_slot(slot);
		count++;
		return true;
	});
	return count;
}

int32_t tag_file_query_with_predicate(tag_file_query_predicate predicate, void *context, int32_t *tag_indices, int32_t maximum)
{
	int32_t count = 0;

	if (!VCHECK(tag_file_globals.open)) return 0;
	if (!VCHECK(predicate)) return 0;
	visit_winners(nullptr, [&](int16_t slot, const tag_header *header) {
		if (maximum != NONE && count >= maximum) return false;
		// The predicate gets a copy that lasts for the one call, so it must not keep a pointer to
		// it.
		tag_info info;
		tag_info_from_header(header, &info);
		int32_t tag_index = tag_index_from_slot(slot);
		if (!predicate(tag_index, &info, context)) return true;
		if (tag_indices) tag_indices[count] = tag_index;
		count++;
		return true;
	});
	return count;
}

// Steps through the winning headers: NONE starts at slot 0, a tag index goes on at the slot after
// its own. Just the slot half counts, so a walk can continue from a tag that has been deleted
// meanwhile: 0x80010005 goes on at slot 6.
int32_t tag_file_next(int32_t tag_index)
{
	if (!tag_file_globals.open) return NONE;
	int32_t slot = tag_index == NONE ? 0 : (tag_index & 0xFFFF) + 1;
	for (; slot < tag_file_globals.tag_headers.count; slot++)
	{
		tag_header *header = tag_header_in_slot(static_cast<int16_t>(slot));
		if (header && !TEST_FLAG(header->flags, _tag_header_is_shadowed_bit)) return tag_index_from_slot(static_cast<int16_t>(slot));
	}
	return NONE;
}

const char *tag_file_get_monolithic_file_name(int32_t tag_index)
{
	tag_header *header = tag_header_from_index(tag_index, true);
	// A local tag belongs to no monolithic file, so it gives null just as a bad or shadowed index
	// does.
	if (!header || header->owner_index == LOCAL_TAG_OWNER_INDEX) return nullptr;
	tag_file_slot *tag_file = tag_file_slot_get(header->owner_index);
	return tag_file ? tag_file->header.name : nullptr;
}

// Local tag files -------------------------------------------------------------------

// The folder of a group's local tags: "local\<group name>", or "<group name>"
// for the groups kept in the program's folder.
static bool local_group_folder(tag group_tag, file_reference *folder)
{
	file_reference_initialize(folder, _file_reference_application_relative);
	const tag_group *group = tag_group_get(group_tag);
	if (!VCHECK(group)) return false;
	if (!TEST_FLAG(group->flags, _tag_group_outside_local_folder_bit))
	{
		file_reference_add_directory(folder, tag_file_globals.strings[_tag_file_string_local]);
	}
	return file_reference_add_directory(folder, group->name);
}

static bool local_tag_file(const tag_header *header, file_reference *file)
{
	return local_group_folder(header->group_tag, file) && file_reference_set_name(file, header->name);
}

// The file's path as the user sees it on this system ("local/meshes/x").
static const char *full_path(const file_reference *file, char path[MAXIMUM_FILENAME_LENGTH + 1])
{
	file_reference_get_name(file, FLAG(_name_directory_bit) | FLAG(_name_filename_bit) | FLAG(_name_extension_bit), path);
	for (char *next = path; *next; next++)
	{
		if (*next == '\\') *next = '/';
	}
	return path;
}

bool tag_files_is_incomplete_write(const char *file_name)
{
	size_t length = strlen(file_name), suffix_length = strlen(incomplete_write_suffix);
	// The name must be longer than the suffix: the suffix with no tag name before it is not taken
	// for an incomplete write.
	return length > suffix_length && strcmp(file_name + length - suffix_length, incomplete_write_suffix) == 0;
}

// Lets go of the one local file kept open, and does nothing when there is none. Called before a
// local file is renamed, replaced or deleted, and before another one is opened.
void tag_file_close_local(void)
{
	if (tag_file_globals.single_file_tag_index == NONE) return;
	file_reference_close(&tag_file_globals.single_file);
	tag_file_globals.single_file_tag_index = NONE;
	tag_file_globals.single_file_writable = false;
}

// Makes the tag's file the one open local tag file. Reading opens it for
// reading only, so a read-only file or folder can still be read.
static bool open_local_tag(int32_t tag_index, bool writing)
{
	char path[MAXIMUM_FILENAME_LENGTH + 1];
	tag_header *header = tag_header_from_index(tag_index, false);

	if (!VCHECK(header)) return false;
	// Built again from the slot, so that the remembered index carries the identifier. A caller may
	// pass a bare slot number, which would not equal the remembered index of the same tag.
	tag_index = tag_index_from_slot(static_cast<int16_t>(tag_index & 0xFFFF));
	// A file open for writing serves reads too, while one open for reading only has to be opened
	// again before a write. Runs of reads from one tag thus open its file once.
	if (tag_file_globals.single_file_tag_index == tag_index && (tag_file_globals.single_file_writable || !writing)) return true;
	tag_file_close_local();
	if (!CHECK_AS(header->owner_index==LOCAL_TAG_OWNER_INDEX, "header->owner_index==NONE")) return false;

	file_reference *file = &tag_file_globals.single_file;
	uint16_t permissions = FLAG(_permission_read_bit) | (writing ? FLAG(_permission_write_bit) : 0);
	if (!local_tag_file(header, file) || !file_reference_open(file, permissions))
	{
		RECORD_ERROR(_error_file_system_open, "couldn't open local tag file '%s' for %s: %s.", full_path(file, path), writing ? "writing" : "reading",
			platform_last_error_text());
		// Nothing stays behind as open: the handle is marked unused here, and
		// single_file_tag_index is NONE since the close above.
		file->handle = PLATFORM_FILE_NONE;
		return false;
	}
	tag_file_globals.single_file_tag_index = tag_index;
	tag_file_globals.single_file_writable = writing;
	return true;
}

static bool local_tag_read(int32_t tag_index, const tag_header *header, int32_t offset, int32_t size, void *buffer)
{
	char path[MAXIMUM_FILENAME_LENGTH + 1];

	// Callers count offsets from the start of the data, which lies LOCAL_TAG_DATA_OFFSET into the
	// file. The check keeps the sum within 32 bits.
	if (!VCHECK(offset<=INT32_MAX-LOCAL_TAG_DATA_OFFSET)) return false;
	if (!open_local_tag(tag_index, false)) return false;
	if (!file_read_from_position(&tag_file_globals.single_file, offset + LOCAL_TAG_DATA_OFFSET, size, buffer))
	{
		RECORD_ERROR(_error_file_system_read, "couldn't read #%d bytes from offset #%d in local tag '%s'", size, offset + LOCAL_TAG_DATA_OFFSET,
			full_path(&tag_file_globals.single_file, path));
		return false;
	}
	return true;
}

// Sends the read to the monolithic file or to the tag's own file, according to the owner. A stale
// or shadowed index fails without a message, whereas a bad range is logged.
bool tag_file_read(int32_t tag_index, int32_t offset, int32_t size, void *buffer)
{
	tag_header *header = tag_header_from_index(tag_index, true);

	if (!header) return false;
	// A null buffer is accepted only together with a size of 0.
	if (!VCHECK(offset>=0 && size>=0 && (buffer || !size))) return false;
	if (header->owner_index != LOCAL_TAG_OWNER_INDEX) return monolithic_tag_read(header, offset, size, buffer);
	return local_tag_read(tag_index, header, offset, size, buffer);
}

// Unlike tag_file_read it takes monolithic data through monolithic_tag_single_read and adds a
// warning when the read fails. copy_monolithic_tag_to_local uses it to fetch a whole tag at once.
bool single_file_read(int32_t tag_index, int32_t offset, int32_t size, void *buffer)
{
	tag_header *header = tag_header_from_index(tag_index, true);

	if (!header) return false;
	if (!VCHECK(offset>=0 && size>=0 && (buffer || !size))) return false;
	bool read = header->owner_index != LOCAL_TAG_OWNER_INDEX ? monolithic_tag_single_read(header, offset, size, buffer) : local_tag_read(tag_index, header, offset, size, buffer);
	if (!read) RECORD_ERROR(_error_warning, "single_file_read() failed in tag_file_read()");
	return read;
}

// Writes the header in disk order at position 0 of the open local file.
static bool write_local_header(file_reference *file, const tag_header *header)
{
	// Swapping is done on a copy, because the header passed in is often the one in the table and
	// must stay in machine order.
	tag_header disk = *header;
	byte_swap_structures(&tag_header_definition, &disk, 1);
	return file_reference_write_at(file, 0, sizeof(disk), &disk);
}

// Takes the reason first, before anything else can fail.
static void report_write_failure(const tag_header *header, int32_t size, int32_t position)
{
	char path[MAXIMUM_FILENAME_LENGTH + 1];
	char reason[128];
	file_reference file;

	snprintf(reason, sizeof(reason), "%s", platform_last_error_text());
	// Stays empty if no path can be made for the tag, so the message goes out all the same.
	path[0] = 0;
	if (local_tag_file(header, &file)) full_path(&file, path);
	RECORD_ERROR(_error_file_system_write, "couldn't write #%d bytes to offset #%d in local tag '%s': %s", size, position, path, reason);
}

// The unshadowed tags of the group with the name (without regard to case),
// in slot order.
static std::vector<int16_t> winners_with_name(tag group_tag, const char *name)
{
	// The result is a copy and not the index's own list, which lets tag_file_new delete tags while
	// it walks the result.
	std::vector<int16_t> found_slots;
	auto found = tag_file_globals.indexes->name_slots.find(name_key(group_tag, name));
	if (found == tag_file_globals.indexes->name_slots.end()) return found_slots;
	for (int16_t slot : found->second)
	{
		if (!TEST_FLAG(tag_header_in_slot(slot)->flags, _tag_header_is_shadowed_bit)) found_slots.push_back(slot);
	}
	return found_slots;
}

// Makes the folder of the group's local tags, and "local", where missing.
static bool make_local_group_folder(const tag_group *group, file_reference *folder)
{
	char path[MAXIMUM_FILENAME_LENGTH + 1];

	// The parent folder is made first, as the group's folder goes inside it. Groups kept outside
	// "local" skip this step.
	if (!TEST_FLAG(group->flags, _tag_group_outside_local_folder_bit))
	{
		file_reference local;
		file_reference_initialize(&local, _file_reference_application_relative);
		file_reference_add_directory(&local, tag_file_globals.strings[_tag_file_string_local]);
		if (!file_reference_exists(&local) && !file_reference_create(&local))
		{
			RECORD_ERROR(_error_file_system_create, "couldn't create the folder '%s': %s", full_path(&local, path), platform_last_error_text());
			return false;
		}
	}
	if (!local_group_folder(group->group_tag, folder)) return false;
	if (!file_reference_exists(folder) && !file_reference_create(folder))
	{
		RECORD_ERROR(_error_file_system_create, "couldn't create tag subfolder '%s': %s", full_path(folder, path), platform_last_error_text());
		return false;
	}
	return true;
}

// Writes header and data into a new temporary file beside file (never
// through a link). A temporary an interrupted write left is replaced; one
// this write could not finish is removed. False after a message.
static bool write_temporary_tag(const file_reference *file, const tag_header *header, const void *buffer, file_reference *temporary)
{
	char temporary_name[MAXIMUM_FILENAME_LENGTH + 1];
	char path[MAXIMUM_FILENAME_LENGTH + 1];

	*temporary = *file;
	// For the tag "sword" this gives "sword.incomplete-write-of-a-local-tag". It lies in the same
	// folder as the tag's file, so finishing the write takes no more than a change of name.
	snprintf(temporary_name, sizeof(temporary_name), "%s%s", header->name, incomplete_write_suffix);
	if (!file_reference_set_name(temporary, temporary_name)) return false;
	if (file_reference_name_taken(temporary)) file_reference_delete(temporary);
	if (!file_reference_open_or_create(temporary, true))
	{
		RECORD_ERROR(_error_file_system_create, "couldn't create '%s' to write local tag '%s': %s", full_path(temporary, path), header->name,
			platform_last_error_text());
		return false;
	}
	// Each step runs only if the ones before it worked, so the error reported below is that of the
	// first step to fail.
	bool written = write_local_header(temporary, header);
	// Without data the file is the header alone, and buffer may then be null.
	written = written && (!header->size || file_reference_write_at(temporary, LOCAL_TAG_DATA_OFFSET, header->size, buffer));
	// Only data on the disk may take the tag's name.
	written = written && file_reference_flush(temporary);
	if (!written) report_write_failure(header, header->size, LOCAL_TAG_DATA_OFFSET);
	// Closed whatever happened before, so that the file can be deleted. A failing close counts as
	// a failed write too, but is reported only when no earlier step was.
	bool closed = file_reference_close(temporary);
	if (written && !closed) report_write_failure(header, header->size, LOCAL_TAG_DATA_OFFSET);
	if (!written || !closed)
	{
		file_reference_delete(temporary);
		return false;
	}
	return true;
}

// The message for a file at a tag's path that the store does not hold as
// that tag: it is never replaced, so the user's data in it stays.
static void report_file_in_the_way(const file_reference *file, tag group_tag)
{
	char path[MAXIMUM_FILENAME_LENGTH + 1];
	const tag_group *group = tag_group_get(group_tag);
	RECORD_ERROR(_error_file_system_create, "'%s' is in the way: it is not a readable local tag of group '%s'; move it away and save again",
		full_path(file, path), group ? group->name : "?");
}

// Creates a local tag from model (name, group, subgroup tag, version,
// install level and user data) with size bytes of data. The file appears
// under its name only once complete. NONE after a message.
static int32_t create_local_tag(const tag_header *model, int32_t size, const void *buffer)
{
	const tag_group *group = tag_group_get(model->group_tag);
	file_reference folder;
	file_reference file;
	file_reference temporary;

	if (!VCHECK(group)) return NONE;
	tag_header header;
	// Built afresh and not copied from the model, which may be a monolithic tag's header: its
	// owner, type and offset don't hold for a local file. scan_local_tag_file refuses a file whose
	// header lacks the values set here.
	memset(&header, 0, sizeof(header));
	strcpy(header.name, model->name);
	header.group_tag = model->group_tag;
	header.subgroup_tag = model->subgroup_tag;
	header.version = model->version;
	header.user_data = model->user_data;
	header.install_level = model->install_level;
	header.owner_index = LOCAL_TAG_OWNER_INDEX;
	header.type = _tag_file_type_local;
	header.signature = TAG_HEADER_SIGNATURE;
	header.offset = LOCAL_TAG_DATA_OFFSET;
	header.size = size;

	// The scan would never take a file of another name for the tag.
	if (!header.name[0] || !tag_name_is_valid(header.name))
	{
		RECORD_ERROR(_error_file_system_create, "can't store the tag '%s' as a local tag: its name can't be a local tag file's name", header.name);
		return NONE;
	}
	tag_file_close_local();
	if (!make_local_group_folder(group, &folder)) return NONE;
	file = folder;
	if (!file_reference_set_name(&file, header.name)) return NONE;
	// Tested before anything is written, so that a name already taken costs no work. The move
	// below still has to deal with a file that turns up after this test.
	if (file_reference_name_taken(&file))
	{
		report_file_in_the_way(&file, header.group_tag);
		return NONE;
	}
	if (!write_temporary_tag(&file, &header, buffer, &temporary)) return NONE;
	// Moving never replaces: what came to stand at the name meanwhile stays.
	if (!file_reference_rename(&temporary, header.name))
	{
		if (file_reference_name_taken(&file) && platform_last_error() == _file_error_already_exists) report_file_in_the_way(&file, header.group_tag);
		else report_write_failure(&header, size, 0);
		file_reference_delete(&temporary);
		return NONE;
	}
	// The header is added once the file stands complete under its name, so the table does not list
	// a tag without its file.
	int32_t tag_index = tag_header_add(&header);
	// With the table full the caller is told that it failed. A file left behind would show up as a
	// tag at the next mount.
	if (tag_index == NONE) file_reference_delete(&file);
	return tag_index;
}

// Makes a local tag without data and returns its index. A name that has to be sanitized is not
// refused, so the tag may end up with a name other than the one passed in.
int32_t tag_file_new(tag group_tag, const char *name, int16_t version)
{
	char tag_name[MAXIMUM_TAG_NAME_LENGTH + 1];

	if (!VCHECK(tag_file_globals.open)) return NONE;
	if (!VCHECK(name)) return NONE;
	const tag_group *group = tag_group_get(group_tag);
	if (!VCHECK(group)) return NONE;
	if (!name[0]) return NONE;
	// The buffer is one byte longer than strncpy may fill, so the zeroing guarantees the NUL at
	// the end.
	memset(tag_name, 0, sizeof(tag_name));
	strncpy(tag_name, name, MAXIMUM_TAG_NAME_LENGTH);
	sanitize_tag_name(tag_name);
	// A name of periods and spaces alone names no file.
	if (!tag_name[0]) return NONE;

	// The tag replaces the local tags of its name and keeps their identity.
	tag subgroup_tag;
	std::vector<int16_t> namesakes = winners_with_name(group_tag, tag_name);
	if (!namesakes.empty())
	{
		// Read before the loop, which may delete this very header. Taking over the subgroup tag
		// lets references by group and subgroup tag find the new tag, and where the namesake is
		// monolithic, the new local tag shadows it.
		subgroup_tag = tag_header_in_slot(namesakes.back())->subgroup_tag;
		for (int16_t slot : namesakes)
		{
			// Monolithic namesakes stay in the table, as tag_file_delete would refuse them.
			if (tag_header_in_slot(slot)->owner_index == LOCAL_TAG_OWNER_INDEX) tag_file_delete(tag_index_from_slot(slot));
		}
	}
	else
	{
		// Different names can give the same code, such as "Iron Gate" and "Iron Gap". A code in
		// use is counted up by one until no tag of the group has it.
		subgroup_tag = make_subgroup_tag(tag_name);
		while (tag_file_find(group_tag, subgroup_tag) != NONE) subgroup_tag++;
	}

	// Serves as the model alone: owner, type, offset, size and signature are filled in by
	// create_local_tag.
	tag_header header;
	memset(&header, 0, sizeof(header));
	strcpy(header.name, tag_name);
	header.group_tag = group_tag;
	header.subgroup_tag = subgroup_tag;
	header.version = version;
	header.install_level = static_cast<int8_t>(group->install_level);
	return create_local_tag(&header, 0, nullptr);
}

// Before a monolithic tag is changed, its data is copied to a local tag of
// the same identity, which then wins over it; *tag_index becomes the copy.
static bool copy_monolithic_tag_to_local(int32_t *tag_index)
{
	tag_header *header = tag_header_from_index(*tag_index, true);

	if (!header) return false;
	// A local tag needs no copy, so the index stays as it is and the caller goes on with it.
	if (header->owner_index == LOCAL_TAG_OWNER_INDEX) return true;
	if (!VCHECK(header->type!=_tag_file_type_local)) return false;

	auto found = tag_file_globals.indexes->name_slots.find(name_key(header->group_tag, header->name));
	if (found != tag_file_globals.indexes->name_slots.end())
	{
		// A local tag of this name already has the file the copy would need, even if its subgroup
		// tag differs or it is shadowed. Hence the look through all slots of the name and not just
		// the winners.
		for (int16_t slot : found->second)
		{
			if (tag_header_in_slot(slot)->owner_index != LOCAL_TAG_OWNER_INDEX) continue;
			RECORD_ERROR(_error_warning, "can't copy monolithic tag '%s' to local folder because a local tag already has the same name.", header->name);
			return false;
		}
	}

	// Asks for one byte at least, since malloc(0) may return null, which would be taken for a lack
	// of memory.
	void *data = malloc(header->size ? static_cast<size_t>(header->size) : 1);
	if (!data)
	{
		RECORD_ERROR(_error_out_of_memory, "couldn't allocate #%d bytes to '%s' to local folder.", header->size, header->name);
		return false;
	}
	tag_header original = *header;
	// The copy appears under its name only with all its data, so it never
	// hides the archive's tag half made.
	int32_t new_tag_index = single_file_read(*tag_index, 0, original.size, data) ? create_local_tag(&original, original.size, data) : NONE;
	free(data);
	// *tag_index is untouched on failure, so the caller still holds the archive's tag.
	if (new_tag_index == NONE) return false;

	// Looked up without asking for a winner, so that the last check below can report a copy that
	// is shadowed. The checks only log: the copy exists by now and is returned either way.
	tag_header *new_header = tag_header_from_index(new_tag_index, false);
	CHECK_AS(new_header->owner_index==LOCAL_TAG_OWNER_INDEX, "new_header->owner_index==NONE");
	VCHECK(new_header->type==_tag_file_type_local);
	CHECK_AS(new_header->group_tag==original.group_tag, "new_header->group_tag==header->group_tag");
	CHECK_AS(!compare_names(new_header->name, original.name), "!strcasecmp(new_header->name, header->name)");
	VCHECK(!TEST_FLAG(new_header->flags, _tag_header_is_shadowed_bit));
	*tag_index = new_tag_index;
	return true;
}

// Writes the whole data under a temporary name and moves it over the tag's
// file only when every byte is on the disk.
static bool write_whole_local_tag(tag_header *header, int32_t size, const void *buffer)
{
	file_reference file;
	file_reference temporary;

	// A handle left open would go on referring to the file being replaced, and on some systems
	// would prevent the replacement.
	tag_file_close_local();
	// The new size goes into a copy for the temporary file. The header in the table gets it only
	// after the replacement, so a failed write leaves the table and the old file in agreement.
	tag_header updated = *header;
	updated.size = size;
	bool written = local_tag_file(header, &file) && write_temporary_tag(&file, &updated, buffer, &temporary);
	if (written && !file_reference_replace(&temporary, &file))
	{
		written = false;
		report_write_failure(header, size, LOCAL_TAG_DATA_OFFSET);
		file_reference_delete(&temporary);
	}
	if (!written) return false;
	header->size = size;
	return true;
}

// The checks every write makes; the local tag to write (copied from its
// archive first) or null.
static tag_header *writable_tag(int32_t *tag_index, int32_t offset, int32_t size, const void *buffer)
{
	if (!VCHECK(tag_file_globals.open)) return nullptr;
	if (!VCHECK(tag_index)) return nullptr;
	if (!tag_header_from_index(*tag_index, true)) return nullptr;
	if (!VCHECK(offset>=0 && size>=0 && (buffer || !size))) return nullptr;
	// Added in 64 bits, because an offset and a size both near INT32_MAX would overflow before the
	// comparison. The file position, which includes the header's room, must fit 32 bits as well.
	if (!VCHECK(static_cast<int64_t>(offset)+size<=INT32_MAX-LOCAL_TAG_DATA_OFFSET)) return nullptr;
	// Comes after the checks of the arguments, so a write refused by them leaves no local copy
	// behind. It may change *tag_index, which is why the header is looked up again.
	if (!copy_monolithic_tag_to_local(tag_index)) return nullptr;
	return tag_header_from_index(*tag_index, true);
}

// The tag's data becomes exactly these bytes, so a shorter buffer also drops what the old data had
// beyond it. For a monolithic tag *tag_index is changed to the local copy, and callers must go on
// with that one.
bool tag_file_write_whole(int32_t *tag_index, int32_t size, const void *buffer)
{
	tag_header *header = writable_tag(tag_index, 0, size, buffer);
	return header && write_whole_local_tag(header, size, buffer);
}

bool tag_file_write(int32_t *tag_index, int32_t offset, int32_t size, const void *buffer)
{
	tag_header *header = writable_tag(tag_index, offset, size, buffer);
	if (!header) return false;
	// Writing from 0 over at least the old length leaves nothing of the old data, so it can go
	// through the temporary file: 500 bytes at 0 over a tag of 400. With 300 bytes the last 100
	// have to stay, so those are written in place.
	if (offset == 0 && size >= header->size) return write_whole_local_tag(header, size, buffer);

	if (!open_local_tag(*tag_index, true)) return false;
	file_reference *file = &tag_file_globals.single_file;
	if (!file_reference_write_at(file, offset + LOCAL_TAG_DATA_OFFSET, size, buffer))
	{
		report_write_failure(header, size, offset + LOCAL_TAG_DATA_OFFSET);
		return false;
	}
	// The size follows the file's length, so a write inside the data keeps it and one past the end
	// raises it. The header on disk is not written again for this; the scan takes the size from
	// the file's length as well.
	int32_t length = file_reference_get_eof(file);
	if (length >= LOCAL_TAG_DATA_OFFSET) header->size = length - LOCAL_TAG_DATA_OFFSET;
	return true;
}

// Swaps the caller's buffer in place, writes it and swaps it back, so the buffer must be writable
// and is in machine order again whether or not the write worked. Without codes the bytes are
// written as they are.
bool tag_file_write_byte_swapped(int32_t *tag_index, int32_t offset, int32_t element_size, int32_t element_count, void *buffer, const byte_swap_code *codes)
{
	if (!VCHECK(element_size>=0 && element_count>=0)) return false;
	// Multiplied in 64 bits: 70000 elements of 70000 bytes make 4900000000, which 32 bits can't
	// hold and the check below refuses.
	int64_t size = static_cast<int64_t>(element_size) * element_count;
	if (!VCHECK(size<=INT32_MAX)) return false;
	if (codes) byte_swap_data("tag_file_write_byte_swapped", buffer, element_size, element_count, codes);
	bool written = tag_file_write(tag_index, offset, static_cast<int32_t>(size), buffer);
	if (codes) byte_swap_data("tag_file_write_byte_swapped", buffer, element_size, element_count, codes);
	return written;
}

bool tag_file_set_info(int32_t *tag_index, const tag_info *info)
{
	char name[MAXIMUM_TAG_NAME_LENGTH + 1];

	if (!VCHECK(tag_file_globals.open)) return false;
	if (!VCHECK(tag_index && info)) return false;
	if (!tag_header_from_index(*tag_index, true)) return false;
	// A value the scan refuses would lose the tag at the next mount.
	if (!VCHECK(info->install_level>=_install_level_none && info->install_level<NUMBER_OF_INSTALL_LEVELS)) return false;
	if (!copy_monolithic_tag_to_local(tag_index)) return false;

	tag_header *header = tag_header_from_index(*tag_index, true);
	int16_t slot = static_cast<int16_t>(*tag_index & 0xFFFF);
	// The group can't be changed here, as it decides which folder the tag's file lies in.
	if (!VCHECK(header->group_tag==info->group_tag)) return false;
	memset(name, 0, sizeof(name));
	// strnlen bounds the copy in case info->name has no NUL; the zeroed buffer supplies one.
	memcpy(name, info->name, strnlen(info->name, MAXIMUM_TAG_NAME_LENGTH));
	sanitize_tag_name(name);
	// Compared with regard to case, so any difference counts as a rename. An unchanged name skips
	// the file work altogether.
	if (strcmp(name, header->name) != 0)
	{
		if (!name[0]) return false;
		tag_file_close_local();
		// Compared without regard to case: a change of case alone is refused.
		if (!winners_with_name(header->group_tag, name).empty()) return false;
		file_reference file;
		if (!local_tag_file(header, &file) || !file_reference_rename(&file, name)) return false;
		// The table follows only after the file has its new name. The other way round, a failed
		// rename would leave a header that points to no file.
		tag_header_set_name(slot, name);
	}
	// Of info only the name, user data, version and install level are taken over. Its size, type
	// and subgroup tag are not looked at.
	header->user_data = info->user_data;
	header->version = info->version;
	header->install_level = static_cast<int8_t>(info->install_level);
	if (!open_local_tag(*tag_index, true) || !write_local_header(&tag_file_globals.single_file, header))
	{
		// The header in memory has the new values; the file would not.
		report_write_failure(header, sizeof(tag_header), 0);
		return false;
	}
	return true;
}

// Reads the tag's info, lets change set one field and passes the whole to tag_file_set_info, so
// the setters share its checks and its copying of monolithic tags. The value travels as a pointer
// because a lambda that captures nothing is needed for a plain function pointer.
static bool set_one_field(int32_t *tag_index, void (*change)(tag_info *info, const void *value), const void *value)
{
	tag_info info;
	if (!VCHECK(tag_index)) return false;
	if (!tag_file_get_info(*tag_index, &info)) return false;
	change(&info, value);
	return tag_file_set_info(tag_index, &info);
}

bool tag_file_set_user_data(int32_t *tag_index, uint32_t user_data)
{
	return set_one_field(tag_index, [](tag_info *info, const void *value) { info->user_data = *static_cast<const uint32_t *>(value); }, &user_data);
}

bool tag_file_set_version(int32_t *tag_index, int16_t version)
{
	return set_one_field(tag_index, [](tag_info *info, const void *value) { info->version = *static_cast<const int16_t *>(value); }, &version);
}

// A level outside the known range is refused by tag_file_set_info before anything is copied or
// written.
bool tag_file_set_install_level(int32_t *tag_index, int16_t install_level)
{
	return set_one_field(tag_index, [](tag_info *info, const void *value) { info->install_level = *static_cast<const int16_t *>(value); }, &install_level);
}

bool tag_file_set_name(int32_t *tag_index, const char *name)
{
	if (!VCHECK(name)) return false;
	return set_one_field(tag_index, [](tag_info *info, const void *value) {
		memset(info->name, 0, sizeof(info->name));
		strncpy(info->name, static_cast<const char *>(value), MAXIMUM_TAG_NAME_LENGTH);
	}, name);
}

bool tag_file_delete(int32_t tag_index)
{
	char path[MAXIMUM_FILENAME_LENGTH + 1];

	if (!VCHECK(tag_file_globals.open)) return false;
	tag_header *header = tag_header_from_index(tag_index, true);
	if (!header) return false;
	if (header->owner_index != LOCAL_TAG_OWNER_INDEX)
	{
		RECORD_ERROR(_error_warning, "can't delete '%s' because it is not a local tag.", header->name);
		return false;
	}
	// The open file may be the very one about to be deleted.
	tag_file_close_local();
	file_reference file;
	if (!local_tag_file(header, &file) || !file_reference_delete(&file))
	{
		RECORD_ERROR(_error_file_system_create, "couldn't delete local tag file '%s'", full_path(&file, path));
	}
	// The header goes either way; a file that stayed comes back at the next mount.
	tag_header_remove(static_cast<int16_t>(tag_index & 0xFFFF));
	return true;
}

// Scanning the local folders ----------------------------------------------------

static void scan_local_tag_file(const tag_group *group, file_reference *file)
{
	char name[MAXIMUM_FILENAME_LENGTH + 1];
	tag_header header;

	file_reference_get_name(file, FLAG(_name_filename_bit) | FLAG(_name_extension_bit), name);
	// The file name is the tag's identity: it must be a name the store could
	// have given the tag itself.
	if (!tag_name_is_valid(name) || !name[0]) return;
	if (!file_reference_open(file, FLAG(_permission_read_bit))) return;
	bool read = file_read_from_position(file, 0, sizeof(header), &header);
	int32_t length = file_reference_get_eof(file);
	file_reference_close(file);
	// Too short to hold a header and reach the start of the data. The length test also keeps the
	// size computed further down from being negative.
	if (!read || length < LOCAL_TAG_DATA_OFFSET) return;

	// The fields are stored big-endian, so the comparisons below make sense only after this.
	byte_swap_structures(&tag_header_definition, &header, 1);
	// The name stored in the file gives way to the file's own name. A tag file renamed outside the
	// program is thus a tag of the new name.
	memset(header.name, 0, sizeof(header.name));
	strcpy(header.name, name);
	if (header.offset != LOCAL_TAG_DATA_OFFSET || header.owner_index != LOCAL_TAG_OWNER_INDEX) return;
	if (header.install_level < _install_level_none || header.install_level >= NUMBER_OF_INSTALL_LEVELS) return;
	// The group in the header must be that of the folder, so a file moved to another group's
	// folder is passed over.
	if (header.type != _tag_file_type_local || header.group_tag != group->group_tag || header.signature != TAG_HEADER_SIGNATURE) return;

	header.size = length - LOCAL_TAG_DATA_OFFSET;
	// Monolithic tags are mounted before the scan. In such a group a local tag whose subgroup tag
	// is taken gets the next free one in memory and so shadows nothing, while in other groups it
	// would win over the tag already there.
	if (TEST_FLAG(group->flags, _tag_group_unique_subgroup_tags_bit))
	{
		while (tag_file_find(header.group_tag, header.subgroup_tag) != NONE) header.subgroup_tag++;
	}
	tag_header_add(&header);
}

static void scan_local_tags(void)
{
	for (const tag_group *group = tag_group_next(nullptr); group; group = tag_group_next(group))
	{
		if (!strcmp(group->name, "saved games") || !strcmp(group->name, "recordings")) continue;
		file_reference folder;
		file_reference file;
		// The files are gathered first so that they can be sorted and are opened only after the
		// listing is done.
		std::vector<file_reference> files;
		if (!local_group_folder(group->group_tag, &folder)) continue;
		if (!find_files_begin(0, &folder)) continue;
		while (find_files_next(&file)) files.push_back(file);
		// The platform lists in no particular order; the order decides which of
		// two local tags of one identity wins, so make it the names'.
		std::sort(files.begin(), files.end(), [](const file_reference &a, const file_reference &b) {
			// Names that differ in case alone are put in order by strcmp, so the order is fixed
			// even where "Axe" and "axe" can stand side by side.
			int order = compare_names(a.path, b.path);
			return order ? order < 0 : strcmp(a.path, b.path) < 0;
		});
		for (file_reference &listed : files) scan_local_tag_file(group, &listed);
	}
}

// Lifecycle -------------------------------------------------------------------------

static bool create_table(data_array *table, const char *name, int16_t maximum_count, int16_t size)
{
	*table = {};
	strcpy(table->name, name);
	table->maximum_count = maximum_count;
	table->size = size;
	return data_create(table) && data_activate(table);
}

bool tag_files_initialize(void)
{
	char path[MAXIMUM_FILENAME_LENGTH + 1];

	// A second call is refused until tag_files_terminate has cleared the flag.
	if (!VCHECK(!tag_file_globals.initialized)) return false;
	tag_file_globals = {};
	memcpy(tag_file_globals.strings, tag_file_strings, sizeof(tag_file_globals.strings));
	// Zeroing is not enough here, because 0 is a possible index; NONE marks that nothing is open
	// or read ahead.
	tag_file_globals.single_file_tag_index = NONE;
	tag_file_globals.readahead_tag_file_index = NONE;
	tag_file_globals.previous_patch_level = NONE;
	file_reference_set_volume_name(_file_reference_cd_relative, tag_file_globals.strings[_tag_file_string_cd_volume_name]);

	for (int string = _tag_file_string_local; string <= _tag_file_string_tags; string++)
	{
		file_reference folder;
		file_reference_initialize(&folder, _file_reference_application_relative);
		file_reference_add_directory(&folder, tag_file_globals.strings[string]);
		// A folder that can't be made is reported but does not stop the start.
		if (!file_reference_exists(&folder) && !file_reference_create(&folder))
		{
			RECORD_ERROR(_error_file_system_create, "couldn't create tags folder '%s': %s", full_path(&folder, path), platform_last_error_text());
		}
	}

	tag_file_globals.indexes = new (std::nothrow) tag_header_indexes();
	// Stops at the first table that fails. What was made before it stays in the globals, where
	// tag_files_terminate releases it.
	bool created = tag_file_globals.indexes &&
		create_table(&tag_file_globals.tag_headers, "tag header", MAXIMUM_TAG_HEADERS, sizeof(tag_header)) &&
		create_table(&tag_file_globals.tag_files, "tag file", MAXIMUM_TAG_FILES, sizeof(tag_file_slot)) &&
		create_table(&tag_file_globals.plugins, "tag file plugin", MAXIMUM_TAG_FILE_PLUGINS, sizeof(tag_file_plugin)) &&
		create_table(&tag_file_globals.entry_points, "tag entry point", MAXIMUM_TAG_FILE_ENTRY_POINTS, sizeof(tag_file_entry_point_slot));
	if (!created)
	{
		RECORD_ERROR(_error_out_of_memory, "couldn't allocate memory for tag file globals");
		return false;
	}
	tag_file_globals.initialized = true;
	tag_files_scan_plugins();
	// tag_files_dispose returns at once when the store is not initialized, so it does no harm at
	// exit after tag_files_terminate.
	REGISTER_EXIT_PROCEDURE(tag_files_dispose);
	return true;
}

bool tag_files_open(const int16_t *plugin_indices, int16_t plugin_count, int16_t patch_level)
{
	if (!VCHECK(tag_file_globals.initialized)) return false;
	// Opening an open store mounts it anew: the old mount goes first, while the tables made by
	// tag_files_initialize stay.
	tag_files_dispose();
	tag_file_globals.readahead_buffer = static_cast<unsigned char *>(malloc(TAG_FILE_READAHEAD_BUFFER_SIZE));
	if (!tag_file_globals.readahead_buffer)
	{
		RECORD_ERROR(_error_out_of_memory, "couldn't allocate %d bytes for readahead buffer", TAG_FILE_READAHEAD_BUFFER_SIZE);
		return false;
	}
	if (patch_level == NONE) patch_level = tag_files_highest_patch_level();
	// The order settles precedence, since recompute_precedence favours the file mounted later:
	// patches win over install files and plugins over both. Local tags win wherever they come.
	tag_files_mount_install_files();
	// If this or the next step fails, the store stays closed, and what was mounted so far remains
	// until the next tag_files_dispose.
	if (!tag_files_mount_patches(patch_level)) return false;
	if (!tag_files_mount_plugins(plugin_indices, plugin_count)) return false;
	// Must be set before the scan: scan_local_tag_file looks for free subgroup tags with
	// tag_file_find, which finds nothing while the store is not open.
	tag_file_globals.open = true;
	scan_local_tags();
	return true;
}

bool tag_files_foundation_present(void)
{
	return tag_file_globals.foundation_present;
}

// Undoes tag_files_open but keeps the tables, the indexes and the strings, so the store can be
// opened again. Exclusive mode is left as it is.
void tag_files_dispose(void)
{
	if (!tag_file_globals.initialized) return;
	monolithic_files_close_all();
	tag_headers_empty();
	tag_file_close_local();
	tag_file_globals.open = false;
	free(tag_file_globals.readahead_buffer);
	tag_file_globals.readahead_buffer = nullptr;
	tag_file_globals.readahead_tag_file_index = NONE;
	tag_file_globals.readahead_position = 0;
	tag_file_globals.readahead_size = 0;
}

// Runs at exit and from tag_files_terminate. Clearing the pointer at the end makes a second run do
// nothing.
static void release_exclusive_mode(void)
{
	file_reference *file = tag_file_globals.exclusive_mode_file;
	if (!file) return;
	file_reference_close(file);
	file_reference_delete(file);
	free(file);
	tag_file_globals.exclusive_mode_file = nullptr;
}

// What interrupted whole writes left beside the local tags. Only the holder
// of the lock removes them: another process may be writing one right now.
static void remove_incomplete_writes(void)
{
	char name[MAXIMUM_FILENAME_LENGTH + 1];
	char path[MAXIMUM_FILENAME_LENGTH + 1];

	for (const tag_group *group = tag_group_next(nullptr); group; group = tag_group_next(group))
	{
		file_reference folder;
		file_reference file;
		// Listed first and deleted afterwards, so the folder does not change while it is being
		// listed.
		std::vector<file_reference> leftovers;
		if (!local_group_folder(group->group_tag, &folder) || !find_files_begin(0, &folder)) continue;
		while (find_files_next(&file))
		{
			file_reference_get_name(&file, FLAG(_name_filename_bit) | FLAG(_name_extension_bit), name);
			if (tag_files_is_incomplete_write(name)) leftovers.push_back(file);
		}
		for (const file_reference &leftover : leftovers)
		{
			if (file_reference_delete(&leftover)) log_line(__FILE__, __LINE__, "removed '%s', left by an interrupted write", full_path(&leftover, path));
		}
	}
}

// Takes the lock by opening the file "tools" in the local folder and keeping it open until
// release_exclusive_mode. Asking again while holding it fails.
bool tag_files_set_exclusive_mode(void)
{
	if (!CHECK_AS(!tag_file_globals.exclusive_mode_file, "!exclusive_mode_file")) return false;
	// The answer if malloc fails; the attempt to open the file replaces it with its own result.
	tag_file_globals.exclusive_mode_error = _file_error_general;
	file_reference *file = static_cast<file_reference *>(malloc(sizeof(file_reference)));
	if (!file) return false;
	file_reference_initialize(file, _file_reference_application_relative);
	// Before tag_files_initialize has run the strings are null, hence the fixed name.
	file_reference_add_directory(file, tag_file_globals.strings[_tag_file_string_local] ? tag_file_globals.strings[_tag_file_string_local] : "local");
	file_reference_set_name(file, "tools");
	// Created where missing, never truncated and never reached through a
	// link; fails harmlessly while another process holds the lock.
	if (!file_reference_open_or_create(file, false))
	{
		// Not ours: the exit procedure must never delete another process's lock.
		tag_file_globals.exclusive_mode_error = platform_last_error();
		free(file);
		return false;
	}
	tag_file_globals.exclusive_mode_error = _file_error_none;
	tag_file_globals.exclusive_mode_file = file;
	REGISTER_EXIT_PROCEDURE(release_exclusive_mode);
	// The search for leftovers builds its paths from the strings that tag_files_initialize sets.
	if (tag_file_globals.initialized) remove_incomplete_writes();
	return true;
}

int32_t tag_files_exclusive_mode_error(void)
{
	return tag_file_globals.exclusive_mode_error;
}

void tag_files_terminate(void)
{
	if (tag_file_globals.initialized) tag_files_dispose();
	// The lock is given up after the mount is closed, so another process can't take it while tag
	// files are still open here.
	release_exclusive_mode();
	data_free(&tag_file_globals.tag_headers);
	data_free(&tag_file_globals.tag_files);
	data_free(&tag_file_globals.plugins);
	data_free(&tag_file_globals.entry_points);
	delete tag_file_globals.indexes;
	tag_file_globals = {};
	// As in tag_files_initialize, NONE has to be put back after the zeroing; with 0
	// tag_file_close_local would believe that a file is open.
	tag_file_globals.single_file_tag_index = NONE;
	tag_file_globals.readahead_tag_file_index = NONE;
	tag_file_globals.previous_patch_level = NONE;
	// The volume name set at initialize goes too, so the store can start again.
	x_files_dispose();
}
