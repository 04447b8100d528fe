// command_queues.h: the "incoming" and "outgoing" command queues through
// which a networked game exchanges player commands (one player here).
#pragma once

#include <cstdint>

enum
{
	MAXIMUM_QUEUED_COMMANDS = 64,
	COMMAND_SIZE = 16,
};

enum
{
	_incoming_command_queue,
	_outgoing_command_queue,
	NUMBER_OF_COMMAND_QUEUES
};

void command_queues_start(void);
void command_queues_new_map(void);
void command_queues_dispose_map(void);

// False when the queue is full or not open for a map.
bool command_queue_push(int16_t queue, const uint8_t command[COMMAND_SIZE]);
bool command_queue_pop(int16_t queue, uint8_t command[COMMAND_SIZE]);
int16_t command_queue_count(int16_t queue);
