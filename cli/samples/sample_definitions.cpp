// sample_definitions.cpp: the definitions a game needs to start, and the
// units, scenery and placeholder objects the sample maps place: interface,
// observer constants, wind, fonts, string lists, sounds, mesh lighting,
// objects, monsters, units, scenery, a model drawn from its geometry and a
// model animation of it. The collection references they name
// ("plac", "sold", "arch", "beas", "tree", "rock", "post") come with the
// sample collections.
#include "sample_tags.h"

#include "fonts.h"
#include "observer.h"
#include "render/interface.h"
#include "render/mesh_lighting_definitions.h"
#include "sound/sound.h"
#include "string_lists.h"
#include "world/world_definitions.h"

#include <cstring>
#include <string>

// Reads exactly four characters, so a shorter code must be padded with spaces, as in "hut ".
#define CODE(text) FOUR_CHARACTER_CODE((text)[0], (text)[1], (text)[2], (text)[3])

// Marks a tag field that refers to nothing; the zero left by blank would not equal NONE.
static const tag no_tag = static_cast<tag>(NONE);

// The record in disk order as the tag's data.
template <typename record_type>
static bool store(record_type record, const byte_swap_code *codes, std::vector<unsigned char> *data)
{
	byte_swap_data("sample definition", &record, sizeof(record), 1, codes);
	const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&record);
	data->assign(bytes, bytes + sizeof(record));
	return true;
}

// Fields a builder doesn't set are written as zero. Where 0 would be a valid value, as in the
// index fields, the builder must set NONE itself. It suits plain records without constructors or
// owned memory.
template <typename record_type>
static record_type blank(void)
{
	record_type record;
	memset(&record, 0, sizeof(record));
	return record;
}

static bool build_interface(std::vector<unsigned char> *data)
{
	interface_definition interface = blank<interface_definition>();
	// The font and the string list are named by the codes they have in the table at the end:
	// "cons" for the console font and "inte" for the interface texts.
	interface.font = CODE("cons");
	interface.string_list = CODE("inte");
	interface.console_line_count = 8;
	interface.console_line_ticks = 150;
	// White text on a black shadow, then the highlight colours (5-5-5).
	const uint16_t colors[NUMBER_OF_INTERFACE_COLORS] = {0x7FFF, 0x0000, 0x7FE0, 0x7C00, 0x03E0, 0x001F, 0x4210, 0x2108};
	memcpy(interface.colors, colors, sizeof(colors));
	interface.font_index = NONE;
	interface.string_list_index = NONE;
	return store(interface, interface_definition_codes, data);
}

static bool build_console_font(std::vector<unsigned char> *data)
{
	font_definition font = blank<font_definition>();
	font.height = 12;
	font.ascent = 9;
	font.leading = 2;
	// 224 characters starting at 32 cover the codes 32 to 255. The tag is the record alone, with
	// no glyph data behind it.
	font.first_character = 32;
	font.character_count = 224;
	font.character_width = 7;
	return store(font, font_definition_codes, data);
}

static bool build_interface_texts(std::vector<unsigned char> *data)
{
	// Plain text has no byte order, so it is copied as it is, without going through store.
	std::string text = string_list_format({"Drevlund", "Paused", "Loading map..."});
	data->assign(text.begin(), text.end());
	return true;
}

static bool build_map_names(std::vector<unsigned char> *data)
{
	std::string text = string_list_format({"Sample Valley", "A sample map for the editor"});
	data->assign(text.begin(), text.end());
	return true;
}

static bool build_observer_constants(std::vector<unsigned char> *data)
{
	observer_physics_constants constants = blank<observer_physics_constants>();
	// Orbit, along, turn, across, zoom: maximum, acceleration, deceleration each way.
	const observer_axis_constants axes[NUMBER_OF_OBSERVER_AXES] = {
		{384, 64, 96, 384, 64, 96},
		{96, 12, 18, 128, 16, 24},
		{512, 96, 128, 512, 96, 128},
		{96, 12, 18, 96, 12, 18},
		{2048, 256, 512, 2048, 256, 512},
	};
	// Copied as one block, so the rows must stay in the order of the observer's axes.
	memcpy(constants.axes, axes, sizeof(axes));
	return store(constants, observer_physics_constants_codes, data);
}

static bool build_wind(std::vector<unsigned char> *data)
{
	wind_definition wind = blank<wind_definition>();
	wind.direction = 0x2000;
	// The minimum must not exceed the maximum below.
	wind.minimum_speed = 0x4000;
	wind.maximum_speed = 0x18000;
	wind.change_period = 90;
	return store(wind, wind_definition_codes, data);
}

static bool build_mesh_lighting(std::vector<unsigned char> *data)
{
	mesh_lighting_definition lighting = blank<mesh_lighting_definition>();
	// Late afternoon: a low sun from the upper left (about 30 degrees up),
	// so that the hills cast shadows the mesh shaders show.
	lighting.light_direction[0] = 0x8000;
	lighting.light_direction[1] = 0x5000;
	// Negative because z points up and the light travels down. The horizontal part is about 38642
	// long and this one is 22528; their ratio 0.58 is the tangent of about 30 degrees, so a change
	// to one component also changes the sun's height.
	lighting.light_direction[2] = -0x5800;
	// Ambient and direct light add up to 0xFFFF (0x4CCC + 0xB333). To keep that sum, raise one
	// only by lowering the other.
	lighting.ambient_light = 0x4CCC;
	lighting.light_intensity = 0xB333;
	lighting.model_shadow_light = 0x3333;
	lighting.maximum_total_light_intensity = MESH_LIGHTING_FIXED_ONE;
	lighting.shadow_ray_steps = 64;
	lighting.blur_radius = 2;
	lighting.blur_sigma = 1.0f;
	return store(lighting, mesh_lighting_definition_codes, data);
}

static bool build_chirp(std::vector<unsigned char> *data)
{
	sound_definition sound = blank<sound_definition>();
	const int32_t sample_count = 64;
	sound.volume = 6;
	sound.sample_count = sample_count;
	// The samples start right behind the record.
	sound.samples_offset = sizeof(sound_definition);
	sound.sample_rate = 22050;
	// Comes before the samples, because store overwrites what data holds.
	if (!store(sound, sound_definition_codes, data)) return false;
	// A short rising saw tooth, 16-bit big-endian.
	for (int32_t index = 0; index < sample_count; index++)
	{
		// Rises from -32768 at index 0 to 31744 at index 63. Index 64 would give 32768, which no
		// longer fits 16 bits, so a longer sound needs a smaller step.
		int16_t sample = static_cast<int16_t>((index * 1024) - 32768);
		// High byte first, done by hand because store swaps just the record. The unsigned cast
		// keeps the sign out of the shift.
		data->push_back(static_cast<unsigned char>(static_cast<uint16_t>(sample) >> 8));
		data->push_back(static_cast<unsigned char>(sample));
	}
	return true;
}

static bool build_birds(std::vector<unsigned char> *data)
{
	ambient_sound_definition ambient = blank<ambient_sound_definition>();
	ambient.sounds[0] = CODE("chir");
	// The unused slots get no_tag, as a zero there would not mark them as empty.
	for (int index = 1; index < MAXIMUM_AMBIENT_SOUND_SOUNDS; index++) ambient.sounds[index] = no_tag;
	for (int16_t &index : ambient.sound_indices) index = NONE;
	ambient.minimum_delay = 90;
	ambient.maximum_delay = 300;
	ambient.volume = 4;
	return store(ambient, ambient_sound_definition_codes, data);
}

// The placeholder drawn for markers that have no look of their own: the
// observer, sound sources and local projectile groups.
static bool build_placeholder(std::vector<unsigned char> *data)
{
	object_definition object = blank<object_definition>();
	object.collection_reference = CODE("plac");
	object.collection_reference_index = NONE;
	// Matches the three sequences set below, which are numbered in the order build_placeholders
	// adds them to the "plac" collection.
	object.permutation_count = 3;
	object.sequences[0] = 0; // observer
	object.sequences[1] = 1; // sound source
	object.sequences[2] = 2; // local projectile group
	return store(object, object_definition_codes, data);
}

static bool build_monster(tag collection_reference, int16_t idle_frames, int32_t walking_speed, int16_t vitality, int16_t radius,
	std::vector<unsigned char> *data)
{
	monster_definition monster = blank<monster_definition>();
	monster.collection_reference = collection_reference;
	monster.collection_reference_index = NONE;
	// The unit collections all have standing as sequence 0 and moving as sequence 1, so these
	// numbers fit any of them.
	monster.idle_sequence = 0;
	monster.moving_sequence = 1;
	monster.idle_frames = idle_frames;
	monster.ticks_per_frame = 2;
	monster.walking_speed = walking_speed;
	// Running speed and height are derived, so callers set just walking speed and radius: the
	// soldier's 0x28000 gives 0x50000, and its radius of 64 gives a height of 256.
	monster.running_speed = walking_speed * 2;
	monster.turning_speed = 0x0400;
	monster.vitality = vitality;
	monster.radius = radius;
	monster.height = radius * 4;
	return store(monster, monster_definition_codes, data);
}

static bool build_soldier_monster(std::vector<unsigned char> *data)
{
	return build_monster(CODE("sold"), 4, 0x28000, 100, 64, data);
}

static bool build_archer_monster(std::vector<unsigned char> *data)
{
	return build_monster(CODE("arch"), 4, 0x30000, 70, 64, data);
}

static bool build_beast_monster(std::vector<unsigned char> *data)
{
	// Twice the radius of the soldier and the archer, and so twice their height: 512 instead of
	// 256.
	return build_monster(CODE("beas"), 6, 0x40000, 250, 128, data);
}

// A unit has no look of its own: it names a monster, which names a collection reference. The same
// code, such as "sold", is used at each stage, and the group of the tag tells which one is meant.
static bool build_unit(tag monster, std::vector<unsigned char> *data)
{
	unit_definition unit = blank<unit_definition>();
	unit.monster = monster;
	unit.artifact = no_tag;
	unit.monster_index = NONE;
	unit.artifact_index = NONE;
	return store(unit, unit_definition_codes, data);
}

static bool build_soldier(std::vector<unsigned char> *data)
{
	return build_unit(CODE("sold"), data);
}

static bool build_archer(std::vector<unsigned char> *data)
{
	return build_unit(CODE("arch"), data);
}

static bool build_beast(std::vector<unsigned char> *data)
{
	return build_unit(CODE("beas"), data);
}

static bool build_scenery(tag collection_reference, int16_t permutation_count, int16_t radius, std::vector<unsigned char> *data)
{
	scenery_definition scenery = blank<scenery_definition>();
	scenery.collection_reference = collection_reference;
	scenery.collection_reference_index = NONE;
	scenery.permutation_count = permutation_count;
	// Permutation n shows sequence n. The count must fit the array in the record, as nothing here
	// limits it.
	for (int16_t permutation = 0; permutation < permutation_count; permutation++) scenery.sequences[permutation] = permutation;
	scenery.radius = radius;
	return store(scenery, scenery_definition_codes, data);
}

static bool build_tree(std::vector<unsigned char> *data)
{
	return build_scenery(CODE("tree"), 2, 96, data);
}

static bool build_rock(std::vector<unsigned char> *data)
{
	return build_scenery(CODE("rock"), 2, 128, data);
}

static bool build_post(std::vector<unsigned char> *data)
{
	return build_scenery(CODE("post"), 1, 32, data);
}

// A small hut: four walls and a pyramid roof around the model's origin
// (world units, z up), each face wound counter-clockwise seen from outside.
enum
{
	// Half the width, since the hut is centred on the origin; it is 640 wide in all.
	HUT_HALF_WIDTH = 320,
	HUT_WALL_HEIGHT = 320,
	// Measured from the ground, not from the top of the walls, so the roof itself is 256 high.
	HUT_ROOF_HEIGHT = 576,
	// Four corners at the ground, four at the top of the walls and the tip of the roof.
	NUMBER_OF_HUT_VERTICES = 9,
	// Two for each of the four walls and one for each side of the roof; there is no floor.
	NUMBER_OF_HUT_TRIANGLES = 12,
};

// Writes the lowest bytes of the value, highest first. A negative coordinate keeps its two's
// complement form: -320 in four bytes is FF FF FE C0.
static void append_big_endian(std::vector<unsigned char> *data, uint32_t value, int bytes)
{
	for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) data->push_back(static_cast<unsigned char>((value >> shift) & 0xFF));
}

static bool build_hut_geometry(std::vector<unsigned char> *data)
{
	const int32_t h = HUT_HALF_WIDTH;
	// Corners 0 to 3 go counter-clockwise seen from above, and 4 to 7 stand over them in the same
	// order. The triangles rely on this: adding 4 to a corner gives the one above it.
	const int32_t vertices[NUMBER_OF_HUT_VERTICES][3] = {
		{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0},
		{-h, -h, HUT_WALL_HEIGHT}, {h, -h, HUT_WALL_HEIGHT}, {h, h, HUT_WALL_HEIGHT}, {-h, h, HUT_WALL_HEIGHT},
		{0, 0, HUT_ROOF_HEIGHT},
	};
	int16_t triangles[NUMBER_OF_HUT_TRIANGLES][3];
	for (int16_t side = 0; side < 4; side++)
	{
		// Wraps round, so the last side joins corner 3 to corner 0.
		int16_t next = static_cast<int16_t>((side + 1) % 4);
		// Side 0 gives the triangles 0, 1, 5 and 0, 5, 4, which face outwards along -y. Swapping
		// two corners would turn a face inwards.
		const int16_t wall[2][3] = {{side, next, static_cast<int16_t>(next + 4)}, {side, static_cast<int16_t>(next + 4), static_cast<int16_t>(side + 4)}};
		// Copies both triangles at once into two neighbouring rows. The walls fill rows 0 to 7 and
		// the roof rows 8 to 11.
		memcpy(triangles[2 * side], wall, sizeof(wall));
		const int16_t roof[3] = {static_cast<int16_t>(side + 4), static_cast<int16_t>(next + 4), 8};
		memcpy(triangles[8 + side], roof, sizeof(roof));
	}
	geometry_definition geometry = blank<geometry_definition>();
	// The bounds are written by hand and must follow any change to the vertices.
	geometry.minimum = {-h, -h, 0};
	geometry.maximum = {h, h, HUT_ROOF_HEIGHT};
	geometry.vertex_count = NUMBER_OF_HUT_VERTICES;
	geometry.vertices_offset = sizeof(geometry_definition);
	geometry.triangle_count = NUMBER_OF_HUT_TRIANGLES;
	// The triangles follow the vertices directly. This holds as long as GEOMETRY_VERTEX_SIZE
	// equals the 12 bytes written per vertex below.
	geometry.triangles_offset = geometry.vertices_offset + int32_t(NUMBER_OF_HUT_VERTICES) * int32_t(GEOMETRY_VERTEX_SIZE);
	// Swaps and writes the header alone. The vertices and then the triangles are appended in
	// big-endian order, in the sequence the offsets promise.
	store(geometry, geometry_definition_codes, data);
	for (const auto &vertex : vertices)
	{
		for (int32_t coordinate : vertex) append_big_endian(data, static_cast<uint32_t>(coordinate), 4);
	}
	for (const auto &triangle : triangles)
	{
		// Two bytes per corner, so 6 per triangle and 72 for the hut.
		for (int16_t corner : triangle) append_big_endian(data, static_cast<uint16_t>(corner), 2);
	}
	return true;
}

static bool build_hut_model(std::vector<unsigned char> *data)
{
	model_definition model = blank<model_definition>();
	// The geometry, the model and the animation share the code "hut " in different groups; this
	// one names the geometry.
	model.geometry = CODE("hut ");
	model.collection_reference = no_tag;
	model.geometry_index = model.collection_reference_index = NONE;
	model.scale = 0x10000;
	return store(model, model_definition_codes, data);
}

enum
{
	HUT_ANIMATION_FRAME_COUNT = 8,
	HUT_ANIMATION_TICKS_PER_FRAME = 4,
};

// The hut as a model animation, without shadow maps: the editor computes
// them from the map's light.
static bool build_hut_animation(std::vector<unsigned char> *data)
{
	model_animation_definition animation = blank<model_animation_definition>();
	animation.model = CODE("hut ");
	// 8 frames of 4 ticks make a cycle of 32 ticks.
	animation.frame_count = HUT_ANIMATION_FRAME_COUNT;
	animation.ticks_per_frame = HUT_ANIMATION_TICKS_PER_FRAME;
	animation.model_index = NONE;
	return store(animation, model_animation_definition_codes, data);
}

#define INTERFACE_GROUP INTERFACE_DEFINITION_GROUP_TAG
#define OBSERVER_GROUP OBSERVER_PHYSICS_CONSTANTS_GROUP_TAG

// Names and codes recur between groups, so an entry is told apart by its group together with its
// code. The null name ends the list and must stay last.
const sample_tag sample_definition_tags[] = {
	{"interface", 0, INTERFACE_GROUP, CODE("inte"), NONE, 0, build_interface},
	{"console", 0, FONT_DEFINITION_GROUP_TAG, CODE("cons"), NONE, 0, build_console_font},
	{"interface", 0, STRING_LIST_DEFINITION_GROUP_TAG, CODE("inte"), NONE, 0, build_interface_texts},
	{"sample valley", 0, STRING_LIST_DEFINITION_GROUP_TAG, CODE("sava"), NONE, 0, build_map_names},
	{"observer", 0, OBSERVER_GROUP, CODE("obse"), NONE, 0, build_observer_constants},
	{"breeze", 0, WIND_DEFINITION_GROUP_TAG, CODE("bree"), NONE, 0, build_wind},
	{"grassland", 0, MESH_LIGHTING_DEFINITION_GROUP_TAG, CODE("gras"), NONE, 0, build_mesh_lighting},
	{"chirp", 0, SOUND_DEFINITION_GROUP_TAG, CODE("chir"), NONE, 0, build_chirp},
	{"birds", 0, AMBIENT_SOUND_DEFINITION_GROUP_TAG, CODE("bird"), NONE, 0, build_birds},
	{"basic placeholder", 0, OBJECT_DEFINITION_GROUP_TAG, CODE("basc"), NONE, 0, build_placeholder},
	{"soldier", 0, MONSTER_DEFINITION_GROUP_TAG, CODE("sold"), NONE, 0, build_soldier_monster},
	{"archer", 0, MONSTER_DEFINITION_GROUP_TAG, CODE("arch"), NONE, 0, build_archer_monster},
	{"beast", 0, MONSTER_DEFINITION_GROUP_TAG, CODE("beas"), NONE, 0, build_beast_monster},
	{"soldier", 0, UNIT_DEFINITION_GROUP_TAG, CODE("sold"), NONE, 0, build_soldier},
	{"archer", 0, UNIT_DEFINITION_GROUP_TAG, CODE("arch"), NONE, 0, build_archer},
	{"beast", 0, UNIT_DEFINITION_GROUP_TAG, CODE("beas"), NONE, 0, build_beast},
	{"tree", 0, SCENERY_DEFINITION_GROUP_TAG, CODE("tree"), NONE, 0, build_tree},
	{"rock", 0, SCENERY_DEFINITION_GROUP_TAG, CODE("rock"), NONE, 0, build_rock},
	{"post", 0, SCENERY_DEFINITION_GROUP_TAG, CODE("post"), NONE, 0, build_post},
	{"hut", 0, GEOMETRY_DEFINITION_GROUP_TAG, CODE("hut "), NONE, 0, build_hut_geometry},
	{"hut", 0, MODEL_DEFINITION_GROUP_TAG, CODE("hut "), NONE, 0, build_hut_model},
	{"hut", 0, MODEL_ANIMATION_DEFINITION_GROUP_TAG, CODE("hut "), NONE, 0, build_hut_animation},
	{nullptr, NONE, 0, 0, 0, 0, nullptr},
};
