// The chambers in a real game of a mission with the shipped balance: a Human Chamber and a Mutant
// Garage on pipes, each inside a region that counts its trigger, fire the people trigger (11) and
// the gas trigger (12) on every production event, and the chamber's information lines end with
// its pool. Two runs agree on every tick's checksum.
#include "Game/Economy/Pipe.h"
#include "Game/GameCRC.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/FactoryKinds.h"
#include "Game/World/GameTile.h"
#include "GameBase/Balance.h"
#include "Mission/MissionGameSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Game;
using namespace MissionTest;

namespace
{

constexpr int c_cTicks = 1600;

std::vector<std::pair<int, int>> Rect(int x0, int y0, int x1, int y1)
{
    std::vector<std::pair<int, int>> a;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            a.emplace_back(x, y);
    return a;
}

struct SChamberView
{
    bool bPlaced = false;
    bool bInNetwork = false;
    int nRefineAmount = 0;
    int nPool = 0;
    double fTriggers = 0.0;
    std::string strLastLabel, strLastValue;
};

struct SChamberRun
{
    std::vector<std::pair<int, int>> aCrcs;
    SChamberView people, gas;
};

class ChamberMissionTest : public CMissionGameFixture
{
protected:
    SChamberRun RunGame()
    {
        SChamberRun run;
        StartGame("<objectives/><regions>" +
                  Region("people", Rect(20, 20, 30, 30),
                         "<trigger type=\"resources\" context=\"peopledep\"/><actions>" + CountAction("people") + "</actions>", 96) +
                  Region("gas", Rect(60, 20, 70, 30),
                         "<trigger type=\"resources\" context=\"gasrefined\"/><actions>" + CountAction("gas") + "</actions>", 96) +
                  "</regions>");
        for (const char16_t* psz : {u"people", u"gas"})
            SetGlobal(SMissionVariable(Base::CString(psz), 0.0, nullptr));
        // Powered without power plants: in the asset network of their pipes from the start.
        for (MO_TYPE type : {MO_HUMAN_CHAMBER, MO_MUTANT_GARAGE})
            g_balance.GetStructure(type).m_aPowerRequirement = 0;
        CChamberImpl* pChamber = Make(MO_HUMAN_CHAMBER, 25, 25);
        CChamberImpl* pGarage = Make(MO_MUTANT_GARAGE, 65, 25);
        CGame::OnEndGameLoop();
        for (int tick = 0; tick < c_cTicks; ++tick)
            run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
        CGame::OnBeginGameLoop();
        run.people = ViewOf(pChamber, u"people");
        run.gas = ViewOf(pGarage, u"gas");
        EndRun();
        return run;
    }

    CChamberImpl* Make(MO_TYPE type, int x, int y)
    {
        const STileIndex ti(STilePos(x, y));
        CPipe::CreateAt(ti.GetGameTile(), nullptr);
        return dynamic_cast<CChamberImpl*>(m_pHuman->CreateBuilding(SCreateParams(type, ti, m_pHuman)));
    }

    static SChamberView ViewOf(const CChamberImpl* pChamber, const char16_t* pszCounter)
    {
        SChamberView view;
        if (!pChamber)
            return view;
        view.bPlaced = true;
        view.bInNetwork = pChamber->IsInAssetNetwork();
        view.nRefineAmount = g_balance.nRefineAmount;
        view.nPool = pChamber->GetPool();
        view.fTriggers = Number(pszCounter);
        Base::TStack<SStatusLine> aLines;
        static_cast<const CMapObj*>(pChamber)->GetMouseOverInfo(aLines);
        if (!aLines.IsEmpty())
        {
            view.strLastLabel = aLines.GetLast().strLabel.ToUTF8().c_str();
            view.strLastValue = aLines.GetLast().strValue.ToUTF8().c_str();
        }
        return view;
    }

    // The game goes as the fixture's tear-down takes it, so a second run can start.
    void EndRun()
    {
        m_aLists.clear();
        CGame::OnEndGameLoop();
        CGame::DestroyGame(u"run over", true);
        CGame::SetGFXSink(nullptr);
        CGame::DeInitGameModule();
        g_gsGameSettings = SGameSettings();
        m_bStarted = false;
    }
};

TEST_F(ChamberMissionTest, ChambersFireTheirRegionTriggerOnEveryProductionAndShowTheirPoolLast)
{
    const SChamberRun run = RunGame();
    struct SCase
    {
        const SChamberView* pView;
        const char* pszLabel;
    };
    for (const SCase& c : {SCase{&run.people, "People:"}, SCase{&run.gas, "Gas:"}})
    {
        SCOPED_TRACE(c.pszLabel);
        const SChamberView& view = *c.pView;
        ASSERT_TRUE(view.bPlaced);
        ASSERT_TRUE(view.bInNetwork);
        ASSERT_GT(view.nRefineAmount, 0);
        // Nothing was spent: the pool holds one amount per production event.
        EXPECT_GE(view.nPool, 2 * view.nRefineAmount);
        EXPECT_EQ(view.fTriggers, double(view.nPool / view.nRefineAmount));
        EXPECT_EQ(view.strLastLabel, c.pszLabel);
        EXPECT_EQ(view.strLastValue, std::to_string(view.nPool));
    }

    const SChamberRun again = RunGame();
    ASSERT_EQ(run.aCrcs.size(), again.aCrcs.size());
    for (size_t i = 0; i < run.aCrcs.size(); ++i)
        ASSERT_EQ(run.aCrcs[i], again.aCrcs[i]) << "tick " << i + 1;
}

} // namespace
