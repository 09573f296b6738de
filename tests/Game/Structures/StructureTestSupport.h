// Shared fixture of the structure tests: the combat fixture with the shipped balance, the
// structure module and a sink that counts a building's notices.
#pragma once

#include "CombatTestSupport.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/Pipe.h"
#include "Game/Economy/ResearchSite.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/Grunk.h"
#include "Game/Structures/StructureCatalogue.h"
#include "Game/Structures/StructureExtension.h"
#include "GameBase/DefaultDesigns.h"

namespace StructureTest
{

// What a building told its sink.
class CCountingSink final : public Game::IGameBuildingSink
{
public:
    void OnBuildingDestroyed(Game::IGameBuilding*) override { ++cDestroyed; }
    void OnBuildingPowerOn(Game::IGameBuilding*) override { ++cPowerOn; }
    void OnBuildingPowerOff(Game::IGameBuilding*) override { ++cPowerOff; }
    void OnStillUnpowered(Game::IGameBuilding*) override { ++cStillUnpowered; }
    void OnAssetNetworkChanged(Game::IGameBuilding*) override { ++cNetworkChanged; }

    int cDestroyed = 0, cPowerOn = 0, cPowerOff = 0, cStillUnpowered = 0, cNetworkChanged = 0;
};

class CStructureFixture : public CombatTest::CCombatFixture
{
protected:
    void SetUp() override
    {
        CCombatFixture::SetUp();
        Game::g_balance.Load();
        Game::InitStructureModule();
    }

    void TearDown() override
    {
        Game::CAttackee::CleanUpStatics();
        DestroyAllMapObjs();
        Game::ResetBalanceForNewGame();
        CCombatFixture::TearDown();
    }

    Game::CBuilding* Make(Game::MO_TYPE type, int x, int y, Game::CPlayer* pPlayer)
    {
        return pPlayer->CreateBuilding(Game::SCreateParams(type, Ti(x, y), pPlayer));
    }

    // The primary resource in the plain pile on the tile, 0 when none.
    static int PileAt(int x, int y)
    {
        Game::CMapObj* pPile = Tile(x, y)->FindMapObjInList(Game::MO_GRUNK_RESOURCE, false);
        Game::IGameGrunk* pGrunk = pPile ? Game::GetGrunk(pPile) : nullptr;
        return pGrunk ? pGrunk->GetAmount() : 0;
    }

    static Game::CPipe* PipeAt(int x, int y)
    {
        return static_cast<Game::CPipe*>(Tile(x, y)->FindObjectWithCast(47, false));
    }

    // A building type whose record names a site, or MO_UNKNOWN.
    static Game::MO_TYPE TypeNeedingSite()
    {
        for (int t = Game::MO_BUILDING_START; t <= Game::MO_BUILDING_END; ++t)
        {
            const Game::SStructureBalance* p = Game::g_balance.FindStructure(Game::MO_TYPE(t));
            if (p && p->moSiteNeeded >= Game::MO_GAS_SITE && p->moSiteNeeded <= Game::MO_SUPER_TOXIC_SITE &&
                p->m_aExtensionLayout.Count() == 0)
                return Game::MO_TYPE(t);
        }
        return Game::MO_UNKNOWN;
    }
};

} // namespace StructureTest
