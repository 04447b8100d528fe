// flags.cpp: the flag array.
#include "flags.h"

#include "world_definitions.h"
#include "../data_capacities.h"

// Takes the flag array through the four world_array calls, from engine start to shutdown, with
// 32-byte slots and a further 364 bytes declared for the array's globals.
enum
{
	FLAG_SLOT_SIZE = 32,
	FLAG_GLOBALS_SIZE = 364,
};

struct flag_globals
{
	data_array array;
};

static flag_globals flag_module = {{"flag", MAXIMUM_FLAGS, FLAG_SLOT_SIZE, FLAG_GLOBALS_SIZE}};

void flags_start(void)
{
	world_array_start(&flag_module.array);
}

void flags_new_map(void)
{
	world_array_new_map(&flag_module.array);
}

void flags_dispose_map(void)
{
	world_array_dispose_map(&flag_module.array);
}

void flags_dispose(void)
{
	world_array_dispose(&flag_module.array);
}
