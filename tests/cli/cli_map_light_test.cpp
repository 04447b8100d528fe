// cli_map_light_test.cpp: map light on a data folder holding the small
// sample map: every mode lights it and writes its collection, protected
// submeshes are skipped and counted, --unprotect lights them too, and the
// refusals write nothing.
#include "cli_test_support.h"

#include "bmp_file_utils.h"

#include <string>
#include <vector>

namespace
{

// Lights the sample map through the command line and judges the outcome by exporting the shading
// picture before and after. The fixture builds a fresh data folder for each test, and
// shadow_picture returns the exported file's bytes, so two states of the map can be compared
// directly. Protection is set up by importing a submesh picture, after which lighting must leave
// it alone until --unprotect is given. Refused commands are checked with a snapshot of the data
// folder instead.
class cli_map_light_test : public ::testing::Test
{
protected:
	scratch_folder folder;
	std::string data_folder;

	void SetUp() override
	{
		// The data lives in a subfolder, so pictures written straight into the scratch folder
		// don't show up in data_snapshot.
		data_folder = folder.file("data");
		ASSERT_TRUE(write_small_sample_folder(data_folder));
	}

	std::map<std::string, std::string> data_snapshot()
	{
		std::map<std::string, std::string> snapshot = folder_snapshot(data_folder);
		snapshot.erase("local/tools");
		return snapshot;
	}

	// The map's shading picture as exported.
	std::string shadow_picture(const char *column_row = nullptr)
	{
		// Each call overwrites the same file; the callers keep the returned bytes, not the path.
		// Without a column and row the whole map is exported.
		std::string path = folder.file("shadow.bmp");
		std::vector<std::string> arguments = {"map", "export", data_folder, "green hollow", "shadow", "-o", path};
		if (column_row)
		{
			arguments.push_back("--submesh");
			arguments.push_back(column_row);
		}
		cli_result result = run_cli(arguments);
		EXPECT_EQ(result.exit_code, 0) << result.err;
		return read_whole_file(path);
	}
};

TEST_F(cli_map_light_test, each_mode_lights_the_map_and_writes_its_collection)
{
	// The sample map's own shading is the first picture to differ from. Each mode is then compared
	// with the one before it, so the order of the modes matters, and "none" must stay last for the
	// pixel check after the loop.
	std::string previous = shadow_picture();
	for (const char *mode : {"standard", "mesh", "model", "none"})
	{
		SCOPED_TRACE(mode);
		cli_result result = run_cli({"map", "light", data_folder, "green hollow", "--mode", mode});
		EXPECT_EQ(result.exit_code, 0) << result.err;
		EXPECT_NE(result.out.find(std::string("(mode ") + mode + ")"), std::string::npos) << result.out;
		EXPECT_NE(result.out.find("0 protected submeshes skipped"), std::string::npos) << result.out;
		std::string now = shadow_picture();
		EXPECT_NE(now, previous);
		previous = now;
	}
	// After "none" every pixel is fully lit.
	std::vector<uint8_t> bytes(previous.begin(), previous.end());
	bmp_picture picture;
	std::string error;
	ASSERT_TRUE(bmp_read(bytes.data(), bytes.size(), "shadow.bmp", &picture, &error)) << error;
	for (int32_t v = 0; v < picture.height; v++)
	for (int32_t u = 0; u < picture.width; u++) ASSERT_EQ(bmp_row(&picture, v)[u], 255);
}

TEST_F(cli_map_light_test, protected_submeshes_are_skipped_and_counted_until_unprotected)
{
	// A submesh picture imported by hand is protected.
	std::string grey = folder.file("grey.bmp");
	bmp_color palette[256];
	bmp_grey_ramp(palette);
	std::vector<uint8_t> file;
	// The picture is 256 x 256, the size an import into a single submesh requires, and filled with
	// the one value 77.
	ASSERT_TRUE(bmp_begin(&file, 256, 256, palette));
	for (int32_t v = 0; v < 256; v++) memset(bmp_begin_row(&file, 256, 256, v), 77, 256);
	std::string error;
	ASSERT_TRUE(bmp_write_file(grey.c_str(), file, &error)) << error;
	cli_result imported = run_cli({"map", "import", data_folder, "green hollow", "shadow", grey, "--submesh", "1,0"});
	ASSERT_EQ(imported.exit_code, 0) << imported.err;
	// Exported after the import, so later comparisons are between pictures written by the same
	// command.
	std::string kept = shadow_picture("1,0");

	// Lighting the whole map succeeds although one submesh is skipped, because the others are
	// still lit.
	cli_result lit = run_cli({"map", "light", data_folder, "green hollow", "--mode", "mesh"});
	EXPECT_EQ(lit.exit_code, 0) << lit.err;
	EXPECT_NE(lit.out.find("1 protected submesh skipped"), std::string::npos) << lit.out;
	EXPECT_EQ(shadow_picture("1,0"), kept);

	// Here the protected submesh is the only one asked for, so nothing is left to light and the
	// command fails with code 1.
	cli_result alone = run_cli({"map", "light", data_folder, "green hollow", "--mode", "none", "--submesh", "1,0"});
	EXPECT_EQ(alone.exit_code, 1);
	EXPECT_NE(alone.err.find("protected"), std::string::npos) << alone.err;
	EXPECT_EQ(shadow_picture("1,0"), kept);

	// Lifting the protection must let the light through: the flat picture of 77s has to be gone
	// afterwards.
	cli_result unprotected = run_cli({"map", "light", data_folder, "green hollow", "--mode", "standard", "--unprotect"});
	EXPECT_EQ(unprotected.exit_code, 0) << unprotected.err;
	EXPECT_NE(unprotected.out.find("1 unprotected"), std::string::npos) << unprotected.out;
	EXPECT_NE(shadow_picture("1,0"), kept);
}

TEST_F(cli_map_light_test, refusals_name_the_reason_and_write_nothing)
{
	struct row
	{
		std::vector<std::string> arguments;
		int exit_code;
		const char *message;
	};
	const std::string map = "green hollow";
	// "-1,0" is refused as typed, with code 2, while "9,0" is well formed and fails with code 1
	// only because the map is 2 submeshes wide. An unknown map name counts as a usage error.
	const row rows[] = {
		{{"map", "light", data_folder, map}, 2, "--mode is needed"},
		{{"map", "light", data_folder, map, "--mode", "bright"}, 2, "'bright' is not a mode"},
		{{"map", "light", data_folder, "--mode", "mesh"}, 2, "expected a data folder and a map"},
		{{"map", "light", data_folder, map, "--mode", "mesh", "--submesh", "1"}, 2, "--submesh wants C,R"},
		{{"map", "light", data_folder, map, "--mode", "mesh", "--submesh", "-1,0"}, 2, "--submesh wants C,R"},
		{{"map", "light", data_folder, map, "--mode", "mesh", "--submesh", "9,0"}, 1, "has no submesh 9,0"},
		{{"map", "light", data_folder, "no such map", "--mode", "mesh"}, 2, "no map named"},
		{{"map", "light", data_folder, map, "--mode", "mesh", "--bright"}, 2, "--bright"},
	};
	std::map<std::string, std::string> before = data_snapshot();
	for (const row &c : rows)
	{
		SCOPED_TRACE(c.message);
		cli_result result = run_cli(c.arguments);
		EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
		EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
		EXPECT_TRUE(result.out.empty()) << result.out;
	}
	// One comparison after the last row is enough, as a change made by an earlier row would still
	// be there.
	EXPECT_TRUE(data_snapshot() == before);
}

} // namespace
