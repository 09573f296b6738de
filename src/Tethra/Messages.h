// Message types between the game server and its clients: one type byte, then the fields.
#pragma once

namespace Tethra
{

enum MSG_TYPE : int
{
    MSG_HOST_QUIT = 21,           // nothing
    MSG_TICK_NOTICE = 23,         // int32 server tick
    MSG_GAME_SETTINGS = 25,       // SGameSettings
    MSG_PLAYERS_NOT_ENTERED = 27, // nothing: the wait for the players to enter is over
    MSG_PLAYER_QUIT = 33,         // byte id, byte reason
    MSG_CLIENT_CRC = 34,          // int32 tick, SGameCRC
    MSG_OUT_OF_SYNC = 35,         // int32 tick, SGameCRC local, SGameCRC server
    MSG_SERVER_MESSAGE = 36,      // text
    MSG_NEW_PLAYER = 37,          // SPlayer
    MSG_PINGS = 38,               // pairs of byte id, int16 ping
    MSG_SAVE_PACKET = 39,         // int32 crc, int16 index, int16 count, [uint16 length in the last], bytes
    MSG_NEW_GAME = 40,            // nothing
    MSG_RANK_NOTICE = 41,         // byte kind | extra << 4, compact value, [points], [four uint16 fractions]
    MSG_SLOT_REMOVED = 42,        // byte id
    MSG_LAUNCH_COUNTDOWN = 43,    // byte 8 started; byte 0 and a net string aborted
    MSG_NET_STRING_PRIVATE = 79,  // net string
    MSG_NET_STRING = 80,          // net string
    MSG_CHAT = 81,                // client: string; server: byte id, string
    MSG_TEAM_CHAT = 82,           // as MSG_CHAT
    MSG_PRIVATE = 83,             // two strings
    MSG_FLARE = 84,               // 9 bytes
    MSG_HOST_REQUEST = 85,        // byte kind, fields of the kind
    MSG_PLAYER_SIGNAL = 86,       // client: bool, byte; server: bool, byte id, byte
    MSG_LEAVE = 180,              // nothing
    MSG_SET_TEAM = 181,           // bool self, [byte id], sbyte team
    MSG_SET_RACE = 182,           // bool self, [byte id], sbyte race
    MSG_CORE_SETTINGS = 183,      // SCore, full form
    MSG_ENTERED_GAME = 184,       // client: nothing; server: byte id
    MSG_PAUSE = 185,              // client: byte; server: byte paused, byte id
    MSG_PING_REPLY = 186,         // nothing
    MSG_SAVE_PACKET_REQUEST = 189, // int16 index wanted, int32 crc of the download
    MSG_SAVE_REQUEST = 190,       // int32
    MSG_KEEP_ALIVE = 191,         // int32 tick reached
    MSG_BOOT = 192,               // byte id
    MSG_ADD_CPU = 193,            // client: nothing; server: byte id, byte name number
    MSG_CPU_DIFFICULTY = 194,     // byte id
    MSG_PLAYER_STATE = 195,       // client: byte state; server: byte id, byte state
    MSG_LAUNCH_REQUEST = 196,     // nothing
    MSG_GAME_RESULT = 197,        // bool won, bool counted, [float per slot in rated games]
    MSG_MAX = 220,
};

} // namespace Tethra
