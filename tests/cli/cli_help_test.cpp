// The batch tool's help: every command and map subcommand answers --help
// with its usage line on standard output and exit code 0, the top-level help
// lists them all, and usage errors point at the help.

#include "cli_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Drives the batch tool through run_cli and compares its two output streams and exit code with
// fixed texts. Two tests walk tables, one of commands asked for help and one of faulty command
// lines, and the third asks for the top-level help once. Texts are looked up as substrings, so
// wording around them may change freely, but the quoted parts may not. Help is expected on
// standard output with code 0, usage errors on standard error with code 2.
struct help_case
{
	std::vector<std::string> command; // as typed before --help
	std::vector<std::string> shown;   // each must be in the help
};

// A text that ends in a newline also fixes where its line ends: "map info DIR MESH\n" would no
// longer be found if an option were added after MESH. The rows without it leave the rest of the
// line open.
const help_case help_cases[] = {
	{{"tags"}, {"usage: drevlund-cli tags DIR [--group G] [--load]", "--group G"}},
	{{"check"}, {"usage: drevlund-cli check DIR|FILE"}},
	{{"cat"}, {"usage: drevlund-cli cat DIR GROUP SUBGROUP"}},
	{{"pack"}, {"usage: drevlund-cli pack OUT TAGFILE... --type plugin|install [--patch N] [--url U]", "(required)"}},
	{{"make-data"}, {"usage: drevlund-cli make-data DIR"}},
	{{"render"}, {"usage: drevlund-cli render DIR MESH", "-o FILE.bmp", "-o, --output FILE.bmp", "[--pitch DEG]"}},
	{{"map"}, {"usage: drevlund-cli map SUBCOMMAND", "drevlund-cli map info DIR MESH", "drevlund-cli map edit DIR MESH"}},
	{{"map", "info"}, {"usage: drevlund-cli map info DIR MESH\n"}},
	{{"map", "resave"}, {"usage: drevlund-cli map resave DIR MESH\n"}},
	{{"map", "actions"}, {"usage: drevlund-cli map actions DIR MESH"}},
	{{"map", "edit"}, {"usage: drevlund-cli map edit DIR MESH [--edge-height H] [--impassable-border] [--media-height H] [--shift DI,DJ] "
						 "[--resize W,H] [--rebuild-lod]",
						 "--shift DI,DJ\n"}},
	{{"map", "export"}, {"usage: drevlund-cli map export DIR MESH KIND [--submesh C,R] [--range LOW,HIGH] -o FILE.bmp"}},
	{{"map", "import"}, {"usage: drevlund-cli map import DIR MESH KIND FILE.bmp [--submesh C,R] [--resize] [--range LOW,HIGH]"}},
	{{"map", "new"}, {"usage: drevlund-cli map new DIR NAME --media MEDIA --from FILE.bmp"}},
	{{"map", "light"}, {"usage: drevlund-cli map light DIR MESH --mode none|standard|mesh|model [--submesh C,R] [--unprotect]"}},
};

TEST(cli_help_test, every_command_and_subcommand_answers_help)
{
	for (const help_case &row : help_cases)
	{
		for (const char *flag : {"--help", "-h"})
		{
			std::vector<std::string> arguments = row.command;
			arguments.push_back(flag);
			// The flag is already in the list here, so more than two arguments means a two-word
			// command: {"map", "info", "--help"} is traced as "map info --help", {"tags",
			// "--help"} as "tags --help".
			SCOPED_TRACE(arguments[0] + (arguments.size() > 2 ? " " + arguments[1] : "") + " " + flag);
			cli_result result = run_cli(arguments);
			EXPECT_EQ(result.exit_code, 0) << result.err;
			// Help that was asked for is a result, not an error, so nothing may appear on standard
			// error.
			EXPECT_TRUE(result.err.empty()) << result.err;
			for (const std::string &text : row.shown) EXPECT_NE(result.out.find(text), std::string::npos) << text << "\n" << result.out;
			EXPECT_NE(result.out.find("exit codes: 0 done, 1 the work failed, 2 usage"), std::string::npos) << result.out;
		}
	}
}

TEST(cli_help_test, top_level_help_lists_every_command_and_subcommand)
{
	cli_result result = run_cli({"--help"});
	EXPECT_EQ(result.exit_code, 0);
	// Each text is searched for from the start of the output, so the order of the commands in the
	// help isn't checked.
	for (const char *line : {"drevlund-cli tags DIR", "drevlund-cli check DIR|FILE", "drevlund-cli cat DIR", "drevlund-cli pack OUT",
			 "drevlund-cli make-data DIR", "drevlund-cli map info DIR MESH", "drevlund-cli map resave DIR MESH",
			 "drevlund-cli map actions DIR MESH", "drevlund-cli map edit DIR MESH", "drevlund-cli map export DIR MESH",
			 "drevlund-cli map import DIR MESH", "drevlund-cli map new DIR NAME", "drevlund-cli map light DIR MESH", "drevlund-cli render DIR MESH",
			 "exit codes: 0 done, 1 the work failed, 2 usage"})
	{
		EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
	}
}

TEST(cli_help_test, usage_errors_name_the_help_and_exit_2)
{
	// The messages are fragments of what standard error must hold. An unknown subcommand is
	// reported even when --help follows it, since there is no help to show for it.
	struct
	{
		std::vector<std::string> arguments;
		std::string message;
	} cases[] = {
		{{"map", "info", "--shift", "1,1", "d", "m"}, "map info: takes no options (try 'drevlund-cli map info --help')"},
		{{"map", "edit", "d", "m", "--paint"}, "map edit: unknown option '--paint' (try 'drevlund-cli map edit --help')"},
		{{"map", "resave", "d"}, "map resave: expected a data folder and a map (usage: drevlund-cli map resave DIR MESH)"},
		{{"map", "paint"}, "map: unknown subcommand 'paint'"},
		{{"map", "paint", "--help"}, "map: unknown subcommand 'paint'"},
		{{"render", "d", "m"}, "(usage: drevlund-cli render DIR MESH"},
		{{"frobnicate"}, "unknown command 'frobnicate'"},
		// "--" ends the options: a file named --help is an operand.
		{{"check", "--", "--help", "x"}, "check: expected one data folder or file"},
	};
	for (const auto &row : cases)
	{
		SCOPED_TRACE(row.message);
		cli_result result = run_cli(row.arguments);
		EXPECT_EQ(result.exit_code, 2);
		EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
	}
}

} // namespace
