// Tests of the error manager: log lines, pending kinds, consuming, exit
// procedures and halting.

#include "error_manager.h"
#include "cseries/windows_utilities.h"
#include "log_capture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// Reads the whole log, banner included.
class error_manager_test : public log_capture_test
{
protected:
	// Checks the raw text before splitting it, because a missing final line break would no longer
	// show in the split lines. An empty file passes. The banner counts here, so after a normal
	// start a test's own first line is lines[1].
	std::vector<std::string> log_lines()
	{
		std::string contents = read_whole_file(folder.file(LOG_FILE_NAME));
		EXPECT_TRUE(contents.empty() || contents.back() == '\n') << "the log ends with a line break";
		return all_log_lines();
	}
};

TEST_F(error_manager_test, banner_is_the_first_and_only_time_stamped_line)
{
	log_line(nullptr, 0, "plain");
	std::vector<std::string> lines = log_lines();
	ASSERT_EQ(lines.size(), 2u);
	// regex_match needs the whole line to fit, so exactly sixty hyphens must end it. The \S* part
	// accepts an empty platform name but none with a space in it.
	std::regex banner(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  drevlund running under \S* -{60})");
	EXPECT_TRUE(std::regex_match(lines[0], banner)) << lines[0];
	EXPECT_EQ(lines[1], "plain");
}

TEST_F(error_manager_test, banner_without_probe_logs_failed_assertion_first)
{
	// The fixture has already started the manager with a probed system, so it is disposed and the
	// system information reset before a second start. Exactly two lines are expected, so the
	// banner of the first start must be gone from the file.
	error_manager_dispose();
	system_information_reset();
	error_manager_start("drevlund");
	std::vector<std::string> lines = log_lines();
	ASSERT_EQ(lines.size(), 2u);
	EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(error_manager, line #\d+: assert: sys_info\.initialized)"))) << lines[0];
	// The two spaces before the hyphens are what remains when the platform name between them is
	// empty.
	EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(.*drevlund running under  -{60})"))) << lines[1];
}

TEST(system_name_text, names_each_platform)
{
	struct row { int16_t platform; uint32_t major, minor; const char *expected; };
	// The consumer platform is told apart by its minor version: 4.0 gives Win95, 4.10 gives Win98.
	// The MacOS version is printed in hexadecimal, so 0x1040 reads 1040 and not 4160. An unknown
	// platform gives an empty text.
	const row rows[] = {
		{_platform_win32_consumer, 4, 0, "Win95"},
		{_platform_win32_consumer, 4, 10, "Win98"},
		{_platform_win32_nt, 5, 0, "WinNT"},
		{_platform_macos, 0x1040, 0, "MacOS 1040 (Intel)"},
		{_platform_unknown, 0, 0, ""},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.expected);
		system_information information = {};
		information.initialized = true;
		information.platform = r.platform;
		information.major_version = r.major;
		information.minor_version = r.minor;
		char text[80];
		system_name_text(&information, text, sizeof(text));
		EXPECT_STREQ(text, r.expected);
	}
}

TEST_F(error_manager_test, check_lines_name_module_and_never_stop)
{
	// The check macros return the value of their condition and log only when it is false. VHALT
	// and VHALT_TEXT also just write a line here; if they ended the process, the checks below
	// would never run.
	int value = 3;
	EXPECT_FALSE(VCHECK(value == 4));
	EXPECT_TRUE(VCHECK(value == 3));
	EXPECT_FALSE(VASSERT(value < 0, "value must be negative"));
	EXPECT_FALSE(VWARN(value > 10, "value is small"));
	EXPECT_FALSE(VPAUSE(value != 3));
	VHALT();
	VHALT_TEXT("gave up");

	std::vector<std::string> lines = log_lines();
	// Seven lines are the banner and six failures; VCHECK(value == 3) passes and so adds none.
	ASSERT_EQ(lines.size(), 7u);
	const char *expected[] = {
		R"(error_manager_test, line #\d+: assert: value == 4)",
		R"(error_manager_test, line #\d+: vassert: value must be negative - value < 0)",
		R"(error_manager_test, line #\d+: vwarn: value is small - value > 10)",
		R"(error_manager_test, line #\d+: vpause: value != 3)",
		R"(error_manager_test, line #\d+: halt)",
		R"(error_manager_test, line #\d+: halt: gave up)",
	};
	for (int index = 0; index < 6; index++)
	{
		EXPECT_TRUE(std::regex_match(lines[index + 1], std::regex(expected[index]))) << lines[index + 1];
	}
}

TEST(source_module_name, turns_build_paths_into_module_paths)
{
	struct row { const char *source, *expected; };
	// The path is cut after its last engine, editor or windows folder, and the extension is
	// dropped. In the third row editor comes after engine, so the result is height_painter and not
	// b/editor/height_painter. The folder name must match as a whole: cseries/windows_utilities
	// stays as it is.
	const row rows[] = {
		{"/home/x/drevlund/engine/tag_files/tag_files.cpp", "tag_files/tag_files"},
		{"/work/engine/error_manager.cpp", "error_manager"},
		{"/a/engine/b/editor/height_painter.cpp", "height_painter"},
		{"/src/windows/library/application.cpp", "library/application"},
		{"cseries/windows_utilities", "cseries/windows_utilities"},
		{"plain.h", "plain"},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.source);
		char buffer[64];
		EXPECT_STREQ(source_module_name(r.source, buffer, sizeof(buffer)), r.expected);
	}
}

TEST_F(error_manager_test, non_fatal_error_never_replaces_a_pending_one)
{
	error_record(_error_data_missing, "tag_files/tag_files", 10, "first %d", 1);
	// Recording sets the secondary code to -1; error_consume puts it back to 0, as the consume
	// test checks.
	EXPECT_EQ(error_secondary_code(), -1);
	error_record(_error_file_system_read, "tag_files/tag_files", 20, "second");
	EXPECT_EQ(error_pending_kind(), _error_data_missing);

	std::vector<std::string> lines = log_lines();
	ASSERT_EQ(lines.size(), 3u);
	EXPECT_EQ(lines[1], "Error: Data Missing in tag_files/tag_files, line #10: first 1");
	// The line names the pending kind, not the one just recorded.
	EXPECT_EQ(lines[2], "Error: Data Missing in tag_files/tag_files, line #20: second");
}

TEST_F(error_manager_test, error_without_source_or_format)
{
	error_record(_error_warning, nullptr, 0, "just %s", "text");
	// With a null format no line is written, which is why the log holds just the banner and the
	// text of the call above.
	error_record(_error_warning, "x", 1, nullptr);
	std::vector<std::string> lines = log_lines();
	ASSERT_EQ(lines.size(), 2u);
	EXPECT_EQ(lines[1], "just text");
}

TEST_F(error_manager_test, recording_none_is_a_failed_check)
{
	// The logged line names error_manager, where the check sits, and not the source and line
	// passed in. Nothing else is written for the refused record.
	error_record(_error_none, "data", 5, nullptr);
	std::vector<std::string> lines = log_lines();
	ASSERT_EQ(lines.size(), 2u);
	EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(error_manager, line #\d+: assert: code!=_error_none)"))) << lines[1];
}

TEST_F(error_manager_test, consume_returns_one_exactly_once)
{
	// With nothing pending the result is 0. After a record the first call returns 1 and clears
	// both the kind and the secondary code, so the next call finds nothing again.
	EXPECT_EQ(error_consume(), 0);
	error_record(_error_data_corrupted, "x", 1, "bad");
	EXPECT_EQ(error_consume(), 1);
	EXPECT_EQ(error_pending_kind(), _error_none);
	EXPECT_EQ(error_secondary_code(), 0);
	EXPECT_EQ(error_consume(), 0);
}

TEST(error_manager_without_start, writes_nothing_and_survives)
{
	// This test doesn't use the fixture, so error_manager_start hasn't been called when these
	// functions run. They must return without a log to write to.
	scratch_folder folder(true);
	log_line("x", 1, "lost");
	EXPECT_EQ(error_consume(), 0);
	error_record(_error_warning, "x", 1, "also lost");
	EXPECT_FALSE(error_manager_log_is_open());
}

TEST(error_manager_without_start_death_test, fatal_error_still_halts_with_its_kind)
{
	scratch_folder folder(true);
	// Code 8 is the number of the out of memory kind. The exit must not depend on an open log.
	EXPECT_EXIT(error_record(_error_out_of_memory, "x", 1, "no memory"), ::testing::ExitedWithCode(8), "");
}

TEST(error_kinds, names_and_fatality)
{
	struct row { int16_t kind; const char *name; bool fatal; };
	const row rows[] = {
		{_error_none, "None", false},
		{_error_file_system_read, "File system Read", false},
		{_error_out_of_memory, "Out of Memory", true},
		{_error_data_version_mismatch, "Data Version Mismatch", false},
		{_error_array_full, "Array Full", false},
		{_error_assertion_failure, "Assertion Failure", true},
		{_error_out_of_sync, "Out of Sync", true},
		{_error_warning, "Warning", false},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.name);
		EXPECT_STREQ(error_kind_name(r.kind), r.name);
		EXPECT_EQ(error_kind_is_fatal(r.kind), r.fatal);
	}
}

// Death tests fork: the child writes the same log file the parent then reads.
using error_manager_death_test = error_manager_test;

TEST_F(error_manager_death_test, fatal_kinds_halt_with_their_number_after_writing_the_line)
{
	// The exit code is the kind's own number. An assertion failure is written in the form "halt
	// in", without the kind's name, while the other two fatal kinds use the common "Error:" form.
	struct row { int16_t kind; const char *expected_line; };
	const row rows[] = {
		{_error_out_of_memory, "Error: Out of Memory in render/render, line #7: no pool"},
		{_error_assertion_failure, "halt in render/render, line #7: no pool"},
		{_error_out_of_sync, "Error: Out of Sync in render/render, line #7: no pool"},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.expected_line);
		std::string log = folder.file(LOG_FILE_NAME);
		EXPECT_EXIT(
			{
				error_record(r.kind, "render/render", 7, "no pool");
			},
			::testing::ExitedWithCode(r.kind), "");
		std::vector<std::string> lines = log_lines();
		ASSERT_FALSE(lines.empty());
		// Just the last line is compared, because the children of the earlier rows write to the
		// same file.
		EXPECT_EQ(lines.back(), r.expected_line);
	}
}

TEST_F(error_manager_death_test, fatal_error_overrides_pending_and_assertion_pause_form)
{
	// A fatal kind does replace a pending one, unlike the non-fatal kind tested above: both the
	// line and exit code 8 belong to the second error, although data missing was pending first.
	EXPECT_EXIT(
		{
			error_record(_error_data_missing, "a", 1, "missing");
			error_record(_error_out_of_memory, "a", 2, "memory");
		},
		::testing::ExitedWithCode(8), "");
	std::vector<std::string> lines = log_lines();
	ASSERT_GE(lines.size(), 2u);
	EXPECT_EQ(lines.back(), "Error: Out of Memory in a, line #2: memory");
}

TEST_F(error_manager_death_test, non_fatal_error_after_pending_assertion_uses_pause_form)
{
	// An assertion failure can only be pending while it is being consumed;
	// an error raised inside an exit procedure at that point is written with
	// "pause" and left pending.
	EXPECT_EXIT(
		{
			REGISTER_EXIT_PROCEDURE([] {
				error_record(_error_warning, "b", 3, "inside");
				// The outer assertion failure is still being consumed, so this nested call must
				// return 0 instead of starting over. The value goes to stderr because that is what
				// EXPECT_EXIT matches in the parent.
				fprintf(stderr, "consume=%d\n", error_consume());
			});
			error_record(_error_assertion_failure, "b", 2, "failed");
		},
		::testing::ExitedWithCode(16), "consume=0");
	std::vector<std::string> lines = log_lines();
	ASSERT_GE(lines.size(), 3u);
	EXPECT_EQ(lines[lines.size() - 2], "halt in b, line #2: failed");
	EXPECT_EQ(lines.back(), "pause in b, line #3: inside");
}

TEST_F(error_manager_death_test, exit_procedures_run_last_registered_first_once)
{
	// Procedures run from the last registered to the first. The nested halt(3) goes on from there
	// without running second again: the process ends with 3 instead of 42, and the $ in the
	// pattern shows that first is never printed.
	EXPECT_EXIT(
		{
			REGISTER_EXIT_PROCEDURE([] { fprintf(stderr, "first\n"); });
			REGISTER_EXIT_PROCEDURE([] { fprintf(stderr, "second\n"); halt(3); });
			REGISTER_EXIT_PROCEDURE([] { fprintf(stderr, "third\n"); });
			halt(42);
		},
		::testing::ExitedWithCode(3), "third\nsecond\n$");
}

TEST_F(error_manager_test, seventeenth_exit_procedure_is_not_stored)
{
	// The log's close procedure is the first of sixteen places.
	EXPECT_EQ(error_manager_exit_procedure_count(), 1);
	// Fourteen registrations join the log's close procedure, which makes fifteen. None of them
	// trips the check, since at fourteen stored 14 + 1 is still below 16.
	for (int index = 1; index < MAXIMUM_ATEXIT_FUNCTIONS - 1; index++) REGISTER_EXIT_PROCEDURE([] {});
	EXPECT_EQ(error_manager_exit_procedure_count(), 15);
	EXPECT_EQ(log_lines().size(), 1u);

	// With fifteen stored, 15 + 1 is no longer below 16, so the check logs a line although the
	// last place is still free and gets used.
	REGISTER_EXIT_PROCEDURE([] {}); // the sixteenth: stored, logged
	EXPECT_EQ(error_manager_exit_procedure_count(), 16);
	REGISTER_EXIT_PROCEDURE([] {}); // the seventeenth: logged, dropped
	EXPECT_EQ(error_manager_exit_procedure_count(), 16);

	std::vector<std::string> lines = log_lines();
	ASSERT_EQ(lines.size(), 3u);
	for (int index = 1; index < 3; index++)
	{
		EXPECT_TRUE(std::regex_match(lines[index], std::regex(R"(error_manager, line #\d+: assert: atexit_data\.count>=0 && atexit_data\.count\+1<MAXIMUM_ATEXIT_FUNCTIONS)"))) << lines[index];
	}
}

TEST_F(error_manager_death_test, halt_closes_the_log_last)
{
	// The log's close procedure was registered first and therefore runs last, so an exit procedure
	// can still write to the log. Halting with -1 shows as 255, because the parent sees just the
	// low eight bits of an exit status.
	EXPECT_EXIT(
		{
			REGISTER_EXIT_PROCEDURE([] { log_line(nullptr, 0, "closing something"); });
			halt(-1);
		},
		::testing::ExitedWithCode(255), "");
	EXPECT_EQ(log_lines().back(), "closing something");
}

TEST_F(error_manager_death_test, crash_handler_writes_crashed_and_halts_minus_one)
{
	// The process must end by an ordinary exit with 255 and not be killed by the signal. The
	// handler goes through halt, so the exit procedures still run.
	EXPECT_EXIT(
		{
			install_crash_handler();
			REGISTER_EXIT_PROCEDURE([] { fprintf(stderr, "procedures ran\n"); });
			raise(SIGSEGV);
		},
		::testing::ExitedWithCode(255), "procedures ran");
	EXPECT_EQ(log_lines().back(), "Crashed!");
}

TEST(error_manager_start_failure, unwritable_folder_runs_without_a_log)
{
	scratch_folder folder(true);
	ASSERT_EQ(chmod(folder.path().c_str(), 0500), 0);
	// Mode bits don't bind a user such as root, so the folder is probed before the test relies on
	// it being unwritable. The probe looks at the current folder, which must be the scratch folder
	// for this to mean anything.
	if (access(".", W_OK) == 0) GTEST_SKIP() << "running as a user that can write anywhere";
	error_manager_start("drevlund");
	EXPECT_FALSE(error_manager_log_is_open());
	log_line("x", 1, "skipped");
	error_manager_dispose();
	// Write permission comes back before the scratch folder object goes out of scope, since
	// entries can't be removed from a folder without it.
	chmod(folder.path().c_str(), 0700);
}

} // namespace
