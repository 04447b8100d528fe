// players.cpp: the player and team arrays.
#include "players.h"

#include "world_definitions.h"
#include "../data_capacities.h"

#include <cstring>

// Holds a game's players and teams in two fixed-size data arrays kept in one static record.
// players_start creates the arrays, and players_new_map empties them and fills them from the
// game's parameters, adding a team slot the first time a player names that team. Players refer to
// teams by slot index, while the local team is kept as a team number. Players and teams are
// deactivated by separate calls, and players_dispose then frees both arrays.
enum
{
	PLAYER_SLOT_SIZE = 104,
	TEAM_SLOT_SIZE = 48,
};

// One "player" slot.
struct player_datum
{
	uint16_t identifier;
	int16_t team_index;
	uint16_t flags;
	char name[PLAYER_NAME_LENGTH + 1];
	uint16_t primary_color[3];
	uint16_t secondary_color[3];
	// The fields above take 2 + 2 + 2 + 32 + 6 + 6 = 50 bytes, which leaves 54 of padding. A new
	// field has to be taken out of this padding to keep the slot at 104 bytes.
	uint8_t unused[PLAYER_SLOT_SIZE - 50];
};
static_assert(sizeof(player_datum) == PLAYER_SLOT_SIZE);

// One "team" slot.
struct team_datum
{
	uint16_t identifier;
	// The team number from the game's parameters, not the index of this slot.
	int16_t team;
	int16_t player_count;
	uint8_t unused[TEAM_SLOT_SIZE - 6];
};
static_assert(sizeof(team_datum) == TEAM_SLOT_SIZE);

struct player_globals
{
	data_array players;
	data_array teams;
	int16_t local_team;
};

static player_globals player_module = {
	{"player", MAXIMUM_PLAYERS, PLAYER_SLOT_SIZE, 0},
	{"team", MAXIMUM_TEAMS, TEAM_SLOT_SIZE, 0},
	NONE,
};

void players_start(void)
{
	world_array_start(&player_module.players);
	world_array_start(&player_module.teams);
}

// Searches the live teams first, so each team number gets one slot. Players on teams 3, 1 and 3
// make two slots, and the third player shares the first one's. Returns NONE when a new slot is
// needed and none is free.
static int16_t team_index_for(int16_t team)
{
	for (int16_t index = data_next_index(&player_module.teams, NONE); index != NONE; index = data_next_index(&player_module.teams, index))
	{
		if (static_cast<team_datum *>(datum_get(&player_module.teams, index))->team == team) return index;
	}
	int16_t index = datum_new(&player_module.teams);
	if (index != NONE) static_cast<team_datum *>(datum_get(&player_module.teams, index))->team = team;
	return index;
}

bool players_new_map(const new_player *players, int16_t count)
{
	world_array_new_map(&player_module.players);
	world_array_new_map(&player_module.teams);
	player_module.local_team = NONE;
	// Runs after the arrays are emptied, so a refused count leaves no players from the previous
	// game. A null list is accepted only with a count of 0.
	if (count < 0 || count > MAXIMUM_PLAYERS || (count && !players))
	{
		RECORD_ERROR(_error_data_corrupted, "a game can't have #%d players (at most #%d).", count, MAXIMUM_PLAYERS);
		return false;
	}
	for (int16_t which = 0; which < count; which++)
	{
		const new_player &source = players[which];
		if (source.team < 0 || source.team >= MAXIMUM_TEAMS)
		{
			RECORD_ERROR(_error_data_corrupted, "player #%d has team #%d (not in [0,#%d)).", which, source.team, MAXIMUM_TEAMS);
			return false;
		}
		int16_t team_index = team_index_for(source.team);
		int16_t index = datum_new(&player_module.players);
		if (index == NONE || team_index == NONE) return false;
		player_datum *player = static_cast<player_datum *>(datum_get(&player_module.players, index));
		player->team_index = team_index;
		player->flags = source.flags;
		memcpy(player->name, source.name, sizeof(player->name));
		memcpy(player->primary_color, source.primary_color, sizeof(player->primary_color));
		memcpy(player->secondary_color, source.secondary_color, sizeof(player->secondary_color));
		// The copy takes all 32 bytes, so a source name without a terminator is cut to 31
		// characters here.
		player->name[PLAYER_NAME_LENGTH] = 0;
		static_cast<team_datum *>(datum_get(&player_module.teams, team_index))->player_count++;
		// The first entry in the list is the local player, so the order of the parameters matters.
		if (which == 0) player_module.local_team = source.team;
	}
	return true;
}

void players_dispose_map(void)
{
	world_array_dispose_map(&player_module.players);
	player_module.local_team = NONE;
}

void teams_dispose_map(void)
{
	world_array_dispose_map(&player_module.teams);
}

void players_dispose(void)
{
	world_array_dispose(&player_module.players);
	world_array_dispose(&player_module.teams);
}

int16_t player_count(void)
{
	// A count of NONE marks an inactive array, which is reported as having no players.
	if (player_module.players.count == NONE) return 0;
	return player_module.players.total_count;
}

int16_t team_count(void)
{
	if (player_module.teams.count == NONE) return 0;
	return player_module.teams.total_count;
}

int16_t local_player_team(void)
{
	return player_module.local_team;
}
