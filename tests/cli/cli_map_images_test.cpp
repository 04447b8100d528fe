// cli_map_images_test.cpp: map export, import and new on a data folder
// holding the small sample map; the pictures checked against Pillow (the
// system's /usr/bin/python3), both ways; the refusals, which write nothing.
#include "cli_test_support.h"

#include "bmp_file_utils.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{

// Moves pictures between map and bitmap files through the command line and has Pillow act as an
// independent reader and writer of the same files. Exports are decoded by both Pillow and bmp_read
// and compared; pictures made by Pillow are imported, exported again and compared with the
// original pixels. The refusal test compares snapshots of the data folder instead. The scripts
// report through their printed text, which each caller compares, and pass raw pixels back in side
// files.
const char *const kinds[] = {"color", "shadow", "displacement", "terrain", "water", "reflection"};

class cli_map_images_test : public small_sample_folder_test
{
protected:
	// The data folder without the lock file a command leaves behind.
	std::map<std::string, std::string> data_snapshot()
	{
		std::map<std::string, std::string> snapshot = folder_snapshot(data_folder);
		snapshot.erase("local/tools");
		return snapshot;
	}

	// The file's bytes go into the caller's vector and stay there while the returned picture is
	// read. A decoding failure is only recorded by EXPECT_TRUE, so the caller goes on; the size
	// checks that follow in some tests stop it there.
	static bmp_picture read_picture(const std::string &path, std::vector<uint8_t> *bytes)
	{
		std::string text = read_whole_file(path);
		bytes->assign(text.begin(), text.end());
		bmp_picture picture;
		std::string error;
		EXPECT_TRUE(bmp_read(bytes->data(), bytes->size(), path.c_str(), &picture, &error)) << error;
		return picture;
	}

	// Runs a Python script with the system's Pillow; its standard output.
	static std::string python(const std::string &script)
	{
		scratch_folder scripts;
		std::string path = scripts.file("check.py");
		write_whole_file(path, script);
		// Standard error is merged into the output, so a Python traceback ends up in the text the
		// caller compares, which then fails and shows the reason.
		std::string command = "/usr/bin/python3 '" + path + "' 2>&1";
		FILE *pipe = popen(command.c_str(), "r");
		std::string out;
		// Returned as text rather than raised, so it fails the caller's comparison just as a
		// script error does.
		if (!pipe) return "can't run /usr/bin/python3";
		char buffer[4096];
		size_t count;
		while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, count);
		pclose(pipe);
		return out;
	}
};

TEST_F(cli_map_images_test, every_kind_opens_in_pillow_with_our_pixels_and_palette)
{
	for (const char *kind : kinds)
	{
		SCOPED_TRACE(kind);
		std::string output = folder.file(std::string(kind) + ".bmp");
		cli_result result = run_cli({"map", "export", data_folder, "green hollow", kind, "-o", output});
		ASSERT_EQ(result.exit_code, 0) << result.err;
		std::vector<uint8_t> bytes;
		bmp_picture picture = read_picture(output, &bytes);
		// The sample map is 2 x 2 submeshes and a submesh picture is 256 pixels a side, hence 512.
		// The loops below rely on both sizes.
		ASSERT_EQ(picture.width, 512);
		ASSERT_EQ(picture.height, 512);
		// Pillow's pixels top-down and its palette as raw bytes, beside ours.
		std::string pixels_path = output + ".pixels", palette_path = output + ".palette";
		// Pillow opens a bitmap with a plain grey ramp in mode L, which has no palette, so the
		// script builds the ramp itself: 0, 0, 0, 1, 1, 1 and so on. Both modes hold one byte per
		// pixel, which makes the raw pixels comparable with ours.
		std::string out = python("from PIL import Image\nim = Image.open('" + output + "')\nim.load()\n"
			"print(im.format, im.size[0], im.size[1])\n"
			"open('" + pixels_path + "', 'wb').write(im.tobytes())\n"
			"pal = im.getpalette() if im.mode == 'P' else [v for i in range(256) for v in (i, i, i)]\n"
			"open('" + palette_path + "', 'wb').write(bytes(pal[:768]))\n");
		ASSERT_EQ(out, "BMP 512 512\n");
		std::string pillow_pixels = read_whole_file(pixels_path), pillow_palette = read_whole_file(palette_path);
		ASSERT_EQ(pillow_pixels.size(), 512u * 512u);
		for (int32_t v = 0; v < 512; v++)
		{
			// Pillow's rows run from the top down, so equality also shows that bmp_row counts from
			// the top.
			ASSERT_EQ(0, memcmp(pillow_pixels.data() + static_cast<size_t>(v) * 512, bmp_row(&picture, v), 512)) << "row " << v;
		}
		ASSERT_EQ(pillow_palette.size(), 768u);
		for (int index = 0; index < 256; index++)
		{
			// Pillow's palette is a run of red, green, blue triples: entry 10 is bytes 30, 31 and
			// 32.
			const bmp_color &color = picture.palette[index];
			ASSERT_EQ(static_cast<uint8_t>(pillow_palette[3 * index]), color.red) << index;
			ASSERT_EQ(static_cast<uint8_t>(pillow_palette[3 * index + 1]), color.green) << index;
			ASSERT_EQ(static_cast<uint8_t>(pillow_palette[3 * index + 2]), color.blue) << index;
		}
	}
}

TEST_F(cli_map_images_test, pictures_pillow_saves_import_with_their_pixels)
{
	struct saved
	{
		const char *kind;
		const char *make; // Python making `im`, 512 × 512
	};
	// The terrain picture is made of 64-pixel squares with the type in the high four bits: pixel
	// 130,70 lies in square 2,1 and gets 16 * 3 = 48. Eight squares each way give types 0 to 14.
	const saved cases[] = {
		// A palette picture of 37 colours: colours used below 256, and a larger info header.
		{"color", "im = Image.new('RGB', (512, 512))\n"
			"im.putdata([((x * 7) % 256, (y * 3) % 256, ((x ^ y) * 5) % 256) for y in range(512) for x in range(512)])\n"
			"im = im.quantize(37)\n"},
		{"shadow", "im = Image.new('L', (512, 512))\nim.putdata([(x + 2 * y) % 256 for y in range(512) for x in range(512)])\n"},
		{"terrain", "im = Image.new('L', (512, 512))\nim.putdata([16 * ((x // 64 + y // 64) % 16) for y in range(512) for x in range(512)])\n"},
	};
	for (const saved &c : cases)
	{
		SCOPED_TRACE(c.kind);
		std::string input = folder.file(std::string("pillow-") + c.kind + ".bmp"), output = folder.file(std::string("back-") + c.kind + ".bmp");
		std::string pixels_path = input + ".pixels";
		std::string out = python(std::string("from PIL import Image\n") + c.make + "im.save('" + input + "')\n" +
			"open('" + pixels_path + "', 'wb').write(im.tobytes())\nprint(im.mode)\n");
		// Either mode stores one byte per pixel, which the comparisons below need; three bytes per
		// pixel would also fail the size check.
		ASSERT_TRUE(out == "P\n" || out == "L\n") << out;
		// The import has to save the map before the export runs, as the two commands share nothing
		// but the data folder.
		cli_result imported = run_cli({"map", "import", data_folder, "green hollow", c.kind, input});
		ASSERT_EQ(imported.exit_code, 0) << imported.err;
		cli_result exported = run_cli({"map", "export", data_folder, "green hollow", c.kind, "-o", output});
		ASSERT_EQ(exported.exit_code, 0) << exported.err;
		std::vector<uint8_t> bytes;
		bmp_picture picture = read_picture(output, &bytes);
		std::string pillow_pixels = read_whole_file(pixels_path);
		ASSERT_EQ(pillow_pixels.size(), 512u * 512u);
		// A cell covers 8 x 8 pixels here, 512 for 64 cells, so one pixel at 1,2 within each cell
		// samples one triangle of it. Dividing by 16 leaves the type, and exported pixels below
		// 64, types 0 to 3, are left out.
		if (strcmp(c.kind, "terrain") == 0)
		{
			// Terrain takes one pixel per triangle, so compare those types;
			// triangles under media keep theirs.
			for (int32_t v = 2; v < 512; v += 8)
			for (int32_t u = 1; u < 512; u += 8)
				if (bmp_row(&picture, v)[u] >= 64) ASSERT_EQ(bmp_row(&picture, v)[u] / 16, static_cast<uint8_t>(pillow_pixels[static_cast<size_t>(v) * 512 + u]) / 16) << u << "," << v;
			continue;
		}
		// Colour and shadow pixels must come back unchanged, as palette indexes; the palette
		// itself isn't compared here.
		for (int32_t v = 0; v < 512; v++)
		{
			ASSERT_EQ(0, memcmp(pillow_pixels.data() + static_cast<size_t>(v) * 512, bmp_row(&picture, v), 512)) << "row " << v;
		}
	}
}

TEST_F(cli_map_images_test, refusals_name_the_reason_and_write_nothing)
{
	// Three pictures that are each wrong in one way: 24-bit colour, a size that fits a 4 x 2 map
	// but not this 2 x 2 one, and a height of 300, which is no multiple of 256.
	std::string rgb = folder.file("rgb.bmp"), big = folder.file("big.bmp"), odd = folder.file("odd.bmp");
	ASSERT_EQ(python("from PIL import Image\nImage.new('RGB', (512, 512)).save('" + rgb + "')\nImage.new('L', (1024, 512)).save('" + big +
		"')\nImage.new('L', (512, 300)).save('" + odd + "')\nprint('ok')\n"), "ok\n");
	// Taken once before the first command; since no row may change the data, the same snapshot
	// serves them all.
	std::map<std::string, std::string> before = data_snapshot();
	struct refusal
	{
		std::vector<std::string> arguments;
		int exit_code;
		const char *message;
	};
	// Code 2 is for command lines that are wrong in themselves, code 1 for work that fails on the
	// map, the media or the files. The row with --range 1,1 also has a picture of the wrong size,
	// yet must report the range, so the bounds are checked first.
	const refusal refusals[] = {
		{{"map", "import", data_folder, "green hollow", "color", rgb}, 1, "Drevlund only supports 8-bit uncompressed Windows bitmaps"},
		{{"map", "import", data_folder, "green hollow", "displacement", big}, 1,
			"the picture is 1024 x 512 pixels and the map's picture is 512 x 512; give --resize"},
		{{"map", "import", data_folder, "green hollow", "displacement", odd}, 1, "Bitmap dimensions must be an even multiple of 256."},
		{{"map", "import", data_folder, "green hollow", "shadow", big, "--submesh", "0,0"}, 1, "A submesh must have dimensions 256x256."},
		{{"map", "import", data_folder, "green hollow", "shadow", folder.file("missing.bmp")}, 1, "missing.bmp"},
		{{"map", "import", data_folder, "green hollow", "displacement", big, "--range", "1,1"}, 2, "the lower bound must be below the upper bound"},
		{{"map", "export", data_folder, "green hollow", "reflection", "--submesh", "0,0", "-o", folder.file("r.bmp")}, 2, "covers the whole map"},
		{{"map", "export", data_folder, "green hollow", "shadow", "--submesh", "5,0", "-o", folder.file("s.bmp")}, 1, "has no submesh 5,0"},
		{{"map", "export", data_folder, "green hollow", "paint", "-o", folder.file("p.bmp")}, 2, "'paint' is not a kind of map picture"},
		{{"map", "export", data_folder, "green hollow", "color", "-o", folder.file("no such folder/c.bmp")}, 1, "no such folder/c.bmp"},
		{{"map", "export", data_folder, "green hollow", "color"}, 2, "-o FILE.bmp is needed"},
		{{"map", "new", data_folder, "oddly sized", "--media", "water", "--from", odd}, 1, "Bitmap dimensions must be an even multiple of 256."},
		{{"map", "new", data_folder, "green hollow", "--media", "water", "--from", big}, 1, "is taken by a map or collection already"},
		{{"map", "new", data_folder, "fresh vale", "--media", "no such media", "--from", big}, 1, "there is no media named 'no such media'"},
		{{"map", "new", data_folder, "fresh vale", "--from", big}, 2, "--media and --from are needed"},
	};
	for (const refusal &r : refusals)
	{
		SCOPED_TRACE(r.arguments[1] + " " + r.arguments.back());
		cli_result result = run_cli(r.arguments);
		EXPECT_EQ(result.exit_code, r.exit_code) << result.err;
		EXPECT_NE(result.err.find(r.message), std::string::npos) << result.err;
		// Compared inside EXPECT_TRUE, so a failure doesn't print the contents of every file.
		EXPECT_TRUE(data_snapshot() == before);
	}
	// The snapshot covers only the data folder, so the output files of refused exports are looked
	// for separately.
	EXPECT_FALSE(std::filesystem::exists(folder.file("r.bmp")));
	EXPECT_FALSE(std::filesystem::exists(folder.file("p.bmp")));
}

TEST_F(cli_map_images_test, a_resize_a_submesh_and_a_path_from_the_users_folder)
{
	std::string big = folder.file("big.bmp");
	ASSERT_EQ(python("from PIL import Image\nImage.new('L', (1024, 512), 200).save('" + big + "')\nprint('ok')\n"), "ok\n");
	// The picture is 1024 x 512, so the map grows from 2 x 2 to 4 x 2 submeshes, 128 x 64 points.
	// With a range of -2 to 2, pixel 200 stands for -2 + 4 * 200 / 255, about 1.14 mesh units.
	cli_result resized = run_cli({"map", "import", data_folder, "green hollow", "displacement", big, "--resize", "--range", "-2,2"});
	ASSERT_EQ(resized.exit_code, 0) << resized.err;
	EXPECT_NE(resized.out.find("after resizing the map; map saved"), std::string::npos) << resized.out;
	cli_result info = run_cli({"map", "info", data_folder, "green hollow"});
	EXPECT_NE(info.out.find("size: 4 x 2 submeshes, 128 x 64 points"), std::string::npos) << info.out;

	// A relative output path is the user's folder's, not the engine's.
	cli_result one = run_cli({"map", "export", data_folder, "green hollow", "displacement", "--submesh", "3,1", "--range", "-2,2", "-o", "one.bmp"},
		folder.path());
	ASSERT_EQ(one.exit_code, 0) << one.err;
	std::vector<uint8_t> bytes;
	bmp_picture picture = read_picture(folder.file("one.bmp"), &bytes);
	// One submesh alone is 256 pixels wide. Submesh 3,1 is in the last column, which exists only
	// since the resize.
	ASSERT_EQ(picture.width, 256);
	// 200 of 255 over 4 mesh units comes back within one step; the cells a
	// resize adds hold media terrain, whose ground stays at or below their
	// media surface (0, pixel 127).
	for (int32_t v = 0; v < 256; v += 8)
	{
		// Rows go in steps of 8, one per cell, at a fixed column. Height 0 lies halfway through
		// the range, at 127.5 of 255, which comes out as 127.
		uint8_t pixel = bmp_row(&picture, v)[7];
		EXPECT_TRUE(pixel == 127 || std::abs(pixel - 200) <= 1) << v << ": " << int(pixel);
	}
}

TEST_F(cli_map_images_test, a_new_map_from_a_picture)
{
	std::string ground = folder.file("ground.bmp");
	// The picture is reduced to a palette because a 24-bit one would be refused. Its 512 x 768
	// pixels make 2 x 3 submeshes, or 64 x 96 points.
	ASSERT_EQ(python("from PIL import Image\nim = Image.new('RGB', (512, 768), (30, 140, 40))\nim.paste((200, 30, 30), (0, 0, 256, 256))\n"
		"im.quantize(8).save('" + ground + "')\nprint('ok')\n"), "ok\n");
	cli_result made = run_cli({"map", "new", data_folder, "painted vale", "--media", "water", "--from", ground});
	ASSERT_EQ(made.exit_code, 0) << made.err;
	cli_result info = run_cli({"map", "info", data_folder, "painted vale"});
	ASSERT_EQ(info.exit_code, 0) << info.out << info.err;
	EXPECT_NE(info.out.find("size: 2 x 3 submeshes, 64 x 96 points"), std::string::npos) << info.out;
	std::string back = folder.file("back.bmp");
	ASSERT_EQ(run_cli({"map", "export", data_folder, "painted vale", "color", "-o", back}).exit_code, 0);
	// Equal raw bytes mean the palette indexes weren't renumbered. The first six palette bytes are
	// the first two entries, which are the colours the picture uses.
	std::string out = python("from PIL import Image\na = Image.open('" + ground + "')\nb = Image.open('" + back + "')\n"
		"print(a.tobytes() == b.tobytes(), a.getpalette()[:6] == b.getpalette()[:6])\n");
	EXPECT_EQ(out, "True True\n");
	// The two colours used are kept (the unused entries take the blood colours).
	// The name is taken now.
	EXPECT_EQ(run_cli({"map", "new", data_folder, "painted vale", "--media", "water", "--from", ground}).exit_code, 1);
}

} // namespace
