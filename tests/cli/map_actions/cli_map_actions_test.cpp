// cli_map_actions_test.cpp: map actions --export and --import on a data
// folder holding the small sample map.
#include "../cli_test_support.h"

#include <string>

namespace
{

// Exports the small sample map's actions to text through drevlund-cli, then imports a damaged copy
// and an edited one, judging each by exit code, messages and the local tag file that a successful
// import creates. The order matters: the refused import runs while that file does not exist yet,
// so its absence shows that nothing was written.
const char *const local_map = "/local/meshes/green hollow";

class cli_map_actions_test : public small_sample_folder_test
{
};

TEST_F(cli_map_actions_test, an_edited_export_imports_and_a_bad_one_saves_nothing)
{
	// A relative path counts from the folder the tool runs in.
	cli_result exported = run_cli({"map", "actions", data_folder, "green hollow", "--export", "a.txt"}, folder.path());
	ASSERT_EQ(exported.exit_code, 0) << exported.err;
	std::string text = read_whole_file(folder.file("a.txt"));
	EXPECT_NE(text.find("watch the water [Timer]\r\n\tnever\r\n\t0.00, 0.00\r\n{\r\n\tTicks\r\n\t\t300\r\n"), std::string::npos) << text;
	EXPECT_NE(text.find("\tNote\r\n\t\t\tBirds sing once the beasts are awake\r\n"), std::string::npos);
	EXPECT_FALSE(std::filesystem::exists(data_folder + local_map)); // exporting changes nothing

	std::string bad = text;
	bad.replace(bad.find("\t\t300\r\n"), 7, "\t\t300\r\n\tArea\r\n\t\t1\r\n");
	bad += "stray\r\n}\r\n";
	write_whole_file(folder.file("bad.txt"), bad);
	cli_result refused = run_cli({"map", "actions", data_folder, "green hollow", "--import", folder.file("bad.txt")});
	EXPECT_EQ(refused.exit_code, 1);
	EXPECT_NE(refused.err.find("Line 70: Missing y minimum corner component of world_rectangle2d."), std::string::npos) << refused.err;
	EXPECT_NE(refused.err.find("Line 93: Unexpected end brace."), std::string::npos);
	EXPECT_NE(refused.err.find("4 problems in"), std::string::npos);
	EXPECT_NE(refused.err.find("nothing was saved"), std::string::npos);
	EXPECT_FALSE(std::filesystem::exists(data_folder + local_map));

	std::string edited = text;
	edited.replace(edited.find("\t\t300\r\n"), 7, "\t\t450\r\n");
	write_whole_file(folder.file("b.txt"), edited);
	cli_result imported = run_cli({"map", "actions", data_folder, "green hollow", "--import", "b.txt"}, folder.path());
	ASSERT_EQ(imported.exit_code, 0) << imported.err;
	EXPECT_TRUE(std::filesystem::exists(data_folder + local_map));
	cli_result listed = run_cli({"map", "actions", data_folder, "green hollow"});
	EXPECT_NE(listed.out.find("'tick' integer [1] 450"), std::string::npos) << listed.out;
	cli_result again = run_cli({"map", "actions", data_folder, "green hollow", "--export", folder.file("c.txt")});
	ASSERT_EQ(again.exit_code, 0);
	// Byte for byte, so a change in spacing, order or number format in either direction shows up
	// here.
	EXPECT_EQ(read_whole_file(folder.file("c.txt")), edited);

	// Exit code 2 means the options themselves are wrong, here both directions at once or one that
	// map actions does not take; 1 means a well-formed command failed.
	EXPECT_EQ(run_cli({"map", "actions", data_folder, "green hollow", "--export", "x", "--import", "y"}).exit_code, 2);
	EXPECT_EQ(run_cli({"map", "actions", data_folder, "green hollow", "--rebuild-lod"}).exit_code, 2);
	EXPECT_EQ(run_cli({"map", "actions", data_folder, "green hollow", "--import", folder.file("missing.txt")}).exit_code, 1);
	EXPECT_EQ(run_cli({"map", "--help"}).exit_code, 0);
}

} // namespace
