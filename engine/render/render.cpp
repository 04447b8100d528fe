// render.cpp: the renderer's globals and memory pool.
#include "render.h"

#include "landscape.h"
#include "sprites.h"
#include "view.h"

#include "../error_manager.h"

#include <cstdlib>
#include <cstring>

// Owns two heap blocks, a small zeroed globals record and a fixed-size byte pool, and hands out
// pool memory by advancing one offset. render_initialize comes first, because render_new_map needs
// the globals and render_allocate needs the pool. No pool allocation is freed singly: rewinding
// the offset gives them all up at once, so render_new_map and render_reset_pool also make the view
// forget its frame.
struct render_globals
{
	bool initialized; // a map is loaded
	uint8_t unused[RENDER_GLOBALS_SIZE - 1];
};
static_assert(sizeof(render_globals) == RENDER_GLOBALS_SIZE);

struct render_module_globals
{
	render_globals *globals;
	uint8_t *pool;
	int32_t pool_used;
};

static render_module_globals render_module;

void render_initialize(void)
{
	// Each block is allocated only when absent, so a repeated call keeps both and just rewinds the
	// pool.
	if (!render_module.pool)
	{
		render_module.pool = static_cast<uint8_t *>(malloc(RENDER_MEMORY_POOL_SIZE));
		if (!render_module.pool) RECORD_ERROR(_error_out_of_memory, "unable to allocate %d bytes for render_memory_pool", RENDER_MEMORY_POOL_SIZE);
	}
	if (!render_module.globals)
	{
		render_module.globals = static_cast<render_globals *>(calloc(1, sizeof(render_globals)));
		if (!render_module.globals) RECORD_ERROR(_error_out_of_memory, "unable to allocate %d bytes for render globals", RENDER_GLOBALS_SIZE);
	}
	render_module.pool_used = 0;
	landscape_start();
	sprites_start();
}

void render_new_map(void)
{
	if (!VCHECK(render_module.globals)) return;
	VCHECK(!render_module.globals->initialized);
	render_module.globals->initialized = true;
	render_module.pool_used = 0;
	render_view_forget_frame();
	landscape_new_map();
	sprites_new_map();
}

void render_dispose_map(void)
{
	if (render_module.globals) render_module.globals->initialized = false;
	// The last frame's drawing list names the closing map's cells.
	render_view_forget_frame();
	landscape_dispose_map();
	sprites_dispose_map();
}

void render_dispose(void)
{
	render_view_dispose();
	landscape_dispose();
	sprites_dispose();
	free(render_module.pool);
	free(render_module.globals);
	// Nulling the pointers lets a later render_initialize allocate afresh and makes
	// render_map_initialized answer false.
	render_module = {};
}

bool render_map_initialized(void)
{
	return render_module.globals && render_module.globals->initialized;
}

void render_reset_pool(void)
{
	// The last frame's lists lived in the pool.
	render_view_forget_frame();
	render_module.pool_used = 0;
}

void *render_allocate(int32_t size)
{
	if (!VCHECK(render_module.pool && size >= 0)) return nullptr;
	// Rounds up to a multiple of 8 (13 becomes 20 & ~7 = 16), which keeps pool_used a multiple of
	// 8 for the next caller.
	int32_t aligned = (size + 7) & ~7;
	if (aligned < size || aligned > RENDER_MEMORY_POOL_SIZE - render_module.pool_used)
	{
		// The pool's size is fixed, so a frame that overruns it can never be drawn.
		log_line(__FILE__, __LINE__, "Out of render memory!");
		halt(-1);
	}
	void *memory = render_module.pool + render_module.pool_used;
	render_module.pool_used += aligned;
	return memory;
}

int32_t render_pool_used(void)
{
	return render_module.pool_used;
}
