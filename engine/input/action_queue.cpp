// action_queue.cpp: the 32-entry ring and the 30 Hz sampling thread.
#include "action_queue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Five scales of INPUT_SCALE_ONE, 12 bits each (see pack_input_scales).
static constexpr uint64_t FULL_INPUT_SCALES = 0x100100100100100ull;
// FULL_INPUT_SCALES spells 0x100 five times by hand, so a change of INPUT_SCALE_ONE has to stop
// the build until the packed constant is changed with it.
static_assert(INPUT_SCALE_ONE == 0x100);

// The two counters run freely and are reduced modulo the ring size only when a slot is addressed.
// Their unsigned difference is the number of queued records, which stays right when a counter
// wraps because 32 divides the 32-bit range.
struct action_queue_globals
{
	action_record entries[ACTION_QUEUE_SIZE];
	std::atomic<uint32_t> write_count{0}; // the producer's
	std::atomic<uint32_t> read_count{0};  // the consumer's
	std::atomic<bool> reset_requested{false};
	std::atomic<uint32_t> held_actions{0};
	// The five scales packed 12 bits each: one load is one consistent set.
	std::atomic<uint64_t> input_scales{FULL_INPUT_SCALES};
	std::atomic<bool> suspended{false};
	std::atomic<bool> recording{false};

	// The producer's own state.
	action_record held;
	bool holding;
	// Advances only on ticks taken while recording, and a new map does not reset it, so first_tick
	// goes on rising from one game to the next.
	int32_t next_tick;

	std::thread sampler;
	std::mutex stop_mutex; // only for the sampler's timed wait
	std::condition_variable stop_condition;
	bool stop;
};

static action_queue_globals action_queue;

enum
{
	INPUT_SCALE_BITS = 12,
};

// Clamping comes before the shift because a negative scale would sign-extend over the neighbouring
// axes. Axis 1 at 256 lands in bits 12 to 23 as 0x100000; five axes take 60 of the 64 bits.
static uint64_t pack_input_scales(const int16_t scales[NUMBER_OF_INPUT_SCALES])
{
	uint64_t packed = 0;
	for (int axis = 0; axis < NUMBER_OF_INPUT_SCALES; axis++)
	{
		int16_t scale = scales[axis] < 0 ? 0 : (scales[axis] > MAXIMUM_INPUT_SCALE ? int16_t(MAXIMUM_INPUT_SCALE) : scales[axis]);
		packed |= static_cast<uint64_t>(scale) << (axis * INPUT_SCALE_BITS);
	}
	return packed;
}

static void unpack_input_scales(uint64_t packed, int16_t scales[NUMBER_OF_INPUT_SCALES])
{
	for (int axis = 0; axis < NUMBER_OF_INPUT_SCALES; axis++)
	{
		scales[axis] = static_cast<int16_t>((packed >> (axis * INPUT_SCALE_BITS)) & MAXIMUM_INPUT_SCALE);
	}
}

static void reset_input_scales(void)
{
	action_queue.input_scales.store(FULL_INPUT_SCALES, std::memory_order_relaxed);
}

void action_queue_start(void)
{
	action_queue.recording.store(false);
	reset_input_scales();
	// The counters belong to the two threads once the sampler runs.
	if (action_queue.sampler.joinable())
	{
		// With the sampler alive, zeroing the counters or the producer's plain fields here would
		// race with it, so the ring is drained instead.
		action_queue_new_map();
		return;
	}
	action_queue.write_count.store(0);
	action_queue.read_count.store(0);
	action_queue.reset_requested.store(false);
	action_queue.holding = false;
	action_queue.next_tick = 0;
}

// Emptying means moving the read counter up to the write counter, which is the consumer's right.
// The held record belongs to the producer, so it is only asked to drop it, and does so at its next
// tick.
void action_queue_new_map(void)
{
	action_queue.read_count.store(action_queue.write_count.load(std::memory_order_acquire), std::memory_order_release);
	action_queue.reset_requested.store(true, std::memory_order_release);
}

static bool push_held(void)
{
	uint32_t write = action_queue.write_count.load(std::memory_order_relaxed);
	uint32_t read = action_queue.read_count.load(std::memory_order_acquire);
	// Write 40 with read 8 means 32 queued records, a full ring. The held record then stays where
	// it is and holding remains set, so the next tick folds into it.
	if (write - read >= ACTION_QUEUE_SIZE) return false;
	action_queue.entries[write % ACTION_QUEUE_SIZE] = action_queue.held;
	// Released after the slot is filled, so a consumer that sees the new count also sees the whole
	// record.
	action_queue.write_count.store(write + 1, std::memory_order_release);
	action_queue.holding = false;
	return true;
}

void action_queue_set_recording(bool recording)
{
	action_queue.recording.store(recording, std::memory_order_release);
	action_queue_new_map();
}

bool action_queue_recording(void)
{
	return action_queue.recording.load(std::memory_order_acquire);
}

void action_queue_sample_tick(void)
{
	// The exchange consumes a request once, and holding is a plain field, so it is cleared here on
	// the producer's side.
	if (action_queue.reset_requested.exchange(false, std::memory_order_acq_rel)) action_queue.holding = false;
	if (!action_queue.recording.load(std::memory_order_acquire))
	{
		action_queue.holding = false;
		return;
	}

	// Suspension replaces the actions with none but still produces the tick, so the world keeps
	// its pace.
	uint32_t actions = action_queue.suspended.load(std::memory_order_relaxed) ? 0 : action_queue.held_actions.load(std::memory_order_relaxed);
	int16_t scales[NUMBER_OF_INPUT_SCALES];
	unpack_input_scales(action_queue.input_scales.load(std::memory_order_relaxed), scales);
	if (action_queue.holding)
	{
		// The ring was full: this tick joins the record waiting for room,
		// at the fastest of its scales.
		action_queue.held.tick_count++;
		action_queue.held.actions |= actions;
		for (int axis = 0; axis < NUMBER_OF_INPUT_SCALES; axis++)
		{
			if (scales[axis] > action_queue.held.input_scales[axis]) action_queue.held.input_scales[axis] = scales[axis];
		}
	}
	else
	{
		action_record &record = action_queue.held;
		record.actions = actions;
		for (int axis = 0; axis < NUMBER_OF_INPUT_SCALES; axis++) record.input_scales[axis] = scales[axis];
		record.tick_count = 1;
		record.first_tick = action_queue.next_tick;
		action_queue.holding = true;
	}
	action_queue.next_tick++;
	// Tried on each recorded tick. If the ring is full at ticks 10 and 11 and has room at 12, one
	// record goes in with first_tick 10 and tick_count 3, and the next starts at 13.
	push_held();
}

void action_queue_flush(void)
{
	if (action_queue.holding) push_held();
}

bool action_queue_pop(action_record *record)
{
	uint32_t read = action_queue.read_count.load(std::memory_order_relaxed);
	uint32_t write = action_queue.write_count.load(std::memory_order_acquire);
	if (read == write) return false;
	*record = action_queue.entries[read % ACTION_QUEUE_SIZE];
	// The slot is given back only after the copy, since the producer may overwrite it as soon as
	// it sees the new count.
	action_queue.read_count.store(read + 1, std::memory_order_release);
	return true;
}

// Sums ticks, not records, and removes nothing: three records of 1, 1 and 4 ticks give 6.
int32_t action_queue_ticks_available(void)
{
	uint32_t read = action_queue.read_count.load(std::memory_order_relaxed);
	uint32_t write = action_queue.write_count.load(std::memory_order_acquire);
	int32_t ticks = 0;
	for (uint32_t index = read; index != write; index++) ticks += action_queue.entries[index % ACTION_QUEUE_SIZE].tick_count;
	return ticks;
}

void input_set_held_actions(uint32_t actions)
{
	action_queue.held_actions.store(actions, std::memory_order_relaxed);
}

void input_set_input_scales(const int16_t scales[NUMBER_OF_INPUT_SCALES])
{
	action_queue.input_scales.store(pack_input_scales(scales), std::memory_order_relaxed);
}

void input_get_input_scales(int16_t scales[NUMBER_OF_INPUT_SCALES])
{
	unpack_input_scales(action_queue.input_scales.load(std::memory_order_relaxed), scales);
}

// Samples every tick that is due by the clock, so a late wake-up catches up
// instead of dropping ticks.
static void sampling_loop(void)
{
	using clock = std::chrono::steady_clock;
	const clock::time_point start = clock::now();
	int64_t sampled = 0;
	std::unique_lock<std::mutex> lock(action_queue.stop_mutex);
	while (!action_queue.stop)
	{
		// Counted from the start time rather than from the last wake-up, so errors do not add up:
		// after 100000 microseconds 3 ticks are due, and if 1 was sampled the loop below takes 2.
		int64_t due = std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - start).count() * ACTION_QUEUE_TICKS_PER_SECOND / 1000000;
		for (; sampled < due; sampled++) action_queue_sample_tick();
		clock::time_point next = start + std::chrono::microseconds((sampled + 1) * 1000000 / ACTION_QUEUE_TICKS_PER_SECOND);
		// The wait lets go of the mutex, which is how input_devices_stop gets in to set the flag.
		// The predicate also covers a stop set before the wait began and wake-ups without cause.
		action_queue.stop_condition.wait_until(lock, next, [] { return action_queue.stop; });
	}
}

void input_devices_start(void)
{
	if (action_queue.sampler.joinable()) return;
	{
		std::lock_guard<std::mutex> lock(action_queue.stop_mutex);
		action_queue.stop = false;
	}
	action_queue.sampler = std::thread(sampling_loop);
}

void input_devices_stop(void)
{
	if (!action_queue.sampler.joinable()) return;
	{
		// The lock must end before the join: the sampler needs this mutex to return from its wait,
		// so joining while holding it would hang.
		std::lock_guard<std::mutex> lock(action_queue.stop_mutex);
		action_queue.stop = true;
	}
	action_queue.stop_condition.notify_all();
	action_queue.sampler.join();
}

// A program that ends without stopping the sampler (a return from main, a
// halt) must not destroy a thread that still runs: that aborts the process.
struct sampler_guard
{
	~sampler_guard() { input_devices_stop(); }
};
// Declared after action_queue, so it is destroyed before it, while the thread, mutex and condition
// it uses still exist.
static sampler_guard stop_sampler_at_exit;

bool input_devices_running(void)
{
	return action_queue.sampler.joinable();
}

void input_devices_suspend(void)
{
	action_queue.suspended.store(true, std::memory_order_relaxed);
}

void input_devices_resume(void)
{
	action_queue.suspended.store(false, std::memory_order_relaxed);
}

bool input_devices_suspended(void)
{
	return action_queue.suspended.load(std::memory_order_relaxed);
}
