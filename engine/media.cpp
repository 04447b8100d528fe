// media.cpp: media definitions and the media surface effect.
#include "media.h"

#include "definitions.h"
#include "mesh.h"
#include "shapes.h"
#include "tag_files/tag_files.h"
#include "tag_files/tag_groups.h"

#include <cstring>


// Loads liquid definitions through the shared definitions cache and runs the effect that plays
// over the liquid surface of the current map. Postprocessing turns the tags stored in a definition
// into run-time indices, which the map queries and the effect then read. One static record holds
// the map's media index, the emission countdown, the borrowed simulation procedures and the
// fallback random seed. The effect emits only after the procedures are set, the map's media is
// chosen and media_start_surface_effect has obtained a group, in that order.
static const byte_swap_code media_definition_codes[] = {
	_begin_bs_array, 1,
	_4byte, _4byte, 16,
	_begin_bs_array, MAXIMUM_MEDIA_PROJECTILE_GROUPS, _4byte, _end_bs_array,
	_2byte, _2byte, _2byte, _2byte, _2byte, _2byte,
	_4byte,
	_begin_bs_array, NUMBER_OF_MEDIA_EFFECT_WORDS, _2byte, _end_bs_array,
	96, 6, 32,
	_end_bs_array};

const bs_definition media_definition_definition = {"media definition", MEDIA_DEFINITION_SIZE, media_definition_codes};

static bool media_postprocess(definition_globals *definitions, int16_t definition_index, int32_t tag_index, void *definition);

definition_globals media_definitions = {"media", MEDIA_DEFINITION_GROUP_TAG, MEDIA_DEFINITION_VERSION, MAXIMUM_MEDIA_DEFINITIONS,
	MEDIA_DEFINITION_SIZE, nullptr, media_postprocess, nullptr, 0, media_definition_codes, DEFINITION_GLOBALS_VERSION_CODE,
	nullptr, nullptr, nullptr, NONE, 0, nullptr};

struct media_globals
{
	int16_t map_media;
	int32_t effect_countdown; // ticks until the next emission; below 0: now
	media_surface_effect_procedures procedures;
	uint32_t random_seed;
	bool ready[MAXIMUM_MEDIA_DEFINITIONS]; // postprocessed with every reference resolved
};

// With map_media at NONE, media_get_definition returns null, so the queries and the effect do
// nothing until a map sets its media.
static media_globals media_state = {NONE, NONE, {nullptr, nullptr, nullptr}, 1, {}};

// The registered definitions record of a group, or null.
static definition_globals *registered_group(tag group_tag)
{
	for (int16_t position = 0; position < definitions_registered_count(); position++)
	{
		definition_globals *definitions = definitions_registered(position);
		if (definitions && definitions->group_tag == group_tag) return definitions;
	}
	return nullptr;
}

// The index of the definition in its group; NONE (reported by the cache, or
// here when nobody holds the group) when it cannot be had.
static int16_t resolve_reference(tag group_tag, tag subgroup_tag)
{
	// A group that is not registered, or whose count is NONE, gives NONE without reaching
	// definitions_get.
	definition_globals *definitions = registered_group(group_tag);
	if (!definitions || definitions->count == NONE) return NONE;
	return definitions_get(definitions, subgroup_tag);
}

// Carries on after a failed reference, so every run-time slot is overwritten and one log line
// covers all the failures. These slots are raw bytes of the stored record and hold nothing usable
// until set here.
static bool media_postprocess(definition_globals *, int16_t definition_index, int32_t tag_index, void *definition)
{
	media_definition *media = static_cast<media_definition *>(definition);
	bool resolved = true;

	media->started_surface_effect_group = NONE;
	media->collection_reference_index = collection_reference_get(media->collection_reference);
	if (media->collection_reference_index == NONE) resolved = false;
	for (int index = 0; index < MAXIMUM_MEDIA_PROJECTILE_GROUPS; index++)
	{
		tag group = media->projectile_groups[index];
		media->projectile_group_indices[index] = NONE;
		if (group == static_cast<tag>(NONE)) continue;
		media->projectile_group_indices[index] = resolve_reference(PROJECTILE_GROUP_DEFINITION_GROUP_TAG, group);
		if (media->projectile_group_indices[index] == NONE) resolved = false;
	}
	media->surface_effect_group_index = NONE;
	// Both 0 and -1 mean no effect here, whereas in the projectile slots above only -1 is skipped
	// and a 0 would be looked up.
	if (media->surface_effect_group != 0 && media->surface_effect_group != static_cast<tag>(NONE))
	{
		media->surface_effect_group_index = resolve_reference(LOCAL_PROJECTILE_GROUP_DEFINITION_GROUP_TAG, media->surface_effect_group);
		if (media->surface_effect_group_index == NONE) resolved = false;
	}
	if (!resolved) log_line(__FILE__, __LINE__, "media '%s' refers to definitions that can't be loaded", tag_file_get_name(tag_index));
	// The range test keeps an index outside the two slots from writing past the ready array.
	if (definition_index >= 0 && definition_index < MAXIMUM_MEDIA_DEFINITIONS) media_state.ready[definition_index] = resolved;
	return resolved;
}

void media_start(void)
{
	definitions_register(&media_definitions);
}

void media_new_map(void)
{
	definitions_new_map(&media_definitions);
	// Flags left from the previous map would otherwise vouch for new definitions that land on the
	// same indices.
	memset(media_state.ready, 0, sizeof(media_state.ready));
	media_state.map_media = NONE;
	media_state.effect_countdown = NONE;
}

// The simulation's procedures outlive the map; only media_dispose clears them.
void media_dispose_map(void)
{
	definitions_dispose_map(&media_definitions);
	media_state.map_media = NONE;
	media_state.effect_countdown = NONE;
}

void media_dispose(void)
{
	media_dispose_map();
	media_state.procedures = {nullptr, nullptr, nullptr};
}

media_definition *media_get_definition(int16_t media_index)
{
	// NONE fails the range test, so callers can pass map_media without checking it first.
	if (media_definitions.count == NONE || media_index < 0 || media_index >= media_definitions.count) return nullptr;
	return static_cast<media_definition *>(definitions_get_pointer(&media_definitions, media_index));
}

bool media_definition_is_ready(int16_t media_index)
{
	// The lookup comes first, so an index outside the loaded definitions never reaches the ready
	// array.
	return media_get_definition(media_index) && media_state.ready[media_index];
}

void media_set_map_media(int16_t media_index)
{
	media_state.map_media = media_index;
}

int16_t media_get_map_media(void)
{
	return media_state.map_media;
}

int16_t media_projectile_group(int16_t projectile_group_index)
{
	// The definition stores 16 slots, but only 0..6 are handed out; a resolved index in slot 7 or
	// above is refused here.
	if (!VCHECK(projectile_group_index>=0 && projectile_group_index<NUMBER_OF_MEDIA_DEFINITION_PROJECTILE_GROUPS)) return NONE;
	media_definition *media = media_get_definition(media_state.map_media);
	return media ? media->projectile_group_indices[projectile_group_index] : static_cast<int16_t>(NONE);
}

void media_set_surface_effect_procedures(const media_surface_effect_procedures *procedures)
{
	// The struct is copied, so the caller's may go away, but the functions it points to must stay
	// callable.
	media_state.procedures = procedures ? *procedures : media_surface_effect_procedures{nullptr, nullptr, nullptr};
}

static uint16_t media_random(void)
{
	if (media_state.procedures.random) return media_state.procedures.random();
	// Unsigned arithmetic wraps at 32 bits. The high half is returned because the low bits of such
	// a generator repeat quickly: seed 1 becomes 1015568748, which yields 15496.
	media_state.random_seed = media_state.random_seed * 1664525u + 1013904223u;
	return static_cast<uint16_t>(media_state.random_seed >> 16);
}

void media_start_surface_effect(int16_t mesh_width, int16_t mesh_height)
{
	media_definition *media = media_get_definition(media_state.map_media);
	if (!media) return;
	// Cleared before the early return below, so a failed start leaves NONE, which stops
	// media_emit_surface_effects.
	media->started_surface_effect_group = NONE;
	// A negative countdown makes the first emission call fire at once.
	media_state.effect_countdown = NONE;
	if (media->surface_effect_group_index == NONE || !media_state.procedures.start_group) return;
	// Half the map at 256 units per cell: 128 by 64 cells gives (32768, 16384).
	world_point3d centre = {256 * mesh_width, 256 * mesh_height, 0};
	media->started_surface_effect_group = media_state.procedures.start_group(media->surface_effect_group_index, &centre);
}

void media_emit_surface_effects(int32_t elapsed_ticks, const media_visible_span *spans, int32_t span_count)
{
	media_definition *media = media_get_definition(media_state.map_media);
	if (!media || media->started_surface_effect_group == NONE || !media_state.procedures.emit) return;
	media_state.effect_countdown -= elapsed_ticks;
	// Zero still waits. With an interval of 10 and 4 ticks a frame the countdown goes 6, 2, -2,
	// and the third call emits.
	if (media_state.effect_countdown >= 0) return;

	const uint16_t fully_covered = static_cast<uint16_t>(FLAG(_cell_secondary_media_bit) | FLAG(_cell_primary_media_bit));
	for (int32_t index = 0; spans && index < span_count; index++)
	{
		const media_visible_span &span = spans[index];
		for (int32_t i = span.i0; i < span.i1; i++)
		{
			// Spans may reach past the map's edge; such points are skipped before their cell is
			// fetched.
			if (!mesh_point_is_valid(i, span.j)) continue;
			const mesh_cell *cell = mesh_get_cell(i, span.j);
			// Both bits must be set, so a cell with only one of them gets no effect.
			if ((cell->flags & fully_covered) != fully_covered) continue;
			for (int16_t tries = 0; tries < media->effect_words[MEDIA_EFFECT_TRIES_WORD]; tries++)
			{
				// The draw is 0..65535 and must be below the probability: 0 never emits, and 32768
				// passes for half of the possible draws.
				if (media_random() >= media->surface_effect_probability) continue;
				world_point3d position;
				// Dividing by 128 turns the draw into an offset of 0..511 from the cell's corner,
				// so emissions scatter instead of lining up on the grid.
				position.x = WORLD_ONE * i + media_random() / 128;
				position.y = WORLD_ONE * span.j + media_random() / 128;
				position.z = cell->media_height;
				media_state.procedures.emit(media->started_surface_effect_group, &position);
			}
		}
	}
	// The interval restarts in full, dropping any overshoot, so a long frame causes one emission
	// pass and not several.
	media_state.effect_countdown = media->effect_words[MEDIA_EFFECT_INTERVAL_WORD];
}
