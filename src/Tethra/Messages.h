// Message types between the game server and its clients: one type byte, then the fields.
#pragma once

namespace Tethra
{

enum MSG_TYPE : int
{
    MSG_GAME_SETTINGS = 25,  // SGameSettings
    MSG_CLIENT_CRC = 34,     // int32 tick, SGameCRC
    MSG_OUT_OF_SYNC = 35,    // int32 tick, SGameCRC local, SGameCRC server
    MSG_NEW_GAME = 40,       // nothing
    MSG_MAX = 220,
};

} // namespace Tethra
