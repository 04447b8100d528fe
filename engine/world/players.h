// players.h: players and teams (the "player" and "team" data arrays), made
// from the game's parameters when a game starts.
#pragma once

#include <cstdint>

enum
{
	PLAYER_NAME_LENGTH = 31,
};

// One player as the game's parameters give it.
struct new_player
{
	char name[PLAYER_NAME_LENGTH + 1];
	uint16_t primary_color[3];   // red, green, blue, 0..65535
	uint16_t secondary_color[3];
	int16_t team; // 0..MAXIMUM_TEAMS-1
	uint16_t flags;
};

void players_start(void);
// Empties the arrays; false (reported) when a player's team is out of
// range or there are more players than slots.
bool players_new_map(const new_player *players, int16_t player_count);
void players_dispose_map(void);
void teams_dispose_map(void);
void players_dispose(void);

int16_t player_count(void);
int16_t team_count(void);
// The team of the local player (the first one), NONE without players.
int16_t local_player_team(void);
