// Round commands: every in-game action of a player, as it travels inside a round. Each command is
// a type byte followed by its fields; the table in RoundCommands.cpp gives the fields of every
// type, and one reader and one writer walk it, so senders, the round executor and the tests share
// a single encoding.
//
//   SRoundCommand cmd(MSG_MOVE);  cmd.aTiles[0] = ti;  WriteRoundCommand(out, cmd);
//   SRoundCommand got;  if (ReadRoundCommand(in, got) == RCR_OK) ...
//
// Field encodings (little-endian): byte, sbyte (signed), int32, uint16; compact int (the stream
// layer's); tile (two compact ints, the column then the row; -1 is column -1 and row 0); selection
// list (a compact byte count, then compact-int unit selection ids filling exactly that many
// bytes); design text (a byte length 0..254, then that many bytes); name (NUL-terminated narrow
// text).
#pragma once

#include "base/CString.h"
#include "base/Stack.h"

#include <cstdint>

namespace Base
{
class CInStream;
class COutStream;
} // namespace Base

namespace Tethra
{

// The message that carries one round.
constexpr int MSG_GAME_ROUND = 22;

enum ROUND_COMMAND : int
{
    MSG_ROUND_PLAYER = 109,
    MSG_LAUNCH_GAME = 110,
    MSG_SET_AUX_VALUE = 111,
    MSG_QUEUE_ORDERS_ON = 112,
    MSG_QUEUE_ORDERS_OFF = 113,
    MSG_SITEPLAN_OPTION_ON = 114,
    MSG_SITEPLAN_OPTION_OFF = 115,
    MSG_SELECT_OBJECT = 116,
    MSG_SELECT_UNITS = 117,
    MSG_TOGGLE_UNITS = 118,
    MSG_SELECT_ARMY_TOGGLE = 119,
    MSG_RECALL_GROUP = 120,
    MSG_SET_GROUP = 121,
    MSG_REMOVE_FROM_GROUP = 122,
    MSG_WARP_GATE_USE = 123,
    MSG_QUEUE_UNIT = 124,
    MSG_PLACE_SITEPLAN = 125,
    MSG_PLACE_SITEPLAN_LINE = 126,
    MSG_MAKE_DESIGN = 128,
    MSG_DELETE_DESIGN = 129,
    MSG_PLAYER_QUITS = 130,
    MSG_DESTROY_OBJECT = 131,
    MSG_DROP_TECH = 132,
    MSG_DROP_SPECIAL = 133,
    MSG_CANCEL_QUEUED_ITEM = 134,
    MSG_ATTACK = 135,
    MSG_HARVEST = 136,
    MSG_HUT_ACTION = 137,
    MSG_UNLOAD = 138,
    MSG_MOVE = 139,
    MSG_FOLLOW = 140,
    MSG_ATTEND = 141,
    MSG_BUILD_SITEPLAN = 142,
    MSG_BUILD_YARD = 143,
    MSG_ENTER_TUNNEL = 144,
    MSG_EXIT_TRANSPORT = 145,
    MSG_ORDER = 146,
    MSG_ORDER_AT_TILE = 147,
    MSG_ORDER_ON_OBJECT = 148,
    MSG_ORDER_TECH_PARAM = 149,
    MSG_FLEE = 150,
    MSG_REPLACE_PLAYER = 152,
    MSG_PLAYER_FLAGS = 153,
    MSG_DONATE_RESOURCE = 154,
    MSG_LEAVE_GAME = 155,
};

// The launch modes of MSG_LAUNCH_GAME.
enum LAUNCH_GAME_MODE : int
{
    LGM_NEW_GAME = 0,
    LGM_HOST_MIGRATION = 1,
    LGM_LOAD_GAME = 2,
};

// The largest design text a MSG_MAKE_DESIGN carries.
constexpr int c_cbMaxDesignText = 254;

// One decoded command. Which members a type uses, in field order: anValues for its integer
// fields (bytes, sbytes, int32s, uint16s and compact ints), aTiles for its tiles, strText for the
// design text or the name, aIds for a selection list. A tile that names no tile of the map reads
// as c_tiNotValid.
struct SRoundCommand
{
    static constexpr int c_tiNotValid = -2;

    int nType = 0;
    int anValues[3] = {0, 0, 0};
    int aTiles[2] = {-1, -1};
    Base::CAnsiString strText;
    Base::TStack<int> aIds;

    SRoundCommand() = default;
    explicit SRoundCommand(int nTypeIn) : nType(nTypeIn) {}
};

enum ROUND_COMMAND_READ : int
{
    RCR_OK = 0,
    // The type is no command of a round (127, 151, anything outside 109..155).
    RCR_UNKNOWN_TYPE = 1,
    // The stream ended inside the command's fields, or a length field does not fit.
    RCR_SHORT = 2,
};

// Whether the type is a command a round may hold (109..155 but 127 and 151).
bool IsRoundCommandType(int nType);
// The name of a command type, for traces; "unknown" for other values.
const char16_t* GetRoundCommandName(int nType);

// The map a command's tiles must lie on, in tiles. A default one is the running game's map.
struct SMapBounds
{
    int cColumns = -1;
    int cRows = -1;

    static SMapBounds OfGame();
};

// Reads one command: the type byte and its fields. The launch's fields depend on its mode. Tiles
// are checked against the bounds, or against the running game's map when none are given.
ROUND_COMMAND_READ ReadRoundCommand(Base::CInStream& in, SRoundCommand& cmd, const SMapBounds* pBounds = nullptr);
// Reads the fields of a command whose type byte has been read already.
ROUND_COMMAND_READ ReadRoundCommandFields(Base::CInStream& in, SRoundCommand& cmd,
                                          const SMapBounds* pBounds = nullptr);

// Whether the bytes hold exactly one whole command, type byte first, that a client may have sent:
// its fields fill the bytes exactly, an order type lies in the order table or is -1, a selection
// list's ids fill its count, every tile lies on a map of the bounds or is -1. Player headers,
// launches, commands no round holds and those no client sends (127, 128, 151, 152) fail.
bool IsWellFormedClientCommand(const char* pData, int cb, const SMapBounds& bounds);
// Writes a command of any type IsRoundCommandType accepts.
void WriteRoundCommand(Base::COutStream& out, const SRoundCommand& cmd);

// A tile as two compact ints, the column then the row, checked against the map: what names no
// tile of the map (nor -1) gives c_tiNotValid, so that outside data never aliases a tile.
int ReadTile(Base::CInStream& in, const SMapBounds* pBounds = nullptr);
// A selection list: the byte count, then ids until exactly that many bytes are read. False when
// the stream ends or an id runs past the count; the ids read before stay in aIds.
bool ReadSelectionList(Base::CInStream& in, Base::TStack<int>& aIds, int* pcb = nullptr);
void WriteSelectionList(Base::COutStream& out, const Base::TStack<int>& aIds);

} // namespace Tethra
