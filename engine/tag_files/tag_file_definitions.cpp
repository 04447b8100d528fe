// tag_file_definitions.cpp: byte-swapping definitions of the tag store's
// stored structures (layouts in the header).

#include "tag_file_definitions.h"

// Describes the stored structures to the byte swapper, so that one definition turns a record from
// disk order to machine order and back. Each list names the fields in their order in the
// structure: _2byte and _4byte are swapped, a plain number is a run of bytes left as it is. The
// definitions further down join each list to its structure's sizeof, so the two must cover the
// same bytes.
static const byte_swap_code tag_header_codes[] = {
	_begin_bs_array, 1,
	_2byte, 1, 1, 32, _4byte, _4byte, _4byte, _4byte, _4byte, _2byte, 1, 1, _4byte,
	_end_bs_array};

static const byte_swap_code tag_file_header_codes[] = {
	_begin_bs_array, 1,
	_2byte, _2byte, 32, 64, _2byte, _2byte, _4byte, _4byte, _4byte, _4byte, 4, _4byte,
	_end_bs_array};

// Adds up as 4 + 8 + 4 + 32 + 64 = 112, the size asserted in the header; a changed field needs its
// code changed too.
static const byte_swap_code tag_file_entry_point_codes[] = {
	_begin_bs_array, 1,
	_4byte, 8, _4byte, 32, 64,
	_end_bs_array};

static const byte_swap_code encoded_array_header_codes[] = {_begin_bs_array, 1, _2byte, _end_bs_array};
static const byte_swap_code encoded_plugin_header_codes[] = {_begin_bs_array, 1, _2byte, _end_bs_array};
static const byte_swap_code encoded_plugin_data_codes[] = {_begin_bs_array, 1, _4byte, _end_bs_array};

const bs_definition tag_header_definition = {"tag_header", sizeof(tag_header), tag_header_codes};
const bs_definition tag_file_header_definition = {"tag_file_header", sizeof(tag_file_header), tag_file_header_codes};
const bs_definition tag_file_entry_point_definition = {"tag_file_entry_point", sizeof(tag_file_entry_point), tag_file_entry_point_codes};
const bs_definition encoded_array_header_definition = {"encoded_array_header", sizeof(encoded_array_header), encoded_array_header_codes};
const bs_definition encoded_plugin_header_definition = {"encoded_plugin_header", sizeof(encoded_plugin_header), encoded_plugin_header_codes};
const bs_definition encoded_plugin_data_definition = {"encoded_plugin_data", sizeof(encoded_plugin_data), encoded_plugin_data_codes};
