// command_queues.cpp: fixed rings of player commands.
#include "command_queues.h"

#include "../error_manager.h"

#include <cstring>

// Keeps two rings of 16-byte commands that accept and yield data only between
// command_queues_new_map and command_queues_dispose_map. Push, pop and count all reach a ring
// through queue_of, which returns null for a bad index or while the queues are closed. In each
// ring first is the oldest command's slot and count is how many wait.
struct command_queue
{
	const char *name;
	uint8_t commands[MAXIMUM_QUEUED_COMMANDS][COMMAND_SIZE];
	int16_t first;
	int16_t count;
};

struct command_queue_globals
{
	command_queue queues[NUMBER_OF_COMMAND_QUEUES];
	bool open;
};

static command_queue_globals command_queue_module;

void command_queues_start(void)
{
	memset(&command_queue_module, 0, sizeof(command_queue_module));
	// The names are set after the memset, which would wipe them.
	command_queue_module.queues[_incoming_command_queue].name = "incoming";
	command_queue_module.queues[_outgoing_command_queue].name = "outgoing";
}

void command_queues_new_map(void)
{
	VASSERT(!command_queue_module.open, "command queues not ready for new map");
	for (command_queue &queue : command_queue_module.queues) queue.first = queue.count = 0;
	command_queue_module.open = true;
}

void command_queues_dispose_map(void)
{
	for (command_queue &queue : command_queue_module.queues) queue.first = queue.count = 0;
	command_queue_module.open = false;
}

static command_queue *queue_of(int16_t queue)
{
	if (!command_queue_module.open || queue < 0 || queue >= NUMBER_OF_COMMAND_QUEUES) return nullptr;
	return &command_queue_module.queues[queue];
}

bool command_queue_push(int16_t which, const uint8_t command[COMMAND_SIZE])
{
	command_queue *queue = queue_of(which);
	// At 64 commands the next slot would be first itself, so a push would overwrite the oldest
	// command.
	if (!queue || queue->count == MAXIMUM_QUEUED_COMMANDS) return false;
	// With first 62 and count 3 the new command goes to slot 65 % 64 = 1.
	memcpy(queue->commands[(queue->first + queue->count) % MAXIMUM_QUEUED_COMMANDS], command, COMMAND_SIZE);
	queue->count++;
	return true;
}

bool command_queue_pop(int16_t which, uint8_t command[COMMAND_SIZE])
{
	command_queue *queue = queue_of(which);
	if (!queue || queue->count == 0) return false;
	memcpy(command, queue->commands[queue->first], COMMAND_SIZE);
	queue->first = static_cast<int16_t>((queue->first + 1) % MAXIMUM_QUEUED_COMMANDS);
	queue->count--;
	return true;
}

int16_t command_queue_count(int16_t which)
{
	command_queue *queue = queue_of(which);
	return queue ? queue->count : 0;
}
