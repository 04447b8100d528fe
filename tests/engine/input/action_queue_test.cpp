// action_queue_test.cpp: the ring between the sampling thread and the main
// loop, driven by a producer of our own that runs faster than the consumer.
#include "input/action_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

// The queue, the scales and the held actions live outside the fixture and outlast a test, so SetUp
// puts them into a known state and TearDown clears what a later test could trip over. Ticks are
// kept just while recording is on.
class action_queue_test : public ::testing::Test
{
protected:
	void SetUp() override
	{
		action_queue_start();
		set_scales(INPUT_SCALE_ONE, INPUT_SCALE_ONE, INPUT_SCALE_ONE, INPUT_SCALE_ONE, INPUT_SCALE_ONE);
		input_devices_resume();
		input_set_held_actions(0);
		action_queue_set_recording(true);
	}

	void TearDown() override
	{
		action_queue_set_recording(false);
		input_set_held_actions(0);
		input_devices_resume();
	}

	static void set_scales(int16_t orbit, int16_t along, int16_t turn, int16_t across, int16_t zoom)
	{
		const int16_t scales[NUMBER_OF_INPUT_SCALES] = {orbit, along, turn, across, zoom};
		input_set_input_scales(scales);
	}

	// Takes every record; checks that each continues where the last ended.
	static void drain(std::vector<action_record> *records, int32_t *next_tick)
	{
		action_record record;
		while (action_queue_pop(&record))
		{
			// A folded record stands for several ticks, so the expected start moves on by
			// tick_count: a record at tick 5 with a count of 3 must be followed by one at tick 8.
			// A lost or repeated tick breaks the chain here.
			EXPECT_EQ(record.first_tick, *next_tick);
			EXPECT_GE(record.tick_count, 1);
			*next_tick += record.tick_count;
			records->push_back(record);
		}
	}
};

TEST_F(action_queue_test, a_fast_producer_loses_and_repeats_no_tick)
{
	const int32_t tick_total = 20000;
	std::atomic<int32_t> produced{0};
	std::thread producer([&] {
		for (int32_t tick = 0; tick < tick_total; tick++)
		{
			action_queue_sample_tick();
			// The release store pairs with the acquire loads of the consumer loops, so a consumer
			// that reads this count also sees the sampling done before it.
			produced.store(tick + 1, std::memory_order_release);
			if (tick % 64 == 0) std::this_thread::yield();
		}
	});

	std::vector<action_record> records;
	int32_t next_tick = 0;
	// Let the ring fill before taking anything, so ticks must be folded.
	while (produced.load(std::memory_order_acquire) < 200) std::this_thread::yield();
	while (produced.load(std::memory_order_acquire) < tick_total)
	{
		drain(&records, &next_tick);
		std::this_thread::yield();
	}
	// The flush must wait for the join: it hands over what the producer holds, and that may not
	// change under it. The drain before it makes the room it needs.
	producer.join();
	// The producer has stopped; what it still holds is handed over once
	// there is room.
	drain(&records, &next_tick);
	action_queue_flush();
	drain(&records, &next_tick);

	EXPECT_EQ(next_tick, tick_total);
	int32_t folded = 0;
	for (const action_record &record : records) folded += record.tick_count > 1;
	// Without this check the test could pass with a ring that never filled, leaving the folding
	// untried.
	EXPECT_GT(folded, 0);
	EXPECT_EQ(action_queue_ticks_available(), 0);
}

TEST_F(action_queue_test, a_full_ring_keeps_every_tick)
{
	for (int tick = 0; tick < ACTION_QUEUE_SIZE + 10; tick++) action_queue_sample_tick();
	// The ten ticks beyond the ring's size are held by the producer and don't count as available
	// yet.
	EXPECT_EQ(action_queue_ticks_available(), ACTION_QUEUE_SIZE);
	action_record record;
	ASSERT_TRUE(action_queue_pop(&record));
	// Room again: the next tick brings the ten held ones with it.
	action_queue_sample_tick();
	// The count is in ticks, not records: SIZE - 1 single ticks remain after the pop, and the new
	// record stands for the ten held ticks and its own, eleven together.
	EXPECT_EQ(action_queue_ticks_available(), ACTION_QUEUE_SIZE - 1 + 11);
}

TEST_F(action_queue_test, held_actions_suspension_and_recording)
{
	input_set_held_actions(0x5);
	action_queue_sample_tick();
	input_devices_suspend();
	action_queue_sample_tick();
	input_devices_resume();
	action_queue_set_recording(false);
	// Turning recording off discards the two ticks sampled above. They don't come back when it is
	// turned on again, since exactly two records are popped at the end.
	EXPECT_EQ(action_queue_ticks_available(), 0);
	action_queue_sample_tick();
	EXPECT_EQ(action_queue_ticks_available(), 0);

	action_queue_set_recording(true);
	action_queue_sample_tick();
	input_devices_suspend();
	action_queue_sample_tick();
	input_devices_resume();
	action_record first;
	action_record second;
	ASSERT_TRUE(action_queue_pop(&first));
	ASSERT_TRUE(action_queue_pop(&second));
	EXPECT_EQ(first.actions, 0x5u);
	// A tick sampled while the devices are suspended still gets a record, with no actions in it,
	// so time goes on without a gap.
	EXPECT_EQ(second.actions, 0u);
	EXPECT_EQ(first.input_scales[0], INPUT_SCALE_ONE);
	EXPECT_FALSE(action_queue_pop(&first));
}

TEST_F(action_queue_test, a_new_game_starts_with_an_empty_ring)
{
	for (int tick = 0; tick < ACTION_QUEUE_SIZE + 5; tick++) action_queue_sample_tick();
	// This must drop the five held ticks as well as the ring; otherwise the next sample would
	// bring them along and the count below would be 6, not 1.
	action_queue_new_map();
	EXPECT_EQ(action_queue_ticks_available(), 0);
	action_queue_sample_tick();
	EXPECT_EQ(action_queue_ticks_available(), 1);
}

TEST_F(action_queue_test, each_record_carries_the_scales_of_its_tick)
{
	set_scales(1, 256, 512, 0, 1024);
	action_queue_sample_tick();
	set_scales(256, 128, 256, 256, 64);
	action_queue_sample_tick();
	action_record first;
	action_record second;
	ASSERT_TRUE(action_queue_pop(&first));
	ASSERT_TRUE(action_queue_pop(&second));
	const int16_t expected_first[NUMBER_OF_INPUT_SCALES] = {1, 256, 512, 0, 1024};
	const int16_t expected_second[NUMBER_OF_INPUT_SCALES] = {256, 128, 256, 256, 64};
	for (int axis = 0; axis < NUMBER_OF_INPUT_SCALES; axis++)
	{
		SCOPED_TRACE(axis);
		EXPECT_EQ(first.input_scales[axis], expected_first[axis]);
		EXPECT_EQ(second.input_scales[axis], expected_second[axis]);
	}
}

TEST_F(action_queue_test, scales_are_clamped_to_what_one_snapshot_holds)
{
	// Values outside 0 to MAXIMUM_INPUT_SCALE go to the nearer end, so negative ones become 0 and
	// don't wrap.
	struct row
	{
		int16_t given;
		int16_t kept;
	};
	const row rows[] = {{0, 0}, {-1, 0}, {INT16_MIN, 0}, {MAXIMUM_INPUT_SCALE, MAXIMUM_INPUT_SCALE}, {MAXIMUM_INPUT_SCALE + 1, MAXIMUM_INPUT_SCALE},
		{INT16_MAX, MAXIMUM_INPUT_SCALE}};
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.given);
		// The neighbours must not be disturbed by a clamped axis.
		set_scales(7, row.given, 9, row.given, 11);
		int16_t scales[NUMBER_OF_INPUT_SCALES];
		input_get_input_scales(scales);
		EXPECT_EQ(scales[0], 7);
		EXPECT_EQ(scales[1], row.kept);
		EXPECT_EQ(scales[2], 9);
		EXPECT_EQ(scales[3], row.kept);
		EXPECT_EQ(scales[4], 11);
	}
}

TEST_F(action_queue_test, folded_ticks_keep_the_fastest_scale_and_start_resets_them)
{
	set_scales(256, 256, 256, 256, 256);
	for (int tick = 0; tick < ACTION_QUEUE_SIZE; tick++) action_queue_sample_tick();
	// The ring is full: these ticks fold into one held record.
	set_scales(512, 64, 256, 256, 256);
	action_queue_sample_tick();
	set_scales(128, 128, 1024, 256, 256);
	action_queue_sample_tick();
	action_record record;
	// The ring has to be emptied first, so that the flush has room for the held record.
	while (action_queue_pop(&record)) {}
	action_queue_flush();
	ASSERT_TRUE(action_queue_pop(&record));
	EXPECT_EQ(record.tick_count, 2);
	// Folding takes the larger scale for each axis on its own: 512 and 128 give 512, 64 and 128
	// give 128, 256 and 1024 give 1024. The result mixes both ticks.
	EXPECT_EQ(record.input_scales[0], 512);
	EXPECT_EQ(record.input_scales[1], 128);
	EXPECT_EQ(record.input_scales[2], 1024);

	action_queue_start();
	int16_t scales[NUMBER_OF_INPUT_SCALES];
	input_get_input_scales(scales);
	for (int16_t scale : scales) EXPECT_EQ(scale, INPUT_SCALE_ONE);
}

TEST_F(action_queue_test, scales_change_while_the_sampler_runs)
{
	// A sampler of our own against a writer that always sets five equal
	// scales: a record with unequal ones was torn.
	std::atomic<bool> stop{false};
	std::thread writer([&] {
		// The value wraps before it reaches MAXIMUM_INPUT_SCALE, so clamping never plays a part.
		// The relaxed load is enough, because nothing but the flag passes through it and join does
		// the rest.
		for (int16_t value = 0; !stop.load(std::memory_order_relaxed); value = static_cast<int16_t>((value + 1) % MAXIMUM_INPUT_SCALE))
		{
			set_scales(value, value, value, value, value);
		}
	});
	int torn = 0;
	for (int tick = 0; tick < 5000; tick++)
	{
		action_queue_sample_tick();
		action_record record;
		while (action_queue_pop(&record))
		{
			for (int16_t scale : record.input_scales) torn += scale != record.input_scales[0];
		}
	}
	stop.store(true);
	writer.join();
	EXPECT_EQ(torn, 0);
}

} // namespace
