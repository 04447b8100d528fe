// large_blocks.h: an allocator for the containers that hold a map's
// megabytes, through large_block_allocate.
#pragma once

#include "windows_utilities.h"

#include <cstddef>
#include <cstdint>
#include <new>

// Gives standard containers their storage from large_block_allocate and turns its null result into
// the exception that containers expect.
template <typename type>
struct large_block_allocator
{
	typedef type value_type;

	large_block_allocator() = default;
	template <typename other>
	large_block_allocator(const large_block_allocator<other> &)
	{
	}

	type *allocate(size_t count)
	{
		// Stops the byte count from wrapping: with 8-byte elements, a count of SIZE_MAX / 8 + 1
		// would otherwise request 0 bytes.
		if (count > SIZE_MAX / sizeof(type)) throw std::bad_array_new_length();
		void *block = large_block_allocate(count * sizeof(type));
		if (!block) throw std::bad_alloc();
		return static_cast<type *>(block);
	}
	void deallocate(type *block, size_t) { large_block_free(block); }

	template <typename other>
	bool operator==(const large_block_allocator<other> &) const
	{
		// The allocator holds no state, so a block from one instance may be freed through another.
		return true;
	}
	template <typename other>
	bool operator!=(const large_block_allocator<other> &) const
	{
		return false;
	}
};
