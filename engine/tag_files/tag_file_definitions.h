// tag_file_definitions.h: the tag store's stored structures and their
// byte-swapping definitions. On disk every multi-byte field is big-endian;
// in memory it is in the machine's order. One definition converts both ways.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"

#include <cstdint>

/* tag_header: 64 bytes, the header of every tag, the same layout in memory,
   in local tag files (at position 0) and in monolithic files.

   offset size  field           meaning
        0    2  identifier      in memory the header table slot's identifier;
                                on disk whatever the writer had, ignored
        2    1  flags           bit 0 _tag_header_is_shadowed_bit (recomputed,
                                ignored on disk)
        3    1  type            0 = local tag file, else the monolithic file's
                                type (set on mounting)
        4   32  name            NUL-terminated, at most 31 characters
       36    4  group_tag       four-character code of the group ('mesh')
       40    4  subgroup_tag    four-character identifier within the group
       44    4  offset          absolute position of the data in its file
       48    4  size            byte length of the data
       52    4  user_data       the owner's value, matched without reading data
       56    2  version         version of the data layout (signed)
       58    1  install_level   install file 0..4, -1 none (signed)
       59    1  owner_index     tag file table slot; 0xFF for a local tag
       60    4  signature       'vae2'

   codes: 2-byte, 1, 1, 32, 4-byte x5, 2-byte, 1, 1, 4-byte */
struct tag_header
{
	int16_t identifier;
	uint8_t flags;
	uint8_t type;
	char name[32];
	tag group_tag;
	tag subgroup_tag;
	int32_t offset;
	int32_t size;
	uint32_t user_data;
	int16_t version;
	int8_t install_level;
	uint8_t owner_index;
	tag signature;
};
static_assert(sizeof(tag_header) == 64);

/* tag_file_header: 128 bytes at position 0 of a monolithic file.

   offset size  field               meaning
        0    2  type                3 install file, 2 and 6 plugin, 4 cache
        2    2  patch_version       plugins: 2..16 a patch of that version
        4   32  name                ignored on reading (the file's own name)
       36   64  url                 where a plugin can be obtained; byte 99
                                    is forced to NUL on reading
      100    2  entry_point_count   number of tag_file_entry_point records
      102    2  tag_count           number of tag headers, below 32000
      104    4  checksum            CRC-32 register over every tag's data in
                                    header order, not inverted
      108    4  flags               bit 0: holds a tag of a group with group
                                    flag bit 0
      112    4  size                length of the whole file
      116    4  header_checksum     CRC-32 register over these 128 bytes in
                                    disk order with this field 0
      120    4  reserved            0
      124    4  signature           'dng2'

   codes: 2-byte, 2-byte, 32, 64, 2-byte, 2-byte, 4-byte x4, 4, 4-byte */
struct tag_file_header
{
	int16_t type;
	int16_t patch_version;
	char name[32];
	char url[64];
	int16_t entry_point_count;
	int16_t tag_count;
	uint32_t checksum;
	uint32_t flags;
	int32_t size;
	uint32_t header_checksum;
	char reserved[4];
	tag signature;
};
static_assert(sizeof(tag_file_header) == 128);

/* tag_file_entry_point: 112 bytes, one per map a monolithic file offers,
   after its tag_file_header.

   offset size  field           meaning
        0    4  subgroup_tag    the map's 'mesh' tag
        4    8  reserved        0
       12    4  user_data       the map tag's user_data
       16   32  name            the map tag's name
       48   64  printable_name  first line of the map's description, or the
                                tag name

   codes: 4-byte, 8, 4-byte, 32, 64 */
struct tag_file_entry_point
{
	tag subgroup_tag;
	char reserved[8];
	uint32_t user_data;
	char name[32];
	char printable_name[64];
};
static_assert(sizeof(tag_file_entry_point) == 112);

/* Records of the data encoding (data_encoding.h):

   encoded_array_header   2 bytes  0  2  count of the elements that follow
   encoded_plugin_header  2 bytes  0  2  count of the plugins that follow
   encoded_plugin_data    4 bytes  0  4  the plugin file's checksum

   In a plugin list each encoded_plugin_data is followed by the plugin's name
   (at most 31 characters and a NUL) and its url (at most 63 and a NUL). */
struct encoded_array_header
{
	int16_t count;
};
static_assert(sizeof(encoded_array_header) == 2);

struct encoded_plugin_header
{
	int16_t count;
};
static_assert(sizeof(encoded_plugin_header) == 2);

struct encoded_plugin_data
{
	uint32_t checksum;
};
static_assert(sizeof(encoded_plugin_data) == 4);

extern const bs_definition tag_header_definition;
extern const bs_definition tag_file_header_definition;
extern const bs_definition tag_file_entry_point_definition;
extern const bs_definition encoded_array_header_definition;
extern const bs_definition encoded_plugin_header_definition;
extern const bs_definition encoded_plugin_data_definition;
