// monolithic_file_writer.cpp: writes monolithic files for the tests and the
// command-line tool. The layout is the one the tag store mounts: header,
// entry points, tag headers, then the tags' data back to back.

#include "monolithic_file_writer.h"

#include "../cseries/crc.h"
#include "tag_files_private.h"
#include "tag_groups.h"
#include "x_files_windows.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>


// The file is written under this longer name first; the name rule refuses
// it, so a file left by a crash is never mounted.
static const char incomplete_write_suffix[] = ".incomplete-write-of-a-monolithic-file";

// The last component of a path.
static const char *file_name_of(const char *path)
{
	// Both separators count, whatever the platform. A path that ends in one gives an empty name,
	// which both callers refuse.
	const char *name = path;
	for (const char *c = path; *c; c++)
	{
		if (*c == '/' || *c == '\\') name = c + 1;
	}
	return name;
}

static bool check_tag(const char *path, const monolithic_file_tag *tag)
{
	const tag_group *group = tag_group_get(tag->group_tag);

	// The name is checked first because the later messages print it with %s and the writer copies
	// it with strcpy, and both need a terminator inside the array. This message limits itself to
	// 31 characters as the terminator may be absent.
	if (!tag->name[0] || strnlen(tag->name, sizeof(tag->name)) >= sizeof(tag->name) || !tag_name_is_valid(tag->name))
	{
		RECORD_ERROR(_error_data_corrupted, "the tag name '%.31s' cannot go into the monolithic file '%s'", tag->name, path);
		return false;
	}
	// A tag whose group is not known skips this test and can still be written.
	if (group && TEST_FLAG(group->flags, _tag_group_outside_local_folder_bit))
	{
		RECORD_ERROR(_error_data_corrupted, "the tag '%s' of the group '%s' cannot go into a monolithic file", tag->name, group->name);
		return false;
	}
	if (tag->size < 0 || (tag->size && !tag->data) || tag->install_level < _install_level_none || tag->install_level >= NUMBER_OF_INSTALL_LEVELS)
	{
		RECORD_ERROR(_error_data_corrupted, "the tag '%s' cannot go into the monolithic file '%s'", tag->name, path);
		return false;
	}
	return true;
}

// Returns true only when every byte was written; a short write counts as a failure. A size of 0
// writes nothing and succeeds, so empty tags need no special case and may have null data.
static bool write_all(platform_file_handle file, const void *bytes, int64_t size)
{
	const unsigned char *next = static_cast<const unsigned char *>(bytes);
	while (size > 0)
	{
		// The platform call takes an int32_t length, so large blocks go out in pieces of at most 1
		// GiB: 1.5 GiB becomes one full piece and one of half that size.
		int32_t chunk = size > (1 << 30) ? (1 << 30) : static_cast<int32_t>(size);
		int32_t moved = 0;
		if (platform_file_write(file, chunk, next, &moved) != _file_error_none || moved != chunk) return false;
		next += chunk;
		size -= chunk;
	}
	return true;
}

// Works in two passes over the tags. The first checks them, counts entry points and adds up sizes,
// which fixes where each section begins; the second fills in the records. No file is created until
// all of that has succeeded, so bad input leaves the disk untouched.
bool monolithic_file_write(const char *path, const monolithic_file_options *options, const monolithic_file_tag *tags, int32_t tag_count)
{
	if (!VCHECK(path && options)) return false;
	if (!VCHECK(tags || !tag_count)) return false;
	if (tag_count < 0 || tag_count >= MAXIMUM_TAG_HEADERS)
	{
		RECORD_ERROR(_error_array_full, "the monolithic file '%s' cannot hold #%d tags", path, tag_count);
		return false;
	}
	const char *file_name = file_name_of(path);
	char name[MAXIMUM_TAG_NAME_LENGTH + 2];
	memset(name, 0, sizeof(name));
	// One character more than the limit is copied into a buffer with room for two more, so the
	// zeroed last byte always terminates name. The length test below uses the full file name, so a
	// long one is refused, not shortened.
	strncpy(name, file_name, MAXIMUM_TAG_NAME_LENGTH + 1);
	if (strlen(file_name) > MAXIMUM_TAG_NAME_LENGTH || sanitize_tag_name(name) || !name[0])
	{
		RECORD_ERROR(_error_data_corrupted, "the monolithic file '%s' has a bad name", path);
		return false;
	}

	int16_t entry_point_count = 0;
	uint32_t flags = 0;
	for (int32_t index = 0; index < tag_count; index++)
	{
		if (!check_tag(path, &tags[index])) return false;
		// The number of mesh tags sets the size of the entry point section, so this test must stay
		// the same as the one in the second pass. Otherwise the entry points would run into the
		// tag headers or leave a gap.
		if (tags[index].group_tag == MESH_GROUP_TAG) entry_point_count++;
		const tag_group *group = tag_group_get(tags[index].group_tag);
		if (group && TEST_FLAG(group->flags, _tag_group_marks_monolithic_file_bit)) SET_FLAG(flags, 0, true);
	}

	// Tag data starts after all the records. For three tags of which one is a mesh, that is one
	// file header, one entry point and three tag headers.
	int64_t data_position = static_cast<int64_t>(sizeof(tag_file_header)) + static_cast<int64_t>(sizeof(tag_file_entry_point)) * entry_point_count +
		static_cast<int64_t>(sizeof(tag_header)) * tag_count;
	int64_t file_size = data_position;
	uint32_t checksum;
	// This checksum covers only the tags' data, in array order, which is also the order in which
	// it is written.
	crc_begin(&checksum);
	for (int32_t index = 0; index < tag_count; index++)
	{
		file_size += tags[index].size;
		if (tags[index].size) crc_update(&checksum, tags[index].data, static_cast<size_t>(tags[index].size));
	}
	// The file size and each tag's offset are stored as int32_t, so this limit is what makes the
	// casts below lossless.
	if (file_size > INT32_MAX)
	{
		RECORD_ERROR(_error_data_corrupted, "the monolithic file '%s' would be larger than 2 GB", path);
		return false;
	}

	// Everything before the data, in disk order.
	std::vector<unsigned char> front(static_cast<size_t>(data_position));
	tag_file_header header;
	memset(&header, 0, sizeof(header));
	header.type = options->type;
	header.patch_version = options->patch_version;
	strcpy(header.name, name);
	if (options->url) strncpy(header.url, options->url, MAXIMUM_TAG_FILE_URL_LENGTH);
	header.entry_point_count = entry_point_count;
	header.tag_count = static_cast<int16_t>(tag_count);
	header.checksum = checksum;
	header.flags = flags;
	header.size = static_cast<int32_t>(file_size);
	header.signature = TAG_FILE_HEADER_SIGNATURE;
	// The header checksum is taken over the header in disk order, with its own field still zero,
	// so the swap has to come first. The result is then swapped by itself and put in place;
	// swapping the whole header afterwards would undo the conversion.
	byte_swap_structures(&tag_file_header_definition, &header, 1);
	uint32_t header_checksum;
	crc_begin(&header_checksum);
	crc_update(&header_checksum, &header, sizeof(header));
	byte_swap_memory("header_checksum", &header_checksum, 1, _4byte);
	header.header_checksum = header_checksum;
	memcpy(front.data(), &header, sizeof(header));

	unsigned char *entry_points = front.data() + sizeof(tag_file_header);
	unsigned char *headers = entry_points + sizeof(tag_file_entry_point) * static_cast<size_t>(entry_point_count);
	// Offsets are counted from the start of the file and advance by each tag's size. They are
	// right only while the data is written in the same order with no padding between tags.
	int64_t offset = data_position;
	for (int32_t index = 0; index < tag_count; index++)
	{
		const monolithic_file_tag *tag = &tags[index];
		// Entry points are packed by their own moving pointer, because only mesh tags have one,
		// while tag headers are placed by tag index.
		if (tag->group_tag == MESH_GROUP_TAG)
		{
			tag_file_entry_point entry_point;
			memset(&entry_point, 0, sizeof(entry_point));
			entry_point.subgroup_tag = tag->subgroup_tag;
			entry_point.user_data = tag->user_data;
			strcpy(entry_point.name, tag->name);
			// Without a printable name the tag name is shown. Copying one byte less than the field
			// leaves the last zero from memset as the terminator.
			strncpy(entry_point.printable_name, tag->printable_name ? tag->printable_name : tag->name, sizeof(entry_point.printable_name) - 1);
			byte_swap_structures(&tag_file_entry_point_definition, &entry_point, 1);
			memcpy(entry_points, &entry_point, sizeof(entry_point));
			entry_points += sizeof(entry_point);
		}
		tag_header tag_header_record;
		memset(&tag_header_record, 0, sizeof(tag_header_record));
		tag_header_record.type = static_cast<uint8_t>(options->type);
		strcpy(tag_header_record.name, tag->name);
		tag_header_record.group_tag = tag->group_tag;
		tag_header_record.subgroup_tag = tag->subgroup_tag;
		tag_header_record.offset = static_cast<int32_t>(offset);
		tag_header_record.size = tag->size;
		tag_header_record.user_data = tag->user_data;
		tag_header_record.version = tag->version;
		tag_header_record.install_level = tag->install_level;
		tag_header_record.owner_index = LOCAL_TAG_OWNER_INDEX;
		tag_header_record.signature = TAG_HEADER_SIGNATURE;
		byte_swap_structures(&tag_header_definition, &tag_header_record, 1);
		memcpy(headers + sizeof(tag_header) * static_cast<size_t>(index), &tag_header_record, sizeof(tag_header_record));
		offset += tag->size;
	}

	// Everything goes to the temporary name and replaces the target only once complete, so a
	// failed write does not leave a half-written file under path.
	std::string temporary = std::string(path) + incomplete_write_suffix;
	platform_file_handle file = PLATFORM_FILE_NONE;
	if (platform_file_create(temporary.c_str()) != _file_error_none ||
		platform_file_open(temporary.c_str(), FLAG(_platform_access_write_bit), _platform_share_nothing, &file) != _file_error_none)
	{
		RECORD_ERROR(_error_file_system_create, "couldn't create '%s' to write the monolithic file '%s': %s", temporary.c_str(), path,
			platform_last_error_text());
		platform_file_delete(temporary.c_str());
		return false;
	}
	bool written = write_all(file, front.data(), static_cast<int64_t>(front.size()));
	for (int32_t index = 0; written && index < tag_count; index++) written = write_all(file, tags[index].data, tags[index].size);
	// The close comes first in the condition so that it runs even after a failed write; the file
	// must be closed before it is replaced or deleted. A failed close also counts as a failed
	// write.
	written = platform_file_close(file) == _file_error_none && written;
	written = written && platform_file_replace(temporary.c_str(), path) == _file_error_none;
	if (!written)
	{
		// The reason first: removing the temporary file sets its own.
		RECORD_ERROR(_error_file_system_write, "couldn't write the monolithic file '%s': %s", path, platform_last_error_text());
		platform_file_delete(temporary.c_str());
		return false;
	}
	return true;
}

bool monolithic_file_tag_load(const char *path, monolithic_file_tag *tag)
{
	platform_file_handle file = PLATFORM_FILE_NONE;
	tag_header header;
	int64_t length = 0;
	int32_t moved = 0;

	if (!VCHECK(path && tag)) return false;
	// Cleared before anything that can fail, so after an error in reading the file the tag is
	// empty and can be passed to monolithic_file_tag_release.
	memset(tag, 0, sizeof(*tag));
	if (platform_file_open(path, FLAG(_platform_access_read_bit), _platform_share_reading, &file) != _file_error_none)
	{
		RECORD_ERROR(_error_file_system_open, "couldn't open the local tag file '%s': %s", path, platform_last_error_text());
		return false;
	}
	const char *name = file_name_of(path);
	// The length is tested first, so a file too short to hold data at LOCAL_TAG_DATA_OFFSET is
	// refused before its header is read. The upper limit lets the data size fit an int32_t.
	bool valid = platform_file_get_length(file, &length) == _file_error_none && length >= LOCAL_TAG_DATA_OFFSET && length <= INT32_MAX &&
		platform_file_read(file, sizeof(header), &header, &moved) == _file_error_none && moved == static_cast<int32_t>(sizeof(header));
	if (valid)
	{
		byte_swap_structures(&tag_header_definition, &header, 1);
		// The header's fields can be compared only after the swap to memory order. The name tested
		// is the file's name, which is also the one the tag receives.
		valid = tag_name_is_valid(name) && name[0] && header.offset == LOCAL_TAG_DATA_OFFSET && header.signature == TAG_HEADER_SIGNATURE &&
			header.owner_index == LOCAL_TAG_OWNER_INDEX && header.type == _tag_file_type_local &&
			header.install_level >= _install_level_none && header.install_level < NUMBER_OF_INSTALL_LEVELS;
	}
	void *data = nullptr;
	// The size comes from the file's length, not from the header's size field.
	int32_t size = valid ? static_cast<int32_t>(length - LOCAL_TAG_DATA_OFFSET) : 0;
	if (valid)
	{
		// An empty tag still asks for one byte, since malloc(0) may return null and would look
		// like running out of memory.
		data = malloc(size ? static_cast<size_t>(size) : 1);
		if (!data)
		{
			RECORD_ERROR(_error_out_of_memory, "couldn't allocate #%d bytes for the local tag file '%s'", size, path);
			platform_file_close(file);
			return false;
		}
		// There is no seek: the read goes on from where the header ended, so the header's size and
		// LOCAL_TAG_DATA_OFFSET have to agree.
		valid = platform_file_read(file, size, data, &moved) == _file_error_none && moved == size;
	}
	platform_file_close(file);
	if (!valid)
	{
		// The data is still null when the header was refused, and free accepts that.
		free(data);
		RECORD_ERROR(_error_data_corrupted, "the local tag file '%s' is not a valid tag", path);
		return false;
	}
	tag->group_tag = header.group_tag;
	tag->subgroup_tag = header.subgroup_tag;
	strcpy(tag->name, name);
	tag->user_data = header.user_data;
	tag->version = header.version;
	tag->install_level = header.install_level;
	// Ownership of the block passes to the tag, and the caller gives it back with
	// monolithic_file_tag_release.
	tag->data = data;
	tag->size = size;
	return true;
}

// Only for tags whose data came from malloc, as monolithic_file_tag_load provides. The pointer is
// reset, so a second call does nothing harmful, while the name and the other fields are kept.
void monolithic_file_tag_release(monolithic_file_tag *tag)
{
	if (!tag) return;
	free(const_cast<void *>(tag->data));
	tag->data = nullptr;
	tag->size = 0;
}
