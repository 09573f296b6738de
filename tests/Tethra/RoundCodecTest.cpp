/*
 * Checks the byte form of game rounds and of the commands inside them, mostly by writing with one
 * half of the codec and reading with the other. CRoundWriter collects payload and player blocks
 * and writes into the caller's buffer, leaving nothing there when Finish fails. ReadRoundHeader
 * then recovers tick and length, given the same previous tick the writer had. Commands go through
 * WriteRoundCommand and ReadRoundCommand, and hand-made bytes cover the input that must be
 * refused. Tiles depend on global map dimensions, which the fixture sets before each test.
 */
#include "Game/World/Coordinates.h"
#include "Tethra/Round.h"
#include "Tethra/RoundCommands.h"
#include "base/Stream.h"
#include "outside/Base/Trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tethra;

namespace
{

// Unsigned bytes let the expected values above 127, such as 255, compare equal; plain char may be
// signed.
std::vector<uint8_t> BytesOf(const Base::COutBuffer& out)
{
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetWrittenSize());
}

class RoundCodec : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A tile number is row * width + column, so on this map the last tile is 31 * 64 + 63 =
        // 2047. The three globals must agree with one another.
        Game::g_nMapTileWidth = 64;
        Game::g_nMapTileHeight = 32;
        Game::g_cMapTileCount = 64 * 32;
    }
};

} // namespace

TEST_F(RoundCodec, DestinedTickTravelsAsDeltaOrAbsolute)
{
    struct SCase
    {
        int ticksPrevious;
        int ticksDestined;
        std::vector<uint8_t> header; // type, delta form, length
    };
    // 354 - 100 = 254 is the largest delta sent in one byte. At 355 the byte becomes the marker
    // 255 and the tick follows in four bytes, low byte first: 355 is 0x163, so 63 01 00 00. A tick
    // before the previous one, like -1, also takes the long form. The length comes last, in two
    // bytes.
    const SCase cases[] = {
        {100, 100, {22, 0, 1, 0}},
        {100, 354, {22, 254, 1, 0}},
        {100, 355, {22, 255, 0x63, 0x01, 0, 0, 1, 0}},
        {0, -1, {22, 255, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0}}, // the launch
    };
    for (const SCase& c : cases)
    {
        Base::COutBuffer out;
        CRoundWriter writer(out, c.ticksPrevious, c.ticksDestined);
        const uint8_t payload = MSG_FLEE;
        writer.AddPayload(&payload, 1);
        ASSERT_TRUE(writer.Finish());
        std::vector<uint8_t> expected = c.header;
        expected.push_back(payload);
        EXPECT_EQ(BytesOf(out), expected) << c.ticksDestined;

        Base::CInBuffer in(out);
        // ReadRoundHeader starts after the type byte, so the caller has to take it off first.
        ASSERT_EQ(in.GetUChar(), MSG_GAME_ROUND);
        int ticks = 0, cb = 0;
        ASSERT_TRUE(ReadRoundHeader(in, c.ticksPrevious, ticks, cb));
        EXPECT_EQ(ticks, c.ticksDestined);
        EXPECT_EQ(cb, 1);
    }
}

TEST_F(RoundCodec, PayloadsBothSidesOfTheInlineBufferKeepTheirBytes)
{
    for (int cb : {1023, 1024})
    {
        std::vector<char> payload(static_cast<size_t>(cb));
        for (int i = 0; i < cb; ++i)
            payload[size_t(i)] = char(i * 7);
        Base::COutBuffer out;
        CRoundWriter writer(out, 0, 10);
        writer.AddPayload(payload.data(), cb);
        ASSERT_TRUE(writer.Finish());

        Base::CInBuffer in(out);
        in.GetUChar();
        int ticks = 0, cbRead = 0;
        ASSERT_TRUE(ReadRoundHeader(in, 0, ticks, cbRead));
        ASSERT_EQ(cbRead, cb);
        IRound* pRound = CreateRound(in, cbRead, ticks);
        ASSERT_NE(pRound, nullptr);
        // CreateRound takes exactly the stated number of bytes from the stream, leaving the next
        // message in place. The bytes here are no valid commands, so creating a round does not
        // depend on decoding them.
        EXPECT_EQ(in.GetBytesLeft(), 0);
        Base::CString str;
        EXPECT_EQ(pRound->GetDescription(str), Base::CString(50, u"Round 10 (d=%d)", cb));
        // A round is released through its own Destroy rather than with delete.
        pRound->Destroy();
    }
}

TEST_F(RoundCodec, LengthsFromOutsideAreChecked)
{
    struct SCase
    {
        std::vector<uint8_t> bytes; // after the type byte
        bool bAccepted;
    };
    // In the first case the delta is 5 and the length 2, matching the two bytes left. FF FF reads
    // as -1 and 00 80 as -32768, so a check against the bytes left is not enough by itself. In the
    // last, the marker 255 calls for a four-byte tick and two bytes remain.
    const SCase cases[] = {
        {{5, 2, 0, 112, 113}, true},
        {{5, 3, 0, 112, 113}, false},    // beyond the bytes left
        {{5, 0xFF, 0xFF, 112}, false},   // negative
        {{5, 0x00, 0x80}, false},        // most negative
        {{255, 1, 0}, false},            // tick cut short
    };
    for (const SCase& c : cases)
    {
        Base::CInBuffer in(c.bytes.data(), int(c.bytes.size()));
        int ticks = 0, cb = 0;
        EXPECT_EQ(ReadRoundHeader(in, 0, ticks, cb), c.bAccepted) << int(c.bytes[1]);
    }
}

TEST_F(RoundCodec, WriterDropsEmptyRoundsAndOversizedPlayerData)
{
    Base::COutBuffer out;
    out.PutUChar(7); // an earlier message stays untouched
    {
        CRoundWriter writer(out, 0, 5);
        // Nothing was added, so Finish reports false and the buffer still holds just the earlier
        // byte: no header without a payload may remain.
        EXPECT_FALSE(writer.Finish());
    }
    EXPECT_EQ(out.GetWrittenSize(), 1);

    std::vector<char> data(2049, char(MSG_FLEE));
    CRoundWriter writer(out, 0, 5);
    // 2048 bytes is the most one player's block may carry. The refused block leaves no trace, and
    // the writer stays usable for the next player.
    EXPECT_FALSE(writer.AddPlayerBlock(3, data.data(), 2049));
    EXPECT_TRUE(writer.AddPlayerBlock(4, data.data(), 2048));
    ASSERT_TRUE(writer.Finish());
    // One earlier byte, four of round header (type, delta, two of length), two of block header
    // (type, player id) and the data. This puts the block's type at offset 5 and the id at 6.
    EXPECT_EQ(out.GetWrittenSize(), 1 + 4 + 2 + 2048);
    EXPECT_EQ(uint8_t(out.GetData()[5]), MSG_ROUND_PLAYER);
    EXPECT_EQ(uint8_t(out.GetData()[6]), 4);
}

TEST_F(RoundCodec, RoundBeyondItsRoomIsTakenBackAndTracedWithTheGameId)
{
    // The trace output is a plain function pointer, so the lambda cannot capture and needs a
    // static to write to. It is cleared because a repeated run would find the old text.
    static std::u16string s_strTraced;
    s_strTraced.clear();
    int nOldLevel = Base::g_trace[11];
    Base::g_trace[11] = 1;
    Base::PFN_TRACE_OUTPUT pfnOld =
        Base::SetTraceOutput([](int, int, const char16_t* psz) { s_strTraced += psz; });

    Base::COutBuffer out;
    std::vector<char> data(2000, char(MSG_FLEE));
    CRoundWriter writer(out, 0, 5, 42);
    // Each block stays under the limit for one player and is accepted. The sum, 9 * 2002 = 18018
    // bytes, is what the round has no room for, and that shows up at Finish.
    for (int id = 1; id <= 9; ++id)
        EXPECT_TRUE(writer.AddPlayerBlock(id, data.data(), int(data.size())));
    EXPECT_FALSE(writer.Finish());
    // An empty round makes Finish return false as well; this flag gives the reason here.
    EXPECT_TRUE(writer.IsTooBig());
    EXPECT_EQ(out.GetWrittenSize(), 0);

    // The trace output and level are shared by the process, so both are put back before the
    // collected text is examined.
    Base::SetTraceOutput(pfnOld);
    Base::g_trace[11] = nOldLevel;
    EXPECT_NE(s_strTraced.find(u"Data for game round was way too big. DOS attack? Game ID = 42\n"),
              std::u16string::npos);
}

TEST_F(RoundCodec, EveryCommandTypeRoundTrips)
{
    auto make = [](int nType, std::initializer_list<int> values, std::initializer_list<int> tiles = {},
                   const char* pszText = nullptr, std::initializer_list<int> ids = {}) {
        // Whatever a case does not list keeps its default, so the comparison further down also
        // shows that reading does not disturb fields a command has no use for.
        SRoundCommand cmd(nType);
        int i = 0;
        for (int n : values)
            cmd.anValues[i++] = n;
        i = 0;
        for (int ti : tiles)
            cmd.aTiles[i++] = ti;
        if (pszText)
            cmd.strText = Base::CAnsiString(pszText);
        for (int id : ids)
            cmd.aIds.Add(id);
        return cmd;
    };
    const int tiFar = 31 * 64 + 63;
    // The values are chosen for their range: negative numbers, zero, ids from 1 to 100000, an
    // empty id list and the first and last tile. A launch command appears in three forms because
    // its mode decides whether a number, a text or nothing follows.
    const SRoundCommand commands[] = {
        make(MSG_ROUND_PLAYER, {255}),
        make(MSG_LAUNCH_GAME, {LGM_NEW_GAME}),
        make(MSG_LAUNCH_GAME, {LGM_HOST_MIGRATION, 1500}),
        make(MSG_LAUNCH_GAME, {LGM_LOAD_GAME}, {}, "save7"),
        make(MSG_SET_AUX_VALUE, {-5}),
        make(MSG_QUEUE_ORDERS_ON, {}),
        make(MSG_QUEUE_ORDERS_OFF, {}),
        make(MSG_SITEPLAN_OPTION_ON, {}),
        make(MSG_SITEPLAN_OPTION_OFF, {}),
        make(MSG_SELECT_OBJECT, {79048}),
        make(MSG_SELECT_UNITS, {}, {}, nullptr, {1, 200, 201, 13513, 100000}),
        make(MSG_TOGGLE_UNITS, {}, {}, nullptr, {}),
        make(MSG_SELECT_ARMY_TOGGLE, {}, {}, nullptr, {4}),
        make(MSG_RECALL_GROUP, {13}),
        make(MSG_SET_GROUP, {9}),
        make(MSG_REMOVE_FROM_GROUP, {2, 300}),
        make(MSG_WARP_GATE_USE, {123456, 1}),
        make(MSG_QUEUE_UNIT, {17}),
        make(MSG_PLACE_SITEPLAN, {-3}, {tiFar}),
        make(MSG_PLACE_SITEPLAN_LINE, {40}, {0, tiFar}),
        make(MSG_MAKE_DESIGN, {}, {}, "SDLQ"),
        make(MSG_DELETE_DESIGN, {-1}),
        make(MSG_PLAYER_QUITS, {14}),
        make(MSG_DESTROY_OBJECT, {0}),
        make(MSG_DROP_TECH, {41}),
        make(MSG_DROP_SPECIAL, {3}),
        make(MSG_CANCEL_QUEUED_ITEM, {77, 2, 1}),
        make(MSG_ATTACK, {5000}),
        make(MSG_HARVEST, {}, {65}),
        make(MSG_HUT_ACTION, {}, {-1}),
        make(MSG_UNLOAD, {8}),
        make(MSG_MOVE, {}, {tiFar}),
        make(MSG_FOLLOW, {9}),
        make(MSG_ATTEND, {10}),
        make(MSG_BUILD_SITEPLAN, {11}),
        make(MSG_BUILD_YARD, {12}),
        make(MSG_ENTER_TUNNEL, {-2}),
        make(MSG_EXIT_TRANSPORT, {99}),
        make(MSG_ORDER, {59}),
        make(MSG_ORDER_AT_TILE, {48}, {-1}),
        make(MSG_ORDER_ON_OBJECT, {-1, 7}, {130}),
        make(MSG_ORDER_TECH_PARAM, {58, 56}),
        make(MSG_FLEE, {}),
        make(MSG_REPLACE_PLAYER, {3}, {}, "Newcomer"),
        make(MSG_PLAYER_FLAGS, {3}),
        make(MSG_DONATE_RESOURCE, {2, 1, 65535}),
        make(MSG_LEAVE_GAME, {}),
    };
    // The commands stand back to back with no separators. A read that takes one byte too many or
    // too few therefore upsets the command after it, which is why a failed read ends the test.
    Base::COutBuffer out;
    for (const SRoundCommand& cmd : commands)
        WriteRoundCommand(out, cmd);
    Base::CInBuffer in(out);
    for (const SRoundCommand& cmd : commands)
    {
        SRoundCommand got;
        ASSERT_EQ(ReadRoundCommand(in, got), RCR_OK) << cmd.nType;
        EXPECT_EQ(got.nType, cmd.nType);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(got.anValues[i], cmd.anValues[i]) << cmd.nType << " value " << i;
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(got.aTiles[i], cmd.aTiles[i]) << cmd.nType << " tile " << i;
        EXPECT_EQ(got.strText, cmd.strText) << cmd.nType;
        // This has to stop the test, since the loop below indexes both lists by the expected
        // count.
        ASSERT_EQ(got.aIds.Count(), cmd.aIds.Count()) << cmd.nType;
        for (int i = 0; i < cmd.aIds.Count(); ++i)
            EXPECT_EQ(got.aIds[i], cmd.aIds[i]);
    }
    EXPECT_EQ(in.GetBytesLeft(), 0);
    EXPECT_FALSE(in.HasError());
}

TEST_F(RoundCodec, MalformedCommandsAreRecognised)
{
    struct SCase
    {
        std::vector<uint8_t> bytes;
        ROUND_COMMAND_READ result;
    };
    // An unknown type and missing bytes are told apart. In {MSG_SELECT_UNITS, 3, 1} the count asks
    // for three ids and one is there; in {MSG_MAKE_DESIGN, 4, 'S', 'D'} the text is two characters
    // short.
    const SCase cases[] = {
        {{127}, RCR_UNKNOWN_TYPE},
        {{151, 0}, RCR_UNKNOWN_TYPE},
        {{108}, RCR_UNKNOWN_TYPE},
        {{156}, RCR_UNKNOWN_TYPE},
        {{MSG_ENTER_TUNNEL, 1, 2}, RCR_SHORT},
        {{MSG_SELECT_UNITS, 3, 1}, RCR_SHORT},         // list shorter than its count
        {{MSG_SELECT_UNITS, 1, 210, 0}, RCR_SHORT},    // an id running past the count
        {{MSG_MAKE_DESIGN, 255}, RCR_SHORT},           // design text beyond 254
        {{MSG_MAKE_DESIGN, 4, 'S', 'D'}, RCR_SHORT},
    };
    for (const SCase& c : cases)
    {
        Base::CInBuffer in(c.bytes.data(), int(c.bytes.size()));
        SRoundCommand cmd;
        EXPECT_EQ(ReadRoundCommand(in, cmd), c.result) << int(c.bytes[0]);
    }
}

TEST_F(RoundCodec, TilesOffTheMapReadAsNotValid)
{
    struct SCase
    {
        int nColumn, nRow, tiExpected;
    };
    // Column and row are each checked before being combined: {64, 0} would give 64, the first tile
    // of row 1, and {-1, 1} would give 63, the last tile of row 0. Just {-1, 0} passes through as
    // -1, a value that commands do send as a tile.
    const SCase cases[] = {
        {0, 0, 0},
        {63, 31, 31 * 64 + 63},
        {64, 0, SRoundCommand::c_tiNotValid}, // would alias the next row
        {0, 32, SRoundCommand::c_tiNotValid},
        {100000, 100000, SRoundCommand::c_tiNotValid},
        {-1, 0, -1},
        {-1, 1, SRoundCommand::c_tiNotValid},
    };
    for (const SCase& c : cases)
    {
        Base::COutBuffer out;
        // The column is written before the row. The cast carries -1 through the unsigned form, and
        // reading has to turn it back into -1.
        out.PutCompressedInt(uint32_t(c.nColumn));
        out.PutCompressedInt(uint32_t(c.nRow));
        Base::CInBuffer in(out);
        EXPECT_EQ(ReadTile(in), c.tiExpected) << c.nColumn << "," << c.nRow;
    }
}
