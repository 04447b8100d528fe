// action_queue_test.cpp: the ring between the sampling thread and the main
// loop, driven by a producer of our own that runs faster than the consumer.
#include "input/action_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

class action_queue_test : public ::testing::Test
{
protected:
	void SetUp() override
	{
		action_queue_start();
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

	// Takes every record; checks that each continues where the last ended.
	static void drain(std::vector<action_record> *records, int32_t *next_tick)
	{
		action_record record;
		while (action_queue_pop(&record))
		{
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
	producer.join();
	// The producer has stopped; what it still holds is handed over once
	// there is room.
	drain(&records, &next_tick);
	action_queue_flush();
	drain(&records, &next_tick);

	EXPECT_EQ(next_tick, tick_total);
	int32_t folded = 0;
	for (const action_record &record : records) folded += record.tick_count > 1;
	EXPECT_GT(folded, 0);
	EXPECT_EQ(action_queue_ticks_available(), 0);
}

TEST_F(action_queue_test, a_full_ring_keeps_every_tick)
{
	for (int tick = 0; tick < ACTION_QUEUE_SIZE + 10; tick++) action_queue_sample_tick();
	EXPECT_EQ(action_queue_ticks_available(), ACTION_QUEUE_SIZE);
	action_record record;
	ASSERT_TRUE(action_queue_pop(&record));
	// Room again: the next tick brings the ten held ones with it.
	action_queue_sample_tick();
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
	EXPECT_EQ(second.actions, 0u);
	EXPECT_EQ(first.input_scales[0], INPUT_SCALE_ONE);
	EXPECT_FALSE(action_queue_pop(&first));
}

TEST_F(action_queue_test, a_new_game_starts_with_an_empty_ring)
{
	for (int tick = 0; tick < ACTION_QUEUE_SIZE + 5; tick++) action_queue_sample_tick();
	action_queue_new_map();
	EXPECT_EQ(action_queue_ticks_available(), 0);
	action_queue_sample_tick();
	EXPECT_EQ(action_queue_ticks_available(), 1);
}

} // namespace
