/*
 * Checks the stage serializer by saving a small world into a dual buffer, which pairs a byte
 * stream with a separate bit stream, and loading it back. Functions installed as hooks create the
 * objects and save and load the player data, so each record is a few known bytes and bits. What a
 * load hook reads must match what was saved in both streams, or the data after it is misread. The
 * hooks and the serializer with its kept player blocks outlive a test, so the fixture resets them
 * before each one.
 */
#include "Game/StageData.h"
#include "WorldTestSupport.h"

#include <vector>

using namespace Game;

namespace
{

// A world object whose record is one byte and one bit.
class CStageObj : public WorldTest::CTestObj
{
public:
    uint8_t m_nValue = 0;
    void Save(Base::COutStream& out) override
    {
        out.PutUChar(m_nValue);
        // The unchecked cast needs the caller to pass a CDualOutBuffer. The bit repeats the
        // value's lowest one: 7 writes 1, 8 writes 0.
        static_cast<Base::CDualOutBuffer&>(out).GetBits().PutBit(m_nValue & 1);
    }
};

CMapObj* CreateStageObj(const SStageLoadParams& params)
{
    CStageObj* pObj = WorldTest::MakeObj<CStageObj>(params.type, params.ti, params.pPlayer);
    pObj->m_nValue = params.pIn->GetUChar();
    // The bit repeats what the byte already told, so it is dropped, but it must be read to leave
    // the bit stream at the next record.
    params.pIn->GetBits().GetBit();
    return pObj;
}

void SavePlayer(IGamePlayer* pPlayer, Base::CDualOutBuffer& out)
{
    // Players 1 and 2 write 0x41 and 0x42, so swapped blocks show up in a byte comparison.
    out.PutUChar(uint8_t(0x40 + pPlayer->GetId()));
    out.GetBits().PutBits(3, 2);
}

bool LoadPlayer(IGamePlayer*, Base::CDualInBuffer& in)
{
    in.GetUChar();
    in.GetBits().GetBits(2);
    return true;
}

bool s_bMissionLacksPlayer2 = false;
IGamePlayer* MissionPlayer(int i)
{
    // i counts from 0 and player ids from 1, so i == 1 is player 2.
    if (s_bMissionLacksPlayer2 && i == 1)
        return nullptr;
    return CPlayer::LookUpPlayer(i + 1);
}

std::vector<uint8_t> Bytes(const Base::CDualOutBuffer& out)
{
    // Covers the byte stream only; tests of the whole output compare GetBits() as well.
    const auto* p = reinterpret_cast<const uint8_t*>(out.GetFrontConst());
    return std::vector<uint8_t>(p, p + out.GetWrittenSize());
}

class StageDataTest : public WorldTest::CWorldFixture
{
protected:
    void SetUp() override
    {
        CWorldFixture::SetUp();
        SStageDataHooks& hooks = CSerializer::Hooks();
        // Starts from defaults so that a hook set by a single test, such as pfnGetStageOffset, is
        // not carried into the next.
        hooks = SStageDataHooks();
        hooks.pfnCreateObject = &CreateStageObj;
        hooks.pfnSavePlayer = &SavePlayer;
        hooks.pfnLoadPlayer = &LoadPlayer;
        hooks.pfnGetMissionPlayer = &MissionPlayer;
        s_bMissionLacksPlayer2 = false;
        // A block is led by the player's number in the mission; here it is the player's id.
        m_pPlayer1->SetMissionSlot(1);
        m_pPlayer2->SetMissionSlot(2);
        ExploreNeutral();
        ForgetKeptBlocks();
    }

    // Blocks kept by an earlier load in this process are replaced by the next load.
    static void ForgetKeptBlocks()
    {
        Base::CDualOutBuffer empty;
        // The same 31 bytes that EmptyStageBytes expects from a save without players, so the load
        // succeeds and has no player block to keep.
        const uint8_t ab[] = {0, 2, 0,   0, 0, 0, 'J', 0, 0, 'M', 0, 0, 0, 'Q', 0,  0,
                              0, 0, 'S', 0, 0, 0, 0,   0, 0, 0,   0, 0, 0, 'W', '_'};
        empty.PutBytes(ab, int(sizeof(ab)));
        for (int i = 0; i < 6; ++i)
            empty.GetBits().PutBits(5, 3);
        ASSERT_TRUE(Load(empty));
        ASSERT_EQ(CSerializer::TheSerializer().GetKeptBlockCount(), 0);
    }

    void TearDown() override
    {
        CSerializer::Hooks() = SStageDataHooks();
        CWorldFixture::TearDown();
    }

    static void ExploreNeutral()
    {
        uint16_t* an = GetTeamVisionCounts(g_pNeutralTeam);
        for (int i = 0; i < g_cMapTileCount; ++i)
            an[i] = 1;
    }

    CStageObj* Put(MO_TYPE type, int x, int y, uint8_t nValue)
    {
        CStageObj* p = WorldTest::MakeObj<CStageObj>(type, Ti(x, y), m_pNeutralPlayer);
        p->m_nValue = nValue;
        return p;
    }

    static bool Load(const Base::CDualOutBuffer& out)
    {
        Base::CDualInBuffer in(out);
        return CSerializer::TheSerializer().Load(in);
    }

    static int CountOfType(MO_TYPE type)
    {
        int c = 0;
        for (Base::THashMap<CMapObj*, int>::Itr it(g_aMapObjs); CMapObj** pp = it.Current(); it.Next())
            c += (*pp)->GetType() == type ? 1 : 0;
        return c;
    }
};

TEST_F(StageDataTest, EmptyStageBytes)
{
    // Without players: the header, the four tags with every world list empty, no player block.
    CPlayer::DestroyRemaining();
    Base::CDualOutBuffer out;
    ASSERT_TRUE(CSerializer::TheSerializer().Save(out));
    // Byte 1 is the format version. An empty list is a single 0: two lists follow 'J', three 'M',
    // four 'Q' and nine 'S'. The 0 after those nine is the player count.
    std::vector<uint8_t> expected = {0, 2, 0, 0, 0, 0, 'J', 0, 0, 'M', 0, 0, 0, 'Q', 0, 0, 0, 0, 'S'};
    expected.insert(expected.end(), 9, 0);
    expected.insert(expected.end(), {0, 'W', '_'});
    EXPECT_EQ(Bytes(out), expected);
    // Six tags of 5 in 3 bits each.
    ASSERT_EQ(out.GetBits().GetBitCount(), 18);
    Base::CBitStream bits(out.GetBits());
    bits.ResetRead();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bits.GetBits(3), 5u);
}

TEST_F(StageDataTest, WriteReadWriteIsByteIdentical)
{
    Put(MO_WALL, 5, 5, 7);
    Put(MO_WALL, 6, 5, 8);
    Put(MO_ROAD, 9, 9, 1);
    Put(MO_GFX_STRUCTURE_SMALL, 12, 12, 3);
    Base::CDualOutBuffer first;
    ASSERT_TRUE(CSerializer::TheSerializer().Save(first));
    // Clears the world so that the objects counted below can only come from the load.
    DestroyAllMapObjs();

    ASSERT_TRUE(Load(first));
    EXPECT_EQ(CountOfType(MO_WALL), 2);
    EXPECT_EQ(CountOfType(MO_GFX_STRUCTURE_SMALL), 1);
    Base::CDualOutBuffer second;
    ASSERT_TRUE(CSerializer::TheSerializer().Save(second));
    EXPECT_EQ(Bytes(second), Bytes(first));
    EXPECT_TRUE(second.GetBits() == first.GetBits());
}

TEST_F(StageDataTest, OffMapStructureIsSkippedAndTheRestLoads)
{
    // Column 30 exists on the map in use now but not on the 16 by 16 one made below.
    Put(MO_WALL, 30, 5, 1);
    Put(MO_WALL, 5, 5, 2);
    Put(MO_ROAD, 6, 6, 3);
    Base::CDualOutBuffer out;
    ASSERT_TRUE(CSerializer::TheSerializer().Save(out));
    DestroyAllMapObjs();
    DestroyMap();
    CreateMap(Base::TVector2D<int>(16, 16));
    ExploreNeutral();

    ASSERT_TRUE(Load(out));
    EXPECT_EQ(CountOfType(MO_WALL), 1);
    EXPECT_EQ(CountOfType(MO_ROAD), 1);
    EXPECT_NE(Tile(5, 5)->FindMapObjInList(MO_WALL, false), nullptr);
}

TEST_F(StageDataTest, BadStreamsFail)
{
    Put(MO_WALL, 5, 5, 2);
    Base::CDualOutBuffer good;
    ASSERT_TRUE(CSerializer::TheSerializer().Save(good));
    DestroyAllMapObjs();
    const std::vector<uint8_t> bytes = Bytes(good);
    // The wall's record: its list count follows 'M' ('J', two empty lists, 'M').
    const size_t iWallList = 1 + 1 + 4 + 1 + 2 + 1;
    ASSERT_EQ(bytes[iWallList], 1);

    struct SCase
    {
        const char* pszName;
        void (*edit)(std::vector<uint8_t>&, size_t);
    };
    const SCase aCases[] = {
        {"format version 3", [](std::vector<uint8_t>& b, size_t) { b[1] = 3; }},
        {"format version 1", [](std::vector<uint8_t>& b, size_t) { b[1] = 1; }},
        {"cut after the M tag", [](std::vector<uint8_t>& b, size_t i) { b.resize(i); }},
        {"frame of 5000 bytes",
         [](std::vector<uint8_t>& b, size_t i)
         {
             // 5000 is 0x1388, stored low byte first as 0x88, 0x13, so the frame claims more bytes
             // than the stream has.
             b[i + 3] = 5000 & 0xFF;
             b[i + 4] = 5000 >> 8;
         }},
        {"count beyond the stream", [](std::vector<uint8_t>& b, size_t i) { b[i] = 200; }},
        {"player count beyond any table",
         [](std::vector<uint8_t>& b, size_t)
         {
             // The player count follows the 'S' tag's nine empty lists.
             for (size_t j = 0; j + 10 < b.size(); ++j)
                 if (b[j] == 'S' && b[j + 10] == 2)
                 {
                     // The search asks for a 2 ten bytes after the 'S' because an 'S' byte alone
                     // could be other data. The four bytes inserted after 254 are 0x7FFFFFFF, low
                     // byte first.
                     b[j + 10] = 254;
                     b.insert(b.begin() + long(j) + 11, {0xFF, 0xFF, 0xFF, 0x7F});
                     return;
                 }
         }},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        std::vector<uint8_t> b = bytes;
        c.edit(b, iWallList);
        Base::CDualOutBuffer out;
        out.PutBytes(b.data(), int(b.size()));
        // The bit stream stays intact, so each failure comes from the edited bytes alone.
        out.GetBits() = good.GetBits();
        EXPECT_FALSE(Load(out));
        // A load can fail after it has already made objects; they must not reach the next case.
        DestroyAllMapObjs();
    }
}

TEST_F(StageDataTest, BlockOfAnAbsentPlayerIsKeptAndRewritten)
{
    Base::CDualOutBuffer first;
    ASSERT_TRUE(CSerializer::TheSerializer().Save(first));
    // Both players were there for the first save, so its stream has two blocks; from here the
    // lookup gives null for the second.
    s_bMissionLacksPlayer2 = true;
    ASSERT_TRUE(Load(first));
    ASSERT_EQ(CSerializer::TheSerializer().GetKeptBlockCount(), 1);

    // The next stage has only player 1; the kept block follows it unchanged.
    m_pPlayer2->Destroy();
    Base::CDualOutBuffer second;
    ASSERT_TRUE(CSerializer::TheSerializer().Save(second));
    EXPECT_EQ(Bytes(second), Bytes(first));
    EXPECT_TRUE(second.GetBits() == first.GetBits());

    // Loading the same stage again keeps the block once, not twice.
    ASSERT_TRUE(Load(second));
    EXPECT_EQ(CSerializer::TheSerializer().GetKeptBlockCount(), 1);
}

} // namespace

namespace
{

// A mission whose stage is the window at column 4, row 2 of its whole map; a load shifts back only
// while a later stage plays.
bool s_bLaterStagePlays = true;
bool StageOffset(bool bLoading, int& nLeft, int& nTop)
{
    nLeft = 4;
    nTop = 2;
    // The offset is filled in either way; the result tells whether to apply it, which for a save
    // is always.
    return !bLoading || s_bLaterStagePlays;
}

} // namespace

TEST_F(StageDataTest, TileIndicesAreStoredInTheWholeMissionMap)
{
    CSerializer::Hooks().pfnGetStageOffset = &StageOffset;
    Put(MO_WALL, 5, 6, 1);
    Base::CDualOutBuffer out;
    ASSERT_TRUE(CSerializer::TheSerializer().Save(out));
    struct SCase
    {
        bool bLaterStage;
        int x, y;
    };
    // The save adds the offset, so (5, 6) is stored as (9, 8). With a later stage the load
    // subtracts it and the wall is back at (5, 6); otherwise the stored index is used as it is.
    for (const SCase& c : {SCase{true, 5, 6}, SCase{false, 9, 8}})
    {
        DestroyAllMapObjs();
        s_bLaterStagePlays = c.bLaterStage;
        ASSERT_TRUE(Load(out));
        EXPECT_NE(Tile(c.x, c.y)->FindMapObjInList(MO_WALL, false), nullptr) << c.bLaterStage;
    }
    // Outside stage data nothing is shifted.
    Base::COutBuffer plain;
    // The offset hook is still installed here, so a shift applied outside the serializer's own
    // streams would show.
    STileIndex(Ti(5, 6)).Save(plain);
    Base::CInBuffer in(plain.GetData(), plain.GetWrittenSize());
    EXPECT_EQ(STileIndex(in), Ti(5, 6));
}
