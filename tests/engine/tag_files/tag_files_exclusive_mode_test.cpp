// Tests of exclusive mode between processes: the lock file "local\tools" is
// held by one process at a time, a refused process leaves it alone, and the
// lock goes with the process that held it however it ends.
//
// Every child process ends within seconds: it exits by itself, and an alarm
// ends it should the parent never answer.

#include "tag_store_test_support.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const int CHILD_ALARM_SECONDS = 20;

// Exit codes of a contender.
enum
{
	_contender_refused = 10,
	_contender_took_the_lock = 11,
};

int wait_for(pid_t pid)
{
	int status = 0;
	if (waitpid(pid, &status, 0) != pid) return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A process that takes the lock and keeps it until told to end.
class lock_holder
{
public:
	lock_holder()
	{
		int to_child[2];
		int from_child[2];
		if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
		pid = fork();
		if (pid == 0)
		{
			alarm(CHILD_ALARM_SECONDS);
			close(to_child[1]);
			close(from_child[0]);
			char taken = tag_files_set_exclusive_mode() ? 1 : 0;
			if (write(from_child[1], &taken, 1) != 1) _exit(2);
			char order = 0;
			if (read(to_child[0], &order, 1) == 1 && order == 'h') halt(0); // runs the exit procedures
			_exit(0); // ends without any cleanup
		}
		close(to_child[0]);
		close(from_child[1]);
		to_holder = to_child[1];
		char answer = 0;
		took_the_lock = pid > 0 && read(from_child[0], &answer, 1) == 1 && answer == 1;
		close(from_child[0]);
	}

	~lock_holder()
	{
		if (pid > 0) end('x');
	}

	// 'x': _exit without cleanup; 'h': halt, which runs the exit procedures;
	// 'k': killed.
	int end(char how)
	{
		if (pid <= 0) return -1;
		if (how == 'k') kill(pid, SIGKILL);
		else if (write(to_holder, &how, 1) != 1) kill(pid, SIGKILL);
		close(to_holder);
		int code = wait_for(pid);
		pid = -1;
		return code;
	}

	bool took_the_lock = false;

private:
	pid_t pid = -1;
	int to_holder = -1;
};

// Another process asks for the lock and then ends through halt, running
// whatever exit procedures it registered.
int contend(void)
{
	pid_t pid = fork();
	if (pid == 0)
	{
		alarm(CHILD_ALARM_SECONDS);
		// A process of its own knows nothing of the parent's lock (the copy of
		// its descriptor stays open, as the parent's own does).
		free(tag_file_globals.exclusive_mode_file);
		tag_file_globals.exclusive_mode_file = nullptr;
		if (tag_files_set_exclusive_mode()) _exit(_contender_took_the_lock);
		halt(_contender_refused);
	}
	return wait_for(pid);
}

using tag_files_exclusive_mode = tag_store_test;

TEST_F(tag_files_exclusive_mode, a_second_process_is_refused_and_leaves_the_lock_alone)
{
	lock_holder holder;
	ASSERT_TRUE(holder.took_the_lock);
	EXPECT_TRUE(fs::exists("local/tools"));

	EXPECT_EQ(contend(), _contender_refused);
	EXPECT_TRUE(fs::exists("local/tools")) << "the refused process must not delete the holder's lock";
	EXPECT_EQ(contend(), _contender_refused) << "the holder still holds it";
	EXPECT_FALSE(tag_files_set_exclusive_mode());

	// The holder dies without cleaning up: the lock goes with it.
	EXPECT_EQ(holder.end('x'), 0);
	EXPECT_TRUE(fs::exists("local/tools"));
	ASSERT_TRUE(tag_files_set_exclusive_mode());
	EXPECT_EQ(contend(), _contender_refused);

	// Asking twice in one process is a programming error.
	EXPECT_FALSE(tag_files_set_exclusive_mode());
	EXPECT_EQ(count_in_log(assert_line("tag_files", "!exclusive_mode_file")), 1);

	// Releasing it deletes the lock file.
	tag_files_terminate();
	EXPECT_FALSE(fs::exists("local/tools"));
	EXPECT_EQ(contend(), _contender_took_the_lock);
}

TEST_F(tag_files_exclusive_mode, the_lock_goes_however_the_holder_ends)
{
	struct row { const char *label; char how; bool file_left; };
	const row rows[] = {
		{"exit without cleanup", 'x', true},
		{"killed", 'k', true},
		{"halt runs the exit procedures", 'h', false},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.label);
		lock_holder holder;
		ASSERT_TRUE(holder.took_the_lock);
		EXPECT_EQ(contend(), _contender_refused);
		holder.end(r.how);
		EXPECT_EQ(fs::exists("local/tools"), r.file_left);
		EXPECT_EQ(contend(), _contender_took_the_lock);
	}
}

TEST_F(tag_files_exclusive_mode, a_stale_lock_file_is_taken_over)
{
	write_whole_file("local/tools", "left by a crash");
	ASSERT_TRUE(tag_files_set_exclusive_mode());
	// Taken as it is: taking the lock never truncates anything.
	EXPECT_EQ(read_whole_file("local/tools"), "left by a crash");
}

} // namespace
