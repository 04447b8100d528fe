// drevlund_mesh_selection.cpp: the vertex selection and its height commands.

#include "drevlund_mesh_selection.h"

#include "drevlund_mesh_utilities.h"

#include "cseries/cseries.h"
#include "error_manager.h"
#include "mesh.h"
#include "render/pick.h"

#include <algorithm>
#include <vector>

// Keeps one bit per mesh point for the selection and applies height changes to the points whose
// bits are set. Clicks and rectangle picks change bits through mesh_selection_set, which keeps the
// count in step with them. The height commands hand a small procedure to for_each_selected, which
// turns bits back into columns and rows and writes through the mesh operations. The state sits in
// one static structure, which mesh_selection_new_map or mesh_selection_new_grid must size before a
// point can be selected.
enum
{
	MODIFIER_ALT = 0x100,
	MODIFIER_SHIFT = 0x200,
};

struct mesh_selection_globals
{
	std::vector<uint64_t> bits; // one per mesh point while a map is open
	int32_t width, height;
	// Equals the number of set bits, so asking whether anything is selected needs no scan.
	int32_t count;
	int32_t remembered_column, remembered_row; // NONE: none
	int32_t jitter_amount;
	uint32_t jitter_seed;
};

static mesh_selection_globals selection = {{}, 0, 0, 0, NONE, NONE, DEFAULT_JITTER_AMOUNT, 1};

void mesh_selection_new_map(void)
{
	mesh_selection_new_grid(mesh_width(), mesh_height());
}

void mesh_selection_new_grid(int32_t width, int32_t height)
{
	selection.width = std::max(width, 0);
	selection.height = std::max(height, 0);
	size_t points = static_cast<size_t>(selection.width) * static_cast<size_t>(selection.height);
	// Rounds up to whole words: 65 points take (65 + 63) / 64 = 2 words.
	selection.bits.assign((points + 63) / 64, 0);
	selection.count = 0;
	selection.remembered_column = selection.remembered_row = NONE;
}

void mesh_selection_dispose_map(void)
{
	selection.bits.clear();
	selection.bits.shrink_to_fit();
	selection.width = selection.height = 0;
	selection.count = 0;
	selection.remembered_column = selection.remembered_row = NONE;
}

static bool inside(int32_t column, int32_t row)
{
	return column >= 0 && row >= 0 && column < selection.width && row < selection.height;
}

bool mesh_selection_any(void)
{
	return selection.count > 0;
}

int32_t mesh_selection_count(void)
{
	return selection.count;
}

bool mesh_selection_is_selected(int32_t column, int32_t row)
{
	if (!inside(column, row)) return false;
	// In a grid 100 points wide, column 5 of row 2 is bit 205: word 3, bit 13.
	size_t bit = static_cast<size_t>(column) + static_cast<size_t>(row) * static_cast<size_t>(selection.width);
	return (selection.bits[bit >> 6] >> (bit & 63)) & 1;
}

// Leaves the remembered vertex alone, so it outlives an emptied selection.
void mesh_selection_clear(void)
{
	std::fill(selection.bits.begin(), selection.bits.end(), 0);
	selection.count = 0;
}

bool mesh_selection_set(int32_t column, int32_t row, bool selected)
{
	if (!VCHECK(inside(column, row))) return false;
	size_t bit = static_cast<size_t>(column) + static_cast<size_t>(row) * static_cast<size_t>(selection.width);
	uint64_t mask = uint64_t{1} << (bit & 63);
	uint64_t &word = selection.bits[bit >> 6];
	// The old state decides whether the count moves: adding a point twice counts it once.
	bool was = word & mask;
	if (selected && !was)
	{
		word |= mask;
		selection.count++;
	}
	else if (!selected && was)
	{
		word &= ~mask;
		selection.count--;
	}
	return true;
}

void mesh_selection_click_vertex(int32_t column, int32_t row, uint16_t modifiers)
{
	if (!inside(column, row)) return;
	if (!(modifiers & (MODIFIER_ALT | MODIFIER_SHIFT))) mesh_selection_clear();
	mesh_selection_set(column, row, !(modifiers & MODIFIER_ALT));
	selection.remembered_column = column;
	selection.remembered_row = row;
}

// Corners beyond the last column or row are skipped by mesh_selection_click_vertex. The remembered
// vertex ends up as the last corner that lies inside the grid.
void mesh_selection_click_cell(int32_t column, int32_t row, uint16_t modifiers)
{
	// The first corner decides whether the selection starts over; the other
	// three then add or remove along with it.
	uint16_t others = (modifiers & MODIFIER_ALT) ? MODIFIER_ALT : MODIFIER_SHIFT;
	mesh_selection_click_vertex(column, row, modifiers);
	mesh_selection_click_vertex(column + 1, row, others);
	mesh_selection_click_vertex(column, row + 1, others);
	mesh_selection_click_vertex(column + 1, row + 1, others);
}

int32_t mesh_selection_rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t modifiers)
{
	if (!(modifiers & (MODIFIER_ALT | MODIFIER_SHIFT))) mesh_selection_clear();
	bool selected = !(modifiers & MODIFIER_ALT);
	pick_begin_rectangle(left, top, right, bottom, _pick_vertex);
	pick_result hit;
	int32_t picks = 0;
	while (pick_next(&hit) == _pick_vertex)
	{
		if (inside(hit.column, hit.row)) mesh_selection_set(hit.column, hit.row, selected);
		// Counts each pick, also one outside the grid or already selected, so the result can
		// differ from the change in the selection's count.
		picks++;
	}
	return picks;
}

bool mesh_selection_remembered(int32_t *column, int32_t *row)
{
	if (!inside(selection.remembered_column, selection.remembered_row)) return false;
	*column = selection.remembered_column;
	*row = selection.remembered_row;
	return true;
}

// Calls change on every selected point in increasing order.
template <typename change_procedure>
static bool for_each_selected(change_procedure change)
{
	if (selection.count <= 0) return false;
	for (size_t word = 0; word < selection.bits.size(); word++)
	{
		// Works on a copy of the word, so walking the points leaves the selection as it was.
		uint64_t bits = selection.bits[word];
		while (bits)
		{
			int bit_in_word = __builtin_ctzll(bits);
			// Drops the lowest set bit, as 1100 becomes 1000. The loop ends at 0, for which
			// __builtin_ctzll has no defined result.
			bits &= bits - 1;
			size_t bit = word * 64 + static_cast<size_t>(bit_in_word);
			int32_t column = static_cast<int32_t>(bit % static_cast<size_t>(selection.width));
			int32_t row = static_cast<int32_t>(bit / static_cast<size_t>(selection.width));
			change(column, row);
			selection.remembered_column = column;
			selection.remembered_row = row;
		}
	}
	return true;
}

// Takes 64 bits so that a sum of height and amount is clamped before it could overflow 32 bits.
static int32_t clamp_height(int64_t height)
{
	return static_cast<int32_t>(std::clamp<int64_t>(height, MINIMUM_MESH_EDIT_HEIGHT, MAXIMUM_MESH_EDIT_HEIGHT));
}

static int32_t ground_height(int32_t column, int32_t row)
{
	const mesh_cell *cell = mesh_get_cell(column, row);
	return cell ? cell->height : 0;
}

bool mesh_selection_raise(int32_t amount)
{
	return for_each_selected([amount](int32_t column, int32_t row) {
		mesh_set_ground_height(column, row, clamp_height(static_cast<int64_t>(ground_height(column, row)) + amount));
	});
}

bool mesh_selection_set_height(int32_t height)
{
	int32_t clamped = clamp_height(height);
	return for_each_selected([clamped](int32_t column, int32_t row) { mesh_set_ground_height(column, row, clamped); });
}

bool mesh_selection_set_media_height(int32_t media_height)
{
	int32_t clamped = clamp_height(media_height);
	return for_each_selected([clamped](int32_t column, int32_t row) { mesh_set_media_height(column, row, clamped); });
}

// The editor's own random numbers, so that jitter leaves the world's
// sequence alone.
static uint16_t jitter_random(void)
{
	// A linear congruential step that wraps modulo 2^32. The upper half is returned because the
	// low bits of such a sequence repeat after short periods.
	selection.jitter_seed = selection.jitter_seed * 1103515245u + 12345u;
	return static_cast<uint16_t>(selection.jitter_seed >> 16);
}

bool mesh_selection_jitter(int32_t amount)
{
	return for_each_selected([amount](int32_t column, int32_t row) {
		// With amount 10 the random value 0 gives 0 and 65535 gives 655350 / 32768 = 19, so a
		// height of 100 ends between 90 and 109.
		int64_t offset = amount > 0 ? static_cast<int64_t>(amount) * jitter_random() / 32768 : 0;
		int64_t height = static_cast<int64_t>(ground_height(column, row)) - (amount > 0 ? amount : 0) + offset;
		// An amount of 0 (or less) changes nothing.
		if (amount <= 0) height = ground_height(column, row);
		mesh_set_ground_height(column, row, clamp_height(height));
	});
}

int32_t mesh_selection_jitter_amount(void)
{
	return selection.jitter_amount;
}

void mesh_selection_set_jitter_amount(int32_t amount)
{
	// A negative amount is stored as 0, which makes jitter leave the heights alone.
	selection.jitter_amount = std::clamp<int32_t>(amount, 0, MAXIMUM_MESH_EDIT_HEIGHT);
}
