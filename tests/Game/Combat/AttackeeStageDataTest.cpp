// The hit points in stage data: written after the map-object record in tenths rounded up, read
// back through the object's frame, and a record cut short fails the load.
#include "CombatTestSupport.h"

#include "Game/StageData.h"
#include "base/Stream.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Game;
using CombatTest::CTestAttackee;

namespace
{

CMapObj* CreateAttackeeFromStage(const SStageLoadParams& params)
{
    CTestAttackee* p = new CTestAttackee();
    SCreateParams create(params.type, params.ti, params.pPlayer);
    create.pLoadParams = params.pIn;
    p->Init(create, 0.0f, -1.0f);
    p->OnFinishMapObjInit(SFinishInitParams{&create, false});
    return p;
}

class AttackeeStageDataTest : public CombatTest::CCombatFixture
{
protected:
    void SetUp() override
    {
        CCombatFixture::SetUp();
        CSerializer::Hooks() = SStageDataHooks();
        CSerializer::Hooks().pfnCreateObject = &CreateAttackeeFromStage;
        uint16_t* an = GetTeamVisionCounts(g_pNeutralTeam);
        for (int i = 0; i < g_cMapTileCount; ++i)
            an[i] = 1;
    }
    void TearDown() override
    {
        CSerializer::Hooks() = SStageDataHooks();
        CCombatFixture::TearDown();
    }

    // Stage data with two pipes (a world list of attackees): one whole, one at 12.34 hit points.
    Base::CDualOutBuffer SaveTwoPipes()
    {
        CTestAttackee* pWhole = MakeStageAttackee(4, 4, -1.0f);
        CTestAttackee* pDamaged = MakeStageAttackee(6, 4, 12.34f);
        Base::CDualOutBuffer out;
        EXPECT_TRUE(CSerializer::TheSerializer().Save(out));
        pWhole->Destroy();
        pDamaged->Destroy();
        CGameObj::FlushGarbage();
        return out;
    }

    CTestAttackee* MakeStageAttackee(int x, int y, float fHitPoints)
    {
        CTestAttackee* p = new CTestAttackee();
        const SCreateParams params(MO_TYPE(18), Ti(x, y), m_pNeutralPlayer);
        p->Init(params, 0.0f, fHitPoints);
        p->OnFinishMapObjInit(SFinishInitParams{&params, false});
        return p;
    }

    static CAttackee* AttackeeAt(int x, int y)
    {
        Base::TLinkedList<CMapObj>::Itr it(Tile(x, y)->GetObjs());
        CMapObj* pObj = it.Current();
        return pObj ? pObj->CastToAttackee() : nullptr;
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
};

TEST_F(AttackeeStageDataTest, HitPointsComeBackInTenths)
{
    const Base::CDualOutBuffer out = SaveTwoPipes();
    WriteCorpus(out, "attackee_whole_and_damaged");
    Base::CDualInBuffer in(out);
    ASSERT_TRUE(CSerializer::TheSerializer().Load(in));
    ASSERT_NE(AttackeeAt(4, 4), nullptr);
    EXPECT_FLOAT_EQ(AttackeeAt(4, 4)->GetHitPoints(), 100.0f);
    ASSERT_NE(AttackeeAt(6, 4), nullptr);
    EXPECT_FLOAT_EQ(AttackeeAt(6, 4)->GetHitPoints(), 12.4f);
}

TEST_F(AttackeeStageDataTest, ARecordCutShortFailsItsFrame)
{
    CTestAttackee* p = MakeStageAttackee(4, 4, -1.0f);
    Base::CDualOutBuffer out;
    ASSERT_TRUE(CSerializer::TheSerializer().Save(out));
    p->Destroy();
    CGameObj::FlushGarbage();
    // The frame of the pipe: its size 2, then 1000 tenths in the two-byte form (204, 31). A
    // frame of 1 cuts the hit points short.
    std::string str(out.GetFrontConst(), size_t(out.GetWrittenSize()));
    const std::string strFrame("\x02\x00\xCC\x1F", 4);
    const size_t iFrame = str.find(strFrame);
    ASSERT_NE(iFrame, std::string::npos);
    str[iFrame] = '\x01';
    Base::CDualOutBuffer cut;
    cut.PutBytes(str.data(), int(str.size()));
    Base::CBitStream bits(out.GetBits());
    bits.ResetRead();
    for (int i = 0; i < out.GetBits().GetBitCount(); ++i)
        cut.GetBits().PutBit(bits.GetBit());
    WriteCorpus(cut, "attackee_cut_short");
    Base::CDualInBuffer in(cut);
    EXPECT_FALSE(CSerializer::TheSerializer().Load(in));
}

} // namespace
