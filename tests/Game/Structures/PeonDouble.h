// A double of the peon: a peon-carrying unit without a peon of its own whose peon face records
// what docks, site plans and yards tell it, and answers as the test sets it up.
#pragma once

#include "Game/Economy/Peon.h"
#include "Game/Players/Player.h"
#include "Game/Units/UnitEx.h"

#include <string>
#include <vector>

namespace StructureTest
{

// Most notices append a short text to m_aEvents in the order they arrive, and tests count them
// with Count. Questions are answered from the public fields, which a test sets beforehand. The
// orders do nothing, and the double works without a unit.
class CPeonDouble final : public Game::IPeon
{
public:
    // ---- IGamePeon: the orders are not asked of the double ----
    void OrderHarvest(Game::STileIndex, bool) override {}
    void OrderRecruit(Game::STileIndex, bool) override {}
    void OrderUnload(Game::IGameMapObj*, int, bool) override {}
    void OrderBuildSitePlan(Game::IGameMapObj*, bool) override {}
    void OrderPlaceSitePlan(Game::MO_TYPE, Game::STileIndex, Game::STileIndex, uint8_t, bool) override {}
    void OrderBuildYard(Game::IGameMapObj*, bool) override {}

    // ---- IPeon ----
    Game::CUnit* GetUnit() const override { return m_pUnit; }
    // Without a unit there is no player, so a double standing alone answers null here.
    Game::IGamePlayer* GetPlayer() const override { return m_pUnit ? m_pUnit->GetGamePlayer() : nullptr; }
    Game::RES_TYPE GetCarriedResourceType() const override { return m_carried; }
    void OnDockingStationAvailable(Game::CDock*) override { Note("station"); }
    void OnDockRemoved(Game::CDock*) override { Note("dock removed"); }
    // Answers from the field and leaves no event, so a test can't count the offers.
    bool AcceptSitePlan(Game::CSitePlan*) override { return m_bAcceptPlans; }
    void OnSitePlanLost(Game::CSitePlan*) override { Note("plan lost"); }
    void OnSitePlanPlaced(Game::CSitePlan*) override { Note("plan placed"); }
    void OnSitePlanDestroyed(Game::CSitePlan*) override { Note("plan destroyed"); }
    void OnYardCreated(Game::CConstructionYard*) override { Note("yard created"); }
    // Besides noting the event it always answers true, whatever the yard.
    bool OnYardResourcesReady(Game::CConstructionYard*) override
    {
        Note("yard ready");
        return true;
    }
    // One call yields two different events, chosen by the aborted flag. The structure passed in is
    // not recorded.
    void OnYardGone(Game::CConstructionYard*, bool bAborted, Game::CStructure*) override
    {
        Note(bAborted ? "yard aborted" : "yard done");
    }
    void OnYardLost(Game::CConstructionYard*) override { Note("yard lost"); }
    // The same -1 for every yard, so no progress is ever reported.
    float GetBuildProgress(const Game::CConstructionYard*) const override { return -1.0f; }
    Game::CMapObj* GetBuildTarget() const override { return m_pBuildTarget; }
    int GetSteepRoadsLevel() const override { return m_nSteepRoads; }

    // Only the exact text counts: "yard" does not match "yard done". Each match adds 1.
    int Count(const std::string& strEvent) const
    {
        int c = 0;
        for (const std::string& s : m_aEvents)
            c += s == strEvent;
        return c;
    }

    Game::CUnit* m_pUnit = nullptr;
    Game::RES_TYPE m_carried = Game::RES_GRUNK;
    bool m_bAcceptPlans = true;
    Game::CMapObj* m_pBuildTarget = nullptr;
    int m_nSteepRoads = 1;
    std::vector<std::string> m_aEvents;

private:
    void Note(const char* psz) { m_aEvents.push_back(psz); }
};

// A peon-carrying unit of the player that carries the double in place of its own peon.
class CPeonUnitDouble final : public Game::CUnitEx
{
public:
    // Builds the unit step by step: link the double, initialise, then hand it to the player.
    static CPeonUnitDouble* Make(Game::CDesign* pDesign, Game::STileIndex ti, Game::CPlayer* pPlayer)
    {
        auto* p = new CPeonUnitDouble();
        // Linked before the initialisation, so the double can already name its unit and player if
        // asked during it.
        p->m_peon.m_pUnit = p;
        Game::SCreateParams params(Game::MO_UNIT, ti, pPlayer);
        params.pDesign = pDesign;
        p->InitUnit(params);
        // The qualified name runs CUnit's own version, even where a derived class overrides it.
        p->CUnit::InitOrders(params);
        p->OnFinishMapObjInit(Game::SFinishInitParams{&params, false});
        // Added last, so the player's list receives a fully initialised unit.
        pPlayer->AddUnit(p);
        return p;
    }
    // This override is what puts the double in place: whoever asks the unit for its peon gets the
    // recording one.
    Game::IGamePeon* GetPeon() override { return &m_peon; }
    bool IsPeon() const override { return true; }
    CPeonDouble& Peon() { return m_peon; }

private:
    // Held by value, so the double lives exactly as long as its unit.
    CPeonDouble m_peon;
};

} // namespace StructureTest
