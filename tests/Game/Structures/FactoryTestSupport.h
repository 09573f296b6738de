// Shared fixture of the factory tests: the structure fixture with the move engine (so units can be
// made and walk), a front end that records the factory notices, the game's trace lines, test
// designs that the fixture owns, and a storage double that gives an asset network room for its
// resources until warehouses add it.
#pragma once

#include "Game/Economy/AssetNetwork.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Structures/BuildUnitTask.h"
#include "Game/Structures/Factory.h"
#include "Game/Structures/FactoryKinds.h"
#include "Game/Units/Unit.h"
#include "GameBase/Design.h"
#include "StructureTestSupport.h"
#include "outside/Base/Trace.h"

#include <string>
#include <vector>

namespace FactoryTest
{

class CFactorySink final : public Game::IGFXGameSink
{
public:
    void OnUnitQueued(const Game::IGameMapObj*, const Game::CDesign* pDesign) override { aQueued.push_back(pDesign); }
    void ShowPlayerMessage(const Base::CString& strText, int nWhere, bool) override
    {
        aMessages.emplace_back(strText.c_str());
        nLastMessageTile = nWhere;
    }
    void PlayErrorSound() override { ++cErrorSounds; }
    void OnSuperFactoryCreated(const Game::IGameMapObj*, const Base::CString& strText) override
    {
        aAnnounced.emplace_back(strText.c_str());
    }

    std::vector<const Game::CDesign*> aQueued;
    std::vector<std::u16string> aMessages;
    std::vector<std::u16string> aAnnounced;
    int nLastMessageTile = -1;
    int cErrorSounds = 0;
};

// These tests price production, not storage: the network is given the room a warehouse
// gives (StorageTest covers real warehouses) and filled, with no warehouse placed and piped.
inline void StoreInNetwork(Game::CAssetNetwork* pNetwork, const Game::SResources& res)
{
    pNetwork->GetStore().AddCapacity(100000);
    pNetwork->AddResources(res);
}

class CFactoryFixture : public StructureTest::CStructureFixture
{
protected:
    void SetUp() override
    {
        CStructureFixture::SetUp();
        s_aLines.clear();
        m_pfnOldOutput = Base::SetTraceOutput(&CaptureLine);
        Base::g_trace[4] = 3;
        Game::CWorker::ResetModule();
        Game::CMoveEngine::OnGameCreated();
        Game::CMoveEngine::OnGameStarted();
        m_pOldSink = Game::g_psinkGFX;
        Game::g_psinkGFX = &m_sink;
        // The factory types the tests use list only the tests' designs.
        for (Game::MO_TYPE type : {Game::MO_GARAGE, Game::MO_HUMAN_CHAMBER, Game::MO_MUTANT_GARAGE,
                                   Game::MO_SUPER_TEMPLE, Game::MO_BARRACKS, Game::MO_CHAMBER})
            Game::g_balance.GetStructure(type).m_aDesigns.RemoveAll();
        // Without power plants: every building here stands powered by needing no power.
        for (int type = Game::MO_BUILDING_START; type <= Game::MO_BUILDING_END; ++type)
            if (Game::SStructureBalance* pBalance = Game::g_balance.FindStructure(Game::MO_TYPE(type)))
                pBalance->m_aPowerRequirement = 0;
    }

    void TearDown() override
    {
        DestroyAllMapObjs();
        Game::CMoveEngine::OnGameDestroyed(true);
        Game::g_psinkGFX = m_pOldSink;
        Base::TurnOffAllTrace();
        Base::SetTraceOutput(m_pfnOldOutput);
        CStructureFixture::TearDown();
        Game::CGameObj::FlushGarbage();
        for (Game::CDesign* pDesign : m_apDesigns)
            pDesign->Release();
        m_apDesigns.clear();
    }

    // A registered design of the unit type, listed at the factory type and buildable there.
    Game::CDesign* MakeDesign(Game::MO_TYPE typeFactory, int nGrunk, int nGas = 0, int nPeople = 0,
                              int ticksBuild = 100, Game::U_TYPE utype = Game::U_GATLING_CAR)
    {
        auto* pDesign = new Game::CDesign();
        pDesign->AddRef();
        m_apDesigns.push_back(pDesign);
        pDesign->m_utype = utype;
        pDesign->m_strName = u"Test Car";
        pDesign->m_nPrimaryCost = nGrunk;
        pDesign->m_nGasCost = nGas;
        pDesign->m_nPeopleCost = nPeople;
        pDesign->m_ticksBuildTime = pDesign->m_ticksBuildTimeCurrent = ticksBuild;
        pDesign->SetMovementAttributes(Util::SKinematicProperties{0.002f, 0.03f});
        pDesign->AddFactory(typeFactory);
        pDesign->RegisterWithNewId();
        Game::g_balance.GetStructure(typeFactory).m_aDesigns.Add(pDesign);
        return pDesign;
    }

    Game::CFactory* MakeFactory(Game::MO_TYPE type, int x, int y, Game::CPlayer* pPlayer = nullptr)
    {
        Game::CBuilding* p = Make(type, x, y, pPlayer ? pPlayer : m_pPlayer1);
        return p ? p->CastToFactory() : nullptr;
    }

    // Ticks one by one, the idle workers told after each as the game loop does.
    static void Step(int cTicks)
    {
        for (int i = 0; i < cTicks; ++i)
        {
            // Resources added in the last tick reach the networks' listeners first, as in a game.
            Game::CAssetNetwork::OnPreTick();
            Advance(1);
            Game::CWorker::ProcessIdleWorkers();
        }
    }

    static Game::CBuildUnitTask* CurrentTask(Game::CFactory* pFactory)
    {
        return dynamic_cast<Game::CBuildUnitTask*>(pFactory->GetWorker().GetCurrentTask());
    }

    static int CountLines(const std::u16string& strPart)
    {
        int c = 0;
        for (const std::u16string& s : s_aLines)
            c += s.find(strPart) != std::u16string::npos ? 1 : 0;
        return c;
    }

    static std::vector<Game::CUnit*> UnitsOf(Game::CPlayer* pPlayer)
    {
        std::vector<Game::CUnit*> a;
        for (int i = 0; i < pPlayer->GetUnits().Count(); ++i)
            a.push_back(pPlayer->GetUnits()[i]);
        return a;
    }

    CFactorySink m_sink;
    std::vector<Game::CDesign*> m_apDesigns;
    inline static std::vector<std::u16string> s_aLines;

private:
    static void CaptureLine(int, int nChannel, const char16_t* pszText)
    {
        if (nChannel == 4)
            s_aLines.emplace_back(pszText);
    }
    Base::PFN_TRACE_OUTPUT m_pfnOldOutput = nullptr;
    Game::IGFXGameSink* m_pOldSink = nullptr;
};

} // namespace FactoryTest
