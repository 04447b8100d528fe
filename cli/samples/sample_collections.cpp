// sample_collections.cpp: Collections: sprites of the objects and units, and the landscape collections of the sample maps.
//
// Every sprite is drawn here from simple shapes, 8-bit with index 0
// transparent. Each '.256' collection has a 'core' collection reference of
// the same name that refers to it.
#include "sample_tags.h"

#include "collection_writer.h"
#include "shapes.h"
#include "tag_files/tag_files.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <cstring>
#include <vector>

namespace
{

// A small 8-bit canvas.
struct canvas
{
	int16_t width;
	int16_t height;
	// Palette indexes row by row from the top, so (x, y) is at y * width + x. The zero fill makes
	// a new canvas fully transparent.
	std::vector<uint8_t> pixels;

	canvas(int16_t w, int16_t h) : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 0) {}

	// Points off the canvas are dropped, so a shape may run over the edge without wrapping into
	// the next row or writing out of bounds.
	void plot(int x, int y, uint8_t color)
	{
		if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = color;
	}
	void rectangle(int left, int top, int right, int bottom, uint8_t color) // inclusive
	{
		for (int y = top; y <= bottom; y++)
			for (int x = left; x <= right; x++) plot(x, y, color);
	}
	// Tests each point of the bounding box. The half added to each radius fills out the tips: with
	// rx = ry = 2, the point (2, 1) gives (4 + 1) / 6.25 = 0.8 and is drawn, while (2, 2) gives
	// 1.28 and is not. It also keeps a radius of 0 from dividing by zero.
	void ellipse(int cx, int cy, int rx, int ry, uint8_t color)
	{
		for (int y = cy - ry; y <= cy + ry; y++)
			for (int x = cx - rx; x <= cx + rx; x++)
			{
				double dx = double(x - cx) / (rx + 0.5), dy = double(y - cy) / (ry + 0.5);
				if (dx * dx + dy * dy <= 1.0) plot(x, y, color);
			}
	}
	void line(int x0, int y0, int x1, int y1, uint8_t color, int thickness = 1)
	{
		// One step per pixel of the longer axis, so that the line has no gaps.
		int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
		for (int step = 0; step <= steps; step++)
		{
			// When both ends are the same point, steps is 0; the test avoids the division and one
			// stamp is still drawn.
			int x = steps ? x0 + (x1 - x0) * step / steps : x0, y = steps ? y0 + (y1 - y0) * step / steps : y0;
			// Stamps a square brush at each step. Thickness 3 covers x - 1 to x + 1; an even one
			// leans left and up, so 2 covers x - 1 and x.
			rectangle(x - thickness / 2, y - thickness / 2, x + (thickness - 1) / 2, y + (thickness - 1) / 2, color);
		}
	}
	// Fills the points whose horizontal and vertical distances sum to at most the radius. The
	// shape is 2 * radius + 1 wide, so radius 8 just fills a 17 × 17 canvas around (8, 8).
	void diamond(int cx, int cy, int radius, uint8_t color)
	{
		for (int y = -radius; y <= radius; y++)
			for (int x = -radius; x <= radius; x++)
				if (std::abs(x) + std::abs(y) <= radius) plot(cx + x, cy + y, color);
	}
	void mirror()
	{
		for (int y = 0; y < height; y++)
			for (int x = 0; x < width / 2; x++)
				std::swap(pixels[static_cast<size_t>(y * width + x)], pixels[static_cast<size_t>(y * width + width - 1 - x)]);
	}
};

// Colour indexes shared by the sprite palettes.
enum
{
	// Must stay 0, the value a new canvas is filled with. The order of these names is the order of
	// the rows in sprite_palette, so a colour added here needs its row at the same place there.
	_clear,
	_skin,
	_team,
	_team_dark,
	_metal,
	_wood,
	_ink,
	_white,
	_leaf,
	_leaf_dark,
	_stone,
	_stone_light,
	_gold,
	_hide,
	_hide_dark,
	_horn,
	NUMBER_OF_SAMPLE_COLORS
};

void sprite_palette(uint16_t colors[NUMBER_OF_SAMPLE_COLORS][3], uint16_t team_red, uint16_t team_green, uint16_t team_blue)
{
	// The dark team shade is half of each component: the soldier's blue 0xE000 becomes 0x7000.
	const uint16_t base[NUMBER_OF_SAMPLE_COLORS][3] = {{0, 0, 0}, {0xF000, 0xC000, 0x9800}, {team_red, team_green, team_blue},
		{static_cast<uint16_t>(team_red / 2), static_cast<uint16_t>(team_green / 2), static_cast<uint16_t>(team_blue / 2)},
		{0xB000, 0xB800, 0xC000}, {0x8000, 0x5000, 0x2000}, {0x1000, 0x1000, 0x1800}, {0xFFFF, 0xFFFF, 0xFFFF}, {0x2000, 0xA000, 0x3000},
		{0x1000, 0x6000, 0x1800}, {0x7000, 0x7000, 0x7400}, {0xA800, 0xA800, 0xAC00}, {0xFFFF, 0xD000, 0x2000}, {0x9000, 0x6000, 0x3000},
		{0x5800, 0x3800, 0x1800}, {0xE800, 0xE000, 0xC800}};
	// The size is taken from base because colors is a pointer here, and its sizeof would be that
	// of a pointer.
	memcpy(colors, base, sizeof(base));
}

enum
{
	// These values are also the positions of the views within a sequence, and view_names in
	// add_unit_sequences follows the same order.
	_view_front,
	_view_right,
	_view_back,
	NUMBER_OF_DRAWN_VIEWS, // the left view mirrors the right one
	NUMBER_OF_UNIT_VIEWS = 4,
	NUMBER_OF_UNIT_FRAMES = 2,
};

enum
{
	_weapon_sword,
	_weapon_bow,
};

// A standing figure, 32 × 48, feet at the bottom centre.
canvas draw_figure(int view, int frame, int weapon)
{
	// Later shapes paint over earlier ones, so the order matters: legs, body, belt, head, face,
	// arms, weapon.
	canvas c(32, 48);
	// Frame 0 stands still; in any other frame the feet move by 3 pixels.
	int stride = frame ? 3 : 0;
	// Legs.
	if (view == _view_right)
	{
		c.line(15, 32, 15 - stride, 46, _team_dark, 3);
		c.line(17, 32, 17 + stride, 46, _team_dark, 3);
	}
	else
	{
		// Seen from the front or back, a step shows as a lifted foot: in frame 1 this leg ends at
		// row 43 and the other stays at 46.
		c.rectangle(11, 32, 14, 46 - stride, _team_dark);
		c.rectangle(18, 32, 21, 46 - (frame ? 0 : stride), _team_dark);
	}
	// Body and head.
	if (view == _view_right) c.rectangle(12, 14, 20, 32, _team);
	else c.rectangle(10, 14, 22, 32, _team);
	c.rectangle(10, 30, 22, 31, _ink); // belt
	c.ellipse(16, 8, 5, 6, _skin);
	if (view == _view_front)
	{
		c.plot(14, 7, _ink);
		c.plot(18, 7, _ink);
		c.line(15, 11, 17, 11, _ink);
	}
	else if (view == _view_right)
	{
		c.plot(19, 7, _ink);
	}
	else
	{
		c.ellipse(16, 6, 5, 4, _wood); // hair from behind
	}
	// Arms and the weapon in the right hand.
	int hand_x = view == _view_right ? 22 : 25, hand_y = 26;
	// In the side view this arm is left out, as the body hides it.
	if (view != _view_right) c.line(8, 16, 7, 26, _skin, 3);
	c.line(view == _view_right ? 18 : 24, 16, hand_x, hand_y, _skin, 3);
	if (weapon == _weapon_sword)
	{
		if (view != _view_back)
		{
			// The blade rises from the hand, in the front view from (25, 26) to (29, 8). From
			// behind it is shorter and has no guard.
			c.line(hand_x, hand_y, hand_x + 4, hand_y - 18, _metal, 2);
			c.line(hand_x - 3, hand_y - 1, hand_x + 3, hand_y + 1, _gold, 2); // guard
		}
		else
		{
			c.line(hand_x, hand_y, hand_x + 2, hand_y - 12, _metal, 2);
		}
	}
	else
	{
		// A bow: an arc of wood and its string.
		int bow_x = view == _view_right ? 27 : 5;
		for (int y = 12; y <= 40; y++)
		{
			// Runs from -1 at row 12 to 1 at row 40. The curve 1 - t * t is therefore 0 at both
			// ends, where the wood meets the string, and 1 at the middle row 26.
			double t = (y - 26) / 14.0;
			// The arc bulges 3 pixels away from the body: right to column 30 in the side view,
			// left to column 2 in the others. With the second pixel the side view reaches column
			// 31, the last one of the canvas.
			int x = bow_x + static_cast<int>(std::lround((view == _view_right ? 1 : -1) * 3.0 * (1.0 - t * t)));
			c.plot(x, y, _wood);
			c.plot(x + 1, y, _wood);
		}
		c.line(bow_x, 12, bow_x, 40, _white);
	}
	return c;
}

// A four-legged beast, 48 × 32, feet at the bottom.
canvas draw_beast(int view, int frame)
{
	canvas c(48, 32);
	int stride = frame ? 3 : 0;
	if (view == _view_right)
	{
		for (int leg = 0; leg < 4; leg++)
		{
			// Neighbouring legs swing opposite ways: in frame 1 the feet at 12, 19, 26 and 33 go
			// to 9, 22, 23 and 36.
			int x = 12 + leg * 7, swing = (leg % 2 ? stride : -stride);
			c.line(x, 18, x + swing, 30, leg < 2 ? _hide_dark : _hide, 3);
		}
		// Drawn after the legs, so that the body covers their tops, which start at row 18 inside
		// it.
		c.ellipse(22, 15, 14, 7, _hide);
		c.ellipse(39, 10, 6, 5, _hide_dark);
		c.line(41, 5, 45, 1, _horn, 2);
		c.plot(41, 9, _white);
		c.line(8, 13, 3, 8 + stride, _hide_dark, 2); // tail
	}
	else
	{
		c.rectangle(14, 18, 17, 30 - stride, _hide_dark);
		c.rectangle(30, 18, 33, 30 - (frame ? 0 : stride), _hide_dark);
		c.ellipse(24, 15, 12, 8, _hide);
		if (view == _view_front)
		{
			c.ellipse(24, 12, 7, 6, _hide_dark);
			c.line(18, 8, 14, 2, _horn, 2);
			c.line(30, 8, 34, 2, _horn, 2);
			c.plot(21, 11, _white);
			c.plot(27, 11, _white);
			c.line(22, 15, 26, 15, _ink);
		}
		else
		{
			c.line(24, 10, 24 + stride, 3, _hide_dark, 2); // tail
		}
	}
	return c;
}

// One collection under construction.
struct sprite_builder
{
	// Not initialised here; sprite_palette must fill it before build reads it.
	uint16_t colors[NUMBER_OF_SAMPLE_COLORS][3];
	std::vector<canvas> canvases;
	std::vector<std::string> names;
	// Filled by build, not by add: its entries point into names and canvases, and adding to those
	// could leave the pointers dangling.
	std::vector<collection_sprite_bitmap> bitmaps;
	std::vector<collection_sprite_instance> instances;
	std::vector<std::vector<int16_t>> sequence_indexes;
	std::vector<collection_sprite_sequence> sequences;
	std::vector<std::string> sequence_names;
	// Applies to all bitmaps of the collection and is read in build, so it can be set at any time
	// before that.
	bool span_encoded = true;

	// A bitmap and an instance of it with its key point; returns the instance.
	int16_t add(const canvas &c, const char *name, int16_t key_x, int16_t key_y, bool mirrored = false, int16_t bitmap_index = NONE)
	{
		// With an existing bitmap index, c and name are not read and may be empty and null.
		// Without one, name must not be null, because it is copied into a string.
		if (bitmap_index == NONE)
		{
			canvases.push_back(c);
			names.push_back(name);
			bitmap_index = static_cast<int16_t>(canvases.size() - 1);
		}
		instances.push_back({bitmap_index, key_x, key_y, mirrored});
		// An instance number, which differs from the bitmap number once a bitmap is shared: in the
		// unit collections the front view of frame 1 is bitmap 3 but instance 4.
		return static_cast<int16_t>(instances.size() - 1);
	}

	// Callers pass views × frames instance indexes, all views of the first frame, then all views
	// of the next.
	void add_sequence(const char *name, int16_t views, int16_t frames, int16_t ticks, std::vector<int16_t> indexes)
	{
		sequence_names.push_back(name);
		sequence_indexes.push_back(std::move(indexes));
		// The two null pointers are the name and the indexes. Build sets them when no more
		// sequences can move the strings.
		sequences.push_back({nullptr, views, frames, ticks, nullptr});
	}

	// To be called once, after everything is added: a second call would append the bitmaps again.
	// On failure data keeps its old contents.
	bool build(std::vector<unsigned char> *data)
	{
		for (size_t index = 0; index < canvases.size(); index++)
		{
			bitmaps.push_back({names[index].c_str(), canvases[index].width, canvases[index].height, canvases[index].pixels.data(), span_encoded});
		}
		for (size_t index = 0; index < sequences.size(); index++)
		{
			sequences[index].name = sequence_names[index].c_str();
			sequences[index].instance_indexes = sequence_indexes[index].data();
		}
		collection_sprite_source source = {NUMBER_OF_SAMPLE_COLORS, colors, static_cast<int32_t>(bitmaps.size()), bitmaps.data(),
			static_cast<int32_t>(instances.size()), instances.data(), static_cast<int32_t>(sequences.size()), sequences.data()};
		std::vector<uint8_t> built;
		if (!collection_build_sprites(&source, &built)) return false;
		data->assign(built.begin(), built.end());
		return true;
	}
};

// Sequence 0 standing (4 views × 1 frame), sequence 1 moving (4 views × 2
// frames); view 3 mirrors view 1.
template <typename draw>
void add_unit_sequences(sprite_builder *builder, draw draw_view, int16_t key_x, int16_t key_y)
{
	// Holds instance numbers, not bitmap numbers, since the sequences refer to instances.
	int16_t instances[NUMBER_OF_UNIT_FRAMES][NUMBER_OF_UNIT_VIEWS];
	static const char *const view_names[NUMBER_OF_DRAWN_VIEWS] = {"front", "right", "back"};
	for (int frame = 0; frame < NUMBER_OF_UNIT_FRAMES; frame++)
	{
		for (int view = 0; view < NUMBER_OF_DRAWN_VIEWS; view++)
		{
			std::string name = std::string(view_names[view]) + " " + std::to_string(frame);
			instances[frame][view] = builder->add(draw_view(view, frame), name.c_str(), key_x, key_y);
		}
		// Copied out by value before the next add, which may reallocate the instances.
		int16_t right_bitmap = builder->instances[static_cast<size_t>(instances[frame][_view_right])].bitmap_index;
		// The left view costs no pixels: it is a mirrored instance of the right view's bitmap,
		// with the same key point.
		instances[frame][3] = builder->add(canvas(0, 0), nullptr, key_x, key_y, true, right_bitmap);
	}
	builder->add_sequence("standing", NUMBER_OF_UNIT_VIEWS, 1, 4, {instances[0][0], instances[0][1], instances[0][2], instances[0][3]});
	std::vector<int16_t> moving;
	// Frames outside, views inside, which gives instances 0 to 3 for frame 0 and then 4 to 7 for
	// frame 1.
	for (int frame = 0; frame < NUMBER_OF_UNIT_FRAMES; frame++)
		for (int view = 0; view < NUMBER_OF_UNIT_VIEWS; view++) moving.push_back(instances[frame][view]);
	builder->add_sequence("moving", NUMBER_OF_UNIT_VIEWS, NUMBER_OF_UNIT_FRAMES, 4, moving);
}

bool build_soldier(std::vector<unsigned char> *data)
{
	sprite_builder builder;
	sprite_palette(builder.colors, 0x2000, 0x4000, 0xE000);
	// The key point (16, 47) is the bottom centre of the 32 × 48 canvas, where the feet are.
	add_unit_sequences(&builder, [](int view, int frame) { return draw_figure(view, frame, _weapon_sword); }, 16, 47);
	return builder.build(data);
}

bool build_archer(std::vector<unsigned char> *data)
{
	sprite_builder builder;
	sprite_palette(builder.colors, 0x2000, 0xB000, 0x3000);
	add_unit_sequences(&builder, [](int view, int frame) { return draw_figure(view, frame, _weapon_bow); }, 16, 47);
	return builder.build(data);
}

bool build_beast(std::vector<unsigned char> *data)
{
	sprite_builder builder;
	sprite_palette(builder.colors, 0x9000, 0x6000, 0x3000);
	// The beast is drawn in hide colours, so the team colour above does not show in it.
	add_unit_sequences(&builder, draw_beast, 24, 31);
	return builder.build(data);
}

bool build_placeholders(std::vector<unsigned char> *data)
{
	// The order of the sequences added below is fixed: build_placeholder in the sample definitions
	// refers to them as 0, 1 and 2.
	sprite_builder builder;
	sprite_palette(builder.colors, 0x3000, 0x5000, 0xD000);
	// 0: the observer, an eye.
	canvas eye(32, 20);
	// Largest shape first, as each smaller one is painted over it.
	eye.ellipse(16, 10, 15, 8, _ink);
	eye.ellipse(16, 10, 13, 6, _white);
	eye.ellipse(16, 10, 5, 5, _team);
	eye.ellipse(16, 10, 2, 2, _ink);
	builder.add_sequence("observer", 1, 1, 1, {builder.add(eye, "eye", 16, 10)});
	// 1: a sound source, a speaker with a note beside it.
	canvas speaker(32, 24);
	speaker.rectangle(2, 8, 8, 15, _metal);
	// The cone widens by a pixel up and down per column, from rows 8 to 15 at column 9 to rows 1
	// to 22 at column 16.
	for (int x = 9; x <= 16; x++) speaker.line(x, 8 - (x - 9), x, 15 + (x - 9), _metal);
	speaker.ellipse(22, 17, 3, 2, _ink);
	speaker.line(25, 17, 25, 4, _ink, 2);
	speaker.line(25, 4, 29, 7, _ink, 2);
	builder.add_sequence("sound source", 1, 1, 1, {builder.add(speaker, "speaker", 12, 12)});
	// 2: a local projectile group, a diamond.
	canvas diamond(17, 17);
	diamond.diamond(8, 8, 8, _gold);
	diamond.diamond(8, 8, 4, _white);
	builder.add_sequence("local projectile group", 1, 1, 1, {builder.add(diamond, "diamond", 8, 8)});
	return builder.build(data);
}

bool build_tree(std::vector<unsigned char> *data)
{
	sprite_builder builder;
	builder.span_encoded = false;
	sprite_palette(builder.colors, 0x2000, 0x8000, 0x2000);
	canvas tree(48, 64);
	tree.rectangle(21, 36, 26, 63, _wood);
	tree.ellipse(24, 22, 18, 16, _leaf_dark);
	// The lighter leaves go over the dark crown, leaving a dark rim as shade.
	tree.ellipse(20, 18, 12, 11, _leaf);
	tree.ellipse(30, 26, 9, 8, _leaf);
	builder.add_sequence("standing", 1, 1, 1, {builder.add(tree, "tree", 24, 63)});
	return builder.build(data);
}

bool build_rock(std::vector<unsigned char> *data)
{
	sprite_builder builder;
	builder.span_encoded = false;
	sprite_palette(builder.colors, 0x7000, 0x7000, 0x7000);
	canvas rock(32, 24);
	rock.ellipse(16, 14, 15, 9, _stone);
	rock.ellipse(12, 10, 6, 4, _stone_light);
	rock.line(18, 12, 24, 19, _ink);
	builder.add_sequence("standing", 1, 1, 1, {builder.add(rock, "rock", 16, 23)});
	return builder.build(data);
}

bool build_post(std::vector<unsigned char> *data)
{
	sprite_builder builder;
	builder.span_encoded = false;
	sprite_palette(builder.colors, 0x8000, 0x5000, 0x2000);
	canvas post(8, 32);
	post.rectangle(1, 2, 6, 31, _wood);
	// Painted over the top of the post to form its cap.
	post.rectangle(1, 0, 6, 3, _hide_dark);
	post.line(3, 6, 3, 28, _hide_dark);
	builder.add_sequence("standing", 1, 1, 1, {builder.add(post, "post", 4, 31)});
	return builder.build(data);
}

// The water of the media: one 256 × 256 texture of gentle waves that tiles.
bool build_water(std::vector<unsigned char> *data)
{
	static uint16_t colors[256][3];
	for (int index = 0; index < 256; index++)
	{
		// The factors keep all components within 16 bits: at index 255 they are 10200, 37788 and
		// 63368.
		colors[index][0] = static_cast<uint16_t>(index * 40);
		colors[index][1] = static_cast<uint16_t>(0x3000 + index * 100);
		colors[index][2] = static_cast<uint16_t>(0x8000 + index * 120);
	}
	canvas water(256, 256);
	const double tau = 6.283185307179586;
	for (int y = 0; y < 256; y++)
	{
		for (int x = 0; x < 256; x++)
		{
			// Each term makes a whole number of turns over 256 pixels in both directions; the
			// first makes 2 across and 4 down. That is why the edges meet when the texture
			// repeats, and changed factors must keep to it.
			double wave = std::sin(tau * (x + 2 * y) / 128.0) + 0.5 * std::sin(tau * (3 * x - y) / 256.0) + 0.3 * std::sin(tau * y / 32.0);
			// The amplitudes sum to 1.8, so the wave is mapped from -1.8..1.8 to 1..255; a wave of
			// 0 gives 128. Index 0 is kept out because it is transparent.
			water.plot(x, y, static_cast<uint8_t>(1 + std::lround((wave + 1.8) / 3.6 * 254.0)));
		}
	}
	collection_sprite_bitmap bitmap = {"water", 256, 256, water.pixels.data(), false};
	// The texture is a bare bitmap, with no instances and no sequences.
	collection_sprite_source source = {256, colors, 1, &bitmap, 0, nullptr, 0, nullptr};
	std::vector<uint8_t> built;
	if (!collection_build_sprites(&source, &built)) return false;
	data->assign(built.begin(), built.end());
	return true;
}

// The 'core' reference of the collection of the same name.
bool build_reference(const char *name, bool uses_map_tint, int16_t moving_sequence, std::vector<unsigned char> *data)
{
	collection_reference reference = {};
	reference.collection_tag = make_subgroup_tag(name);
	reference.flags = uses_map_tint ? FLAG(_collection_reference_uses_map_tint_bit) : 0;
	reference.scale = 0x10000;
	// The zeroed record would name sequence 0 in every slot, so all are set to NONE before the
	// used ones are filled in.
	for (int16_t &sequence : reference.sequence_indexes) sequence = NONE;
	// The water texture has no sequences at all.
	if (strcmp(name, "watr") != 0) reference.sequence_indexes[_collection_sequence_idle] = 0;
	reference.sequence_indexes[_collection_sequence_moving] = moving_sequence;
	reference.collection_index = NONE;
	// Must come last: after it the fields are in disk order and no longer hold usable values.
	byte_swap_structures(&collection_reference_definition, &reference, 1);
	const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&reference);
	data->assign(bytes, bytes + sizeof(reference));
	return true;
}

// These wrappers give the tag table functions that take just the data pointer. The units pass 1,
// the number of the "moving" sequence from add_unit_sequences, and the scenery asks for the map's
// tint.
bool reference_placeholders(std::vector<unsigned char> *data) { return build_reference("plac", false, NONE, data); }
bool reference_soldier(std::vector<unsigned char> *data) { return build_reference("sold", false, 1, data); }
bool reference_archer(std::vector<unsigned char> *data) { return build_reference("arch", false, 1, data); }
bool reference_beast(std::vector<unsigned char> *data) { return build_reference("beas", false, 1, data); }
bool reference_tree(std::vector<unsigned char> *data) { return build_reference("tree", true, NONE, data); }
bool reference_rock(std::vector<unsigned char> *data) { return build_reference("rock", true, NONE, data); }
bool reference_post(std::vector<unsigned char> *data) { return build_reference("post", true, NONE, data); }
bool reference_water(std::vector<unsigned char> *data) { return build_reference("watr", false, NONE, data); }

} // namespace

// A collection and its reference share a name, so the group tag is what tells their entries apart.
#define COLLECTION(name, build) {name, _install_level_small, COLLECTION_GROUP_TAG, static_cast<tag>(NONE), NONE, 0, build}
#define REFERENCE(name, build) {name, _install_level_small, COLLECTION_REFERENCE_GROUP_TAG, static_cast<tag>(NONE), NONE, 0, build}

// The entry with a null name ends the list, so new entries go before it.
const sample_tag sample_collection_tags[] = {
	COLLECTION("plac", build_placeholders),
	COLLECTION("sold", build_soldier),
	COLLECTION("arch", build_archer),
	COLLECTION("beas", build_beast),
	COLLECTION("tree", build_tree),
	COLLECTION("rock", build_rock),
	COLLECTION("post", build_post),
	COLLECTION("watr", build_water),
	REFERENCE("plac", reference_placeholders),
	REFERENCE("sold", reference_soldier),
	REFERENCE("arch", reference_archer),
	REFERENCE("beas", reference_beast),
	REFERENCE("tree", reference_tree),
	REFERENCE("rock", reference_rock),
	REFERENCE("post", reference_post),
	REFERENCE("watr", reference_water),
	{nullptr, NONE, 0, 0, 0, 0, nullptr},
};
