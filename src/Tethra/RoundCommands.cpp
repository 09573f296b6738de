/*
 * Translates between command bytes and SRoundCommand by walking one layout string per type, so
 * that reading and writing take the fields in the same order. The launch is the exception: its
 * fields depend on its mode and have their own pair of functions. The reader reports unknown types
 * and short data through its result, but a tile off the map only as a marker value in the command.
 * IsWellFormedClientCommand builds on the reader and adds the stricter checks, including that
 * marker.
 */
#include "Tethra/RoundCommands.h"

#include "Game/World/Coordinates.h"
#include "GameBase/OrderType.h"
#include "base/Stream.h"

#include <cstdint>

namespace Tethra
{

namespace
{

// Field codes of the layout table: b sbyte, B byte, i int32, u uint16, c compact int, t tile,
// L selection list, D design text, s name.
struct SCommandLayout
{
    int nType;
    const char16_t* pszName;
    const char* pszFields;
};

// Each string is both the wire order and the order in which array slots fill: "bct" puts the
// signed byte in anValues[0], the compact int in anValues[1] and the tile in aTiles[0]. No row may
// have more than three integer fields or two tiles, since the walkers index the arrays without a
// check; "icB" and "btt" already fill them.
const SCommandLayout c_aLayouts[] = {
    {MSG_ROUND_PLAYER, u"MSG_ROUND_PLAYER", "B"},
    {MSG_LAUNCH_GAME, u"MSG_LAUNCH_GAME", ""}, // mode-dependent, see ReadLaunch
    {MSG_SET_AUX_VALUE, u"MSG_SET_AUX_VALUE", "b"},
    {MSG_QUEUE_ORDERS_ON, u"MSG_QUEUE_ORDERS_ON", ""},
    {MSG_QUEUE_ORDERS_OFF, u"MSG_QUEUE_ORDERS_OFF", ""},
    {MSG_SITEPLAN_OPTION_ON, u"MSG_SITEPLAN_OPTION_ON", ""},
    {MSG_SITEPLAN_OPTION_OFF, u"MSG_SITEPLAN_OPTION_OFF", ""},
    {MSG_SELECT_OBJECT, u"MSG_SELECT_OBJECT", "c"},
    {MSG_SELECT_UNITS, u"MSG_SELECT_UNITS", "L"},
    {MSG_TOGGLE_UNITS, u"MSG_TOGGLE_UNITS", "L"},
    {MSG_SELECT_ARMY_TOGGLE, u"MSG_SELECT_ARMY_TOGGLE", "L"},
    {MSG_RECALL_GROUP, u"MSG_RECALL_GROUP", "b"},
    {MSG_SET_GROUP, u"MSG_SET_GROUP", "b"},
    {MSG_REMOVE_FROM_GROUP, u"MSG_REMOVE_FROM_GROUP", "bc"},
    {MSG_WARP_GATE_USE, u"MSG_WARP_GATE_USE", "iB"},
    {MSG_QUEUE_UNIT, u"MSG_QUEUE_UNIT", "c"},
    {MSG_PLACE_SITEPLAN, u"MSG_PLACE_SITEPLAN", "bt"},
    {MSG_PLACE_SITEPLAN_LINE, u"MSG_PLACE_SITEPLAN_LINE", "btt"},
    {MSG_MAKE_DESIGN, u"MSG_MAKE_DESIGN", "D"},
    {MSG_DELETE_DESIGN, u"MSG_DELETE_DESIGN", "i"},
    {MSG_PLAYER_QUITS, u"MSG_PLAYER_QUITS", "B"},
    {MSG_DESTROY_OBJECT, u"MSG_DESTROY_OBJECT", "i"},
    {MSG_DROP_TECH, u"MSG_DROP_TECH", "c"},
    {MSG_DROP_SPECIAL, u"MSG_DROP_SPECIAL", "c"},
    {MSG_CANCEL_QUEUED_ITEM, u"MSG_CANCEL_QUEUED_ITEM", "icB"},
    {MSG_ATTACK, u"MSG_ATTACK", "c"},
    {MSG_HARVEST, u"MSG_HARVEST", "t"},
    {MSG_HUT_ACTION, u"MSG_HUT_ACTION", "t"},
    {MSG_UNLOAD, u"MSG_UNLOAD", "c"},
    {MSG_MOVE, u"MSG_MOVE", "t"},
    {MSG_FOLLOW, u"MSG_FOLLOW", "c"},
    {MSG_ATTEND, u"MSG_ATTEND", "c"},
    {MSG_BUILD_SITEPLAN, u"MSG_BUILD_SITEPLAN", "c"},
    {MSG_BUILD_YARD, u"MSG_BUILD_YARD", "c"},
    {MSG_ENTER_TUNNEL, u"MSG_ENTER_TUNNEL", "i"},
    {MSG_EXIT_TRANSPORT, u"MSG_EXIT_TRANSPORT", "i"},
    {MSG_ORDER, u"MSG_ORDER", "b"},
    {MSG_ORDER_AT_TILE, u"MSG_ORDER_AT_TILE", "bt"},
    {MSG_ORDER_ON_OBJECT, u"MSG_ORDER_ON_OBJECT", "bct"},
    {MSG_ORDER_TECH_PARAM, u"MSG_ORDER_TECH_PARAM", "bc"},
    {MSG_FLEE, u"MSG_FLEE", ""},
    {MSG_REPLACE_PLAYER, u"MSG_REPLACE_PLAYER", "is"},
    {MSG_PLAYER_FLAGS, u"MSG_PLAYER_FLAGS", "B"},
    {MSG_DONATE_RESOURCE, u"MSG_DONATE_RESOURCE", "BBu"},
    {MSG_LEAVE_GAME, u"MSG_LEAVE_GAME", ""},
};

// Reads a run of bytes it does not own.
class CSpanInStream final : public Base::CInStream
{
public:
    // The bytes are not copied, so they must outlive the stream.
    CSpanInStream(const char* pData, int cb) : m_pData(pData) { SetReadRange(pData, pData + cb); }
    Base::CString GetStreamName() override { return Base::CString(u"command"); }
    bool Refill(int, int) override { return false; }
    const char* GetFront() override { return m_pData; }

private:
    const char* m_pData;
};

const SCommandLayout* FindLayout(int nType)
{
    for (const SCommandLayout& layout : c_aLayouts)
        if (layout.nType == nType)
            return &layout;
    return nullptr;
}

// Must agree with the size PutCompressedInt really writes, since a selection list states its byte
// count ahead of its ids. An id of -1 arrives as 0xFFFFFFFF and takes one byte; other negative ids
// take five.
int CompressedIntSize(uint32_t n)
{
    if (n <= 200 || n == 0xFFFFFFFFu)
        return 1;
    if (n <= 13512)
        return 2;
    if (n <= 79047)
        return 3;
    return 5;
}

// Handles the integer codes; tiles, lists and texts are taken out by the caller first. The byte
// 0xFF reads as -1 under 'b' but as 255 under 'B'. Any code without a case is read as a compact
// int, so a new code needs a case here and in WriteValue.
int ReadValue(Base::CInStream& in, char chField)
{
    switch (chField)
    {
    case 'b':
        return in.GetByte();
    case 'B':
        return in.GetUChar();
    case 'i':
        return in.GetInt();
    case 'u':
        return in.GetUShort();
    default:
        return in.GetCompressedInt();
    }
}

// The casts keep only the low bits: 300 written as 'B' becomes 44. Callers must keep values within
// the field's range.
void WriteValue(Base::COutStream& out, char chField, int n)
{
    switch (chField)
    {
    case 'b':
        out.PutByte(int8_t(n));
        break;
    case 'B':
        out.PutUChar(uint8_t(n));
        break;
    case 'i':
        out.PutInt(n);
        break;
    case 'u':
        out.PutUShort(uint16_t(n));
        break;
    default:
        out.PutCompressedInt(uint32_t(n));
        break;
    }
}

bool ReadDesignText(Base::CInStream& in, Base::CAnsiString& str)
{
    int cb = in.GetUChar();
    // A length of 255 is refused before any text is consumed, and EnsureData makes sure that Peek
    // below has all cb bytes.
    if (in.HasError() || cb > c_cbMaxDesignText || !in.EnsureData(cb))
        return false;
    str = cb > 0 ? Base::CAnsiString(cb, cb, in.Peek()) : Base::CAnsiString();
    in.Skip(cb);
    return true;
}

ROUND_COMMAND_READ ReadLaunch(Base::CInStream& in, SRoundCommand& cmd)
{
    // The mode decides what follows: a string for a loaded game, an int32 for a host migration.
    // Any other value, even one outside the enum, has no further fields and still reads as RCR_OK.
    cmd.anValues[0] = in.GetUChar();
    if (cmd.anValues[0] == LGM_LOAD_GAME)
        cmd.strText = in.GetAnsiString();
    else if (cmd.anValues[0] == LGM_HOST_MIGRATION)
        cmd.anValues[1] = in.GetInt();
    return in.HasError() ? RCR_SHORT : RCR_OK;
}

void WriteLaunch(Base::COutStream& out, const SRoundCommand& cmd)
{
    out.PutUChar(uint8_t(cmd.anValues[0]));
    if (cmd.anValues[0] == LGM_LOAD_GAME)
        out.PutAnsiString(cmd.strText);
    else if (cmd.anValues[0] == LGM_HOST_MIGRATION)
        out.PutInt(cmd.anValues[1]);
}

} // namespace

bool IsRoundCommandType(int nType)
{
    return FindLayout(nType) != nullptr;
}

const char16_t* GetRoundCommandName(int nType)
{
    const SCommandLayout* pLayout = FindLayout(nType);
    return pLayout ? pLayout->pszName : u"unknown";
}

SMapBounds SMapBounds::OfGame()
{
    return SMapBounds{Game::g_nMapTileWidth, Game::g_nMapTileHeight};
}

int ReadTile(Base::CInStream& in, const SMapBounds* pBounds)
{
    const SMapBounds bounds = pBounds ? *pBounds : SMapBounds::OfGame();
    // Both ints are read before either is judged, so a bad tile leaves the stream at the next
    // field.
    int nColumn = in.GetCompressedInt();
    int nRow = in.GetCompressedInt();
    if (nColumn == -1 && nRow == 0)
        return -1;
    // The column needs its own check because the index alone would hide the error. On a map 100
    // wide, column 5 of row 3 is 305, but column 100 of row 3 would become 400, the first tile of
    // row 4.
    if (nColumn < 0 || nColumn >= bounds.cColumns || nRow < 0 || nRow >= bounds.cRows)
        return SRoundCommand::c_tiNotValid;
    return nRow * bounds.cColumns + nColumn;
}

bool ReadSelectionList(Base::CInStream& in, Base::TStack<int>& aIds, int* pcb)
{
    int cb = in.GetCompressedInt();
    if (pcb)
        *pcb = cb;
    if (in.HasError() || cb < 0)
        return false;
    // Progress is the distance between read pointers, so the stream's buffer must not move while
    // the list is read. The in-memory streams of rounds and commands satisfy this, as they never
    // refill.
    const char* pStart = in.Peek();
    while (in.Peek() - pStart < cb)
    {
        int id = in.GetCompressedInt();
        // An id must end exactly on or before the count. With a count of 2, ids 5 (one byte) and
        // 300 (two bytes) reach 3, so the list fails with only 5 added.
        if (in.HasError() || in.Peek() - pStart > cb)
            return false;
        aIds.Add(id);
    }
    return true;
}

void WriteSelectionList(Base::COutStream& out, const Base::TStack<int>& aIds)
{
    int cb = 0;
    // The first pass only adds up sizes, as the count precedes the ids: 5, 300 and 80000 take 1 +
    // 2 + 5, so 8 is written.
    for (int i = 0; i < aIds.Count(); ++i)
        cb += CompressedIntSize(uint32_t(aIds[i]));
    out.PutCompressedInt(uint32_t(cb));
    for (int i = 0; i < aIds.Count(); ++i)
        out.PutCompressedInt(uint32_t(aIds[i]));
}

ROUND_COMMAND_READ ReadRoundCommandFields(Base::CInStream& in, SRoundCommand& cmd, const SMapBounds* pBounds)
{
    const SCommandLayout* pLayout = FindLayout(cmd.nType);
    // None of the fields is consumed here. Without a layout the command's length is unknown, so a
    // caller cannot skip to the next one.
    if (!pLayout)
        return RCR_UNKNOWN_TYPE;
    // Must come before the walk: the launch's layout string is empty and would read no fields at
    // all.
    if (cmd.nType == MSG_LAUNCH_GAME)
        return ReadLaunch(in, cmd);
    int iValue = 0;
    int iTile = 0;
    for (const char* pch = pLayout->pszFields; *pch; ++pch)
    {
        switch (*pch)
        {
        case 't':
            cmd.aTiles[iTile++] = ReadTile(in, pBounds);
            break;
        case 'L':
            if (!ReadSelectionList(in, cmd.aIds))
                return RCR_SHORT;
            break;
        case 'D':
            if (!ReadDesignText(in, cmd.strText))
                return RCR_SHORT;
            break;
        case 's':
            cmd.strText = in.GetAnsiString();
            break;
        default:
            cmd.anValues[iValue++] = ReadValue(in, *pch);
            break;
        }
    }
    return in.HasError() ? RCR_SHORT : RCR_OK;
}

ROUND_COMMAND_READ ReadRoundCommand(Base::CInStream& in, SRoundCommand& cmd, const SMapBounds* pBounds)
{
    // Starts from a fresh command, because ReadSelectionList appends and ids from an earlier read
    // would otherwise remain.
    cmd = SRoundCommand(in.GetUChar());
    if (in.HasError())
        return RCR_SHORT;
    return ReadRoundCommandFields(in, cmd, pBounds);
}

bool IsWellFormedClientCommand(const char* pData, int cb, const SMapBounds& bounds)
{
    if (cb < 1)
        return false;
    // Plain char may be signed, and without the cast a type such as 139 would come out as -117 and
    // match nothing.
    int nType = uint8_t(pData[0]);
    switch (nType)
    {
    case MSG_ROUND_PLAYER:
    case MSG_LAUNCH_GAME:
    case MSG_MAKE_DESIGN:
    case MSG_REPLACE_PLAYER:
        return false;
    default:
        break;
    }
    CSpanInStream in(pData, cb);
    SRoundCommand cmd;
    // Bytes left over are refused too, since inside a round they would be taken as the start of
    // another command.
    if (ReadRoundCommand(in, cmd, &bounds) != RCR_OK || in.GetBytesLeft() != 0)
        return false;
    const SCommandLayout* pLayout = FindLayout(nType);
    // A tile off the map does not fail the read, so the tiles are checked here, as many as the
    // layout has; -1 passes.
    int cTiles = 0;
    for (const char* pch = pLayout->pszFields; *pch; ++pch)
        cTiles += *pch == 't' ? 1 : 0;
    for (int i = 0; i < cTiles; ++i)
        if (cmd.aTiles[i] == SRoundCommand::c_tiNotValid)
            return false;
    // Relies on the four order types being consecutive, 146 to 149, and on each layout starting
    // with the order type, which puts it in anValues[0].
    if (nType >= MSG_ORDER && nType <= MSG_ORDER_TECH_PARAM && !Game::COrderType(cmd.anValues[0]).IsValid())
        return false;
    return true;
}

void WriteRoundCommand(Base::COutStream& out, const SRoundCommand& cmd)
{
    const SCommandLayout* pLayout = FindLayout(cmd.nType);
    BASE_ASSERT(pLayout != nullptr);
    // Returns before the type byte goes out, so an unknown type leaves the stream unchanged.
    if (!pLayout)
        return;
    out.PutUChar(uint8_t(cmd.nType));
    if (cmd.nType == MSG_LAUNCH_GAME)
    {
        WriteLaunch(out, cmd);
        return;
    }
    int iValue = 0;
    int iTile = 0;
    for (const char* pch = pLayout->pszFields; *pch; ++pch)
    {
        switch (*pch)
        {
        case 't':
            // Has to produce the column and row pair that ReadTile expects; the index is not
            // checked against the map on this side.
            Game::STileIndex::Unchecked(cmd.aTiles[iTile++]).Save(out);
            break;
        case 'L':
            WriteSelectionList(out, cmd.aIds);
            break;
        case 'D':
        {
            // Longer text is cut, so 300 characters go out as 254 and the length byte never holds
            // the 255 that ReadDesignText refuses.
            int cb = cmd.strText.Length() < c_cbMaxDesignText ? cmd.strText.Length() : c_cbMaxDesignText;
            out.PutUChar(uint8_t(cb));
            out.PutAnsiStringChars(cmd.strText.c_str(), cb);
            break;
        }
        case 's':
            out.PutAnsiString(cmd.strText);
            break;
        default:
            WriteValue(out, *pch, cmd.anValues[iValue++]);
            break;
        }
    }
}

} // namespace Tethra
