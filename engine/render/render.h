// render.h: the renderer's lifecycle and its per-frame memory pool. The
// drawing itself lives in the renderer's other files.
#pragma once

#include <cstdint>

enum
{
	RENDER_MEMORY_POOL_SIZE = 0x200000,
	RENDER_GLOBALS_SIZE = 16,
};

// Allocates the pool and the globals (out of memory halts).
void render_initialize(void);
void render_new_map(void);
void render_dispose_map(void);
void render_dispose(void);
bool render_map_initialized(void);

// Empties the pool (start of each frame).
void render_reset_pool(void);
// size bytes from the pool, 8-byte aligned; an exhausted pool records "Out
// of render memory!" and halts with -1.
void *render_allocate(int32_t size);
int32_t render_pool_used(void);
