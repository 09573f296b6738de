// Units in stage data: each player's block lists its units (a count, then for each the design's
// index, the tile and the unit's own record), as the stage-data fuzz target reads them. A stage
// with both players' units saves, loads into a fresh world and saves byte-identical; a record cut
// short or naming a task kind without a loader fails with its error, and the units read before it
// stay.
#include "Game/StageData.h"
#include "Game/Players/Team.h"
#include "MoveTestSupport.h"
#include "base/Stream.h"
#include "outside/Base/Error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Game;
using MoveTest::CMoveFixture;

namespace
{

// The designs a block names by index: a plain car, a Super Tank (engine trails) and a design
// that teleports. The fuzz target makes the same three.
CDesign* s_apDesigns[3] = {nullptr, nullptr, nullptr};

int IndexOfDesign(const CDesign* pDesign)
{
    for (int i = 0; i < 3; ++i)
        if (s_apDesigns[i] == pDesign)
            return i;
    return -1;
}

void SavePlayerUnits(IGamePlayer* pPlayer, Base::CDualOutBuffer& out)
{
    const Base::TList<CUnit>& aUnits = pPlayer->GetUnits();
    out.PutUChar(uint8_t(aUnits.Count()));
    for (int i = 0; i < aUnits.Count(); ++i)
    {
        out.PutUChar(uint8_t(IndexOfDesign(aUnits[i]->GetDesign())));
        aUnits[i]->GetTileIndex().Save(out);
        aUnits[i]->Save(out);
    }
}

bool LoadPlayerUnits(IGamePlayer* pPlayer, Base::CDualInBuffer& in)
{
    const int cUnits = in.GetUChar();
    for (int i = 0; i < cUnits && !in.HasError(); ++i)
    {
        const int iDesign = in.GetUChar();
        const STileIndex ti(in);
        if (iDesign >= 3 || !ti.IsOnMap() || in.HasError())
            return false;
        pPlayer->CastToPlayer()->CreateUnit(s_apDesigns[iDesign], nullptr, ti, false, nullptr, &in);
    }
    return !in.HasError();
}

IGamePlayer* MissionPlayer(int i)
{
    return i >= 0 && i < g_aPlayers.Count() ? g_aPlayers[i] : nullptr;
}

class UnitStageDataTest : public CMoveFixture
{
protected:
    // The stage-data fuzz target's map.
    int MapSide() const override { return 16; }

    void SetUp() override
    {
        CMoveFixture::SetUp();
        const U_TYPE autypes[3] = {U_GATLING_CAR, U_SUPER_TANK, U_GATLING_CAR};
        for (int i = 0; i < 3; ++i)
        {
            CDesign& d = m_aDesigns[i];
            d.SetMovementAttributes(Util::SKinematicProperties{0.002f, 0.03f});
            d.m_utype = autypes[i];
            d.m_fHitPoints = 100.0f;
            d.m_distRadius = 0.4f;
            d.m_distRadius_Moving = 0.6f;
            s_apDesigns[i] = &d;
        }
        SStageDataHooks& hooks = CSerializer::Hooks();
        hooks = SStageDataHooks();
        hooks.pfnSavePlayer = &SavePlayerUnits;
        hooks.pfnLoadPlayer = &LoadPlayerUnits;
        hooks.pfnGetMissionPlayer = &MissionPlayer;
        // A block is led by the player's number in the mission: here its place among the players.
        m_pPlayer1->SetMissionSlot(1);
        m_pPlayer2->SetMissionSlot(2);
    }
    void TearDown() override
    {
        CWorker::DiscardLoadedWorkers();
        CSerializer::Hooks() = SStageDataHooks();
        CMoveFixture::TearDown();
    }

    // Both players' units: one of each design for the first (the first of them walking, when
    // asked), a whole and a damaged one for the second.
    Base::CDualOutBuffer SaveStage(bool bWalking)
    {
        for (int i = 0; i < 3; ++i)
            m_pPlayer1->CreateUnit(s_apDesigns[i], nullptr, Ti(4 + 2 * i, 4));
        m_pPlayer2->CreateUnit(s_apDesigns[0], nullptr, Ti(10, 10));
        CUnit* pDamaged = m_pPlayer2->CreateUnit(s_apDesigns[1], nullptr, Ti(12, 10));
        pDamaged->SubtractHitPoints(41.0f);
        if (bWalking)
            m_pPlayer1->GetUnits()[0]->MoveToPos(SMoveParams(Ti(4, 13), 0.0f), true);
        Advance(40);
        Base::CDualOutBuffer out;
        EXPECT_TRUE(CSerializer::TheSerializer().Save(out));
        return out;
    }

    void Reload()
    {
        TearDown();
        SetUp();
    }

    static std::string Bytes(const Base::CDualOutBuffer& out)
    {
        std::string str(out.GetFrontConst(), size_t(out.GetWrittenSize()));
        Base::CBitStream bits(out.GetBits());
        bits.ResetRead();
        for (int i = 0; i < out.GetBits().GetBitCount(); ++i)
            str += bits.GetBit() ? '1' : '0';
        return str;
    }

    // The stream with its byte part cut after cb bytes (its bits kept).
    static Base::CDualOutBuffer CutBytes(const Base::CDualOutBuffer& out, int cb)
    {
        Base::CDualOutBuffer cut;
        cut.PutBytes(out.GetFrontConst(), cb);
        Base::CBitStream bits(out.GetBits());
        bits.ResetRead();
        for (int i = 0; i < out.GetBits().GetBitCount(); ++i)
            cut.GetBits().PutBit(bits.GetBit());
        return cut;
    }

    // Keeps the stream as a corpus file of the stage-data reader when asked to.
    static void WriteCorpus(const Base::CDualOutBuffer& out, const char* pszName)
    {
        const char* pszFolder = std::getenv("GRUNK_STAGE_CORPUS");
        if (!pszFolder)
            return;
        Base::COutBuffer file(256);
        file.PutCompressedInt(uint32_t(out.GetWrittenSize()));
        file.PutBytes(out.GetFrontConst(), out.GetWrittenSize());
        Base::CBitStream bits(out.GetBits());
        bits.Save(file);
        FILE* pFile = std::fopen((std::string(pszFolder) + "/" + pszName).c_str(), "wb");
        std::fwrite(file.GetFrontConst(), 1, size_t(file.GetWrittenSize()), pFile);
        std::fclose(pFile);
    }

    CDesign m_aDesigns[3];
};

TEST_F(UnitStageDataTest, AStageWithBothPlayersUnitsLoadsIntoAFreshWorldAndSavesByteIdentical)
{
    const Base::CDualOutBuffer first = SaveStage(false);
    WriteCorpus(first, "units_two_players");

    Reload();
    Base::CDualInBuffer in(first);
    ASSERT_TRUE(CSerializer::TheSerializer().Load(in));
    ASSERT_EQ(3, m_pPlayer1->GetUnits().Count());
    ASSERT_EQ(2, m_pPlayer2->GetUnits().Count());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s_apDesigns[i], m_pPlayer1->GetUnits()[i]->GetDesign());
    EXPECT_TRUE(m_pPlayer1->GetUnits()[1]->HasEngineTrails());
    EXPECT_FLOAT_EQ(59.0f, m_pPlayer2->GetUnits()[1]->GetHitPoints());
    CWorker::FinishLoadedWorkers();

    Base::CDualOutBuffer second;
    ASSERT_TRUE(CSerializer::TheSerializer().Save(second));
    EXPECT_EQ(Bytes(first), Bytes(second));

}

TEST_F(UnitStageDataTest, AUnitSavedInMidMoveWalksOnOnceLoaded)
{
    const Base::CDualOutBuffer stage = SaveStage(true);
    WriteCorpus(stage, "units_walking");
    Reload();
    Base::CDualInBuffer in(stage);
    ASSERT_TRUE(CSerializer::TheSerializer().Load(in));
    CWorker::FinishLoadedWorkers();
    CUnit* pWalker = m_pPlayer1->GetUnits()[0];
    ASSERT_FALSE(pWalker->GetPropeller()->IsIdle());
    for (int t = 0; t < 3000 && !pWalker->GetPropeller()->IsIdle(); ++t)
        Advance(1);
    EXPECT_LE(STilePos::DistSquared(pWalker->GetTilePos(), STilePos(4, 13)), 2.0f);
}

TEST_F(UnitStageDataTest, ABadUnitRecordFailsTheLoadAndTheUnitsBeforeItStay)
{
    const Base::CDualOutBuffer whole = SaveStage(false);

    // Cut inside the second player's block: the load fails, the first player's units are there.
    const std::string str = Bytes(whole);
    const size_t iLastBlock = std::string(whole.GetFrontConst(), size_t(whole.GetWrittenSize())).rfind("W\x02");
    ASSERT_NE(std::string::npos, iLastBlock);
    const Base::CDualOutBuffer cut = CutBytes(whole, int(iLastBlock) + 12);
    WriteCorpus(cut, "units_cut_short");
    Reload();
    {
        Base::CDualInBuffer in(cut);
        EXPECT_FALSE(CSerializer::TheSerializer().Load(in));
    }
    EXPECT_EQ(3, m_pPlayer1->GetUnits().Count());

    // A worker record naming a task kind without a loader throws with its place.
    Reload();
    CUnit* pMover = m_pPlayer1->CreateUnit(s_apDesigns[0], nullptr, Ti(4, 4));
    pMover->MoveToPos(SMoveParams(Ti(12, 4), 0.0f), true);
    Advance(5);
    Base::CDualOutBuffer moving;
    ASSERT_TRUE(CSerializer::TheSerializer().Save(moving));
    // In the unit's record the move task's kind byte follows the attacker's record, the worker's
    // serial (four bytes) and its task count.
    Base::CDualOutBuffer record, attacker;
    pMover->Save(record);
    pMover->CAttackee::Save(attacker);
    const std::string strRecord(record.GetFrontConst(), size_t(record.GetWrittenSize()));
    std::string bytes(moving.GetFrontConst(), size_t(moving.GetWrittenSize()));
    const size_t iRecord = bytes.find(strRecord);
    ASSERT_NE(std::string::npos, iRecord);
    const size_t iKind = iRecord + size_t(attacker.GetWrittenSize()) + 5;
    ASSERT_EQ(char(TK_MOVETO), bytes[iKind]);
    bytes[iKind] = char(TK_TRANSPORT_UNLOAD_UNIT);
    Base::CDualOutBuffer bad;
    bad.PutBytes(bytes.data(), int(bytes.size()));
    Base::CBitStream bits(moving.GetBits());
    bits.ResetRead();
    for (int i = 0; i < moving.GetBits().GetBitCount(); ++i)
        bad.GetBits().PutBit(bits.GetBit());
    WriteCorpus(bad, "units_unknown_task_kind");
    Reload();
    Base::CDualInBuffer in(bad);
    try
    {
        CSerializer::TheSerializer().Load(in);
        ADD_FAILURE() << "no error";
    }
    catch (const Base::CError& e)
    {
        EXPECT_EQ(std::u16string(u"invalid save file GDU72"), e.GetMessage().c_str());
    }
}

} // namespace
