// units.h: units, the monsters they are made of, the artifacts they carry
// and the formations they line up in ('unit', 'mons', 'arti', 'form'), with
// the "monster" data array of live units.
#pragma once

#include "../definitions.h"

#include <cstdint>

void units_start(void);
void units_new_map(void);
void units_dispose_map(void);
void units_dispose(void);

// Start of a game: the per-unit initializers (skipped when the game's
// options say so) and the visibility buffers once everything is placed.
void units_prepare_initializers(void);
void units_build_visibility(void);
bool units_visibility_ready(void);

definition_globals *unit_definitions_record(void);
definition_globals *monster_definitions_record(void);
