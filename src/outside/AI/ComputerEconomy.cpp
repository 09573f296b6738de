// The computer player's peons: an idle peon unloads what it carries at the nearest dock that
// takes it, else goes harvesting at the pile nearest to it (a mutant short of people recruits at
// the nearest hut instead).
#include "outside/AI/ComputerPlayer.h"

#include "outside/AI/ComputerSupport.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/PeonImpl.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Dock.h"
#include "Game/Units/UnitEx.h"
#include "GameBase/RaceType.h"

namespace Ai
{

namespace
{

// A mutant keeps this many people in store, and recruits only while it has this much grunk:
// grunk pays for everything, people only for some units.
constexpr int c_nPeopleWanted = 30;
constexpr int c_nGrunkBeforePeople = 100;

Game::CDock* FindNearestDock(const Game::CPlayer& player, Game::RES_TYPE type, Game::STileIndex tiFrom)
{
    Game::CDock* pBest = nullptr;
    int nBest = 0;
    for (int id : SortedIds(player.GetDocksForResource(type)))
    {
        Game::CMapObj* pObj = LookUpLive(id);
        Game::CDock* pDock = pObj ? pObj->CastToDock() : nullptr;
        if (!pDock || !pObj->IsOnMap())
            continue;
        const int n = TileDistance2(tiFrom, pObj->GetTileIndex());
        if (!pBest || n < nBest)
        {
            pBest = pDock;
            nBest = n;
        }
    }
    return pBest;
}

int StoredAmount(const Game::CPlayer& player, Game::RES_TYPE type)
{
    int n = 0;
    const Base::TList<Game::CAssetNetwork>& aNetworks = player.GetAssetNetworks();
    for (int i = 0; i < aNetworks.Count(); ++i)
        n += aNetworks[i]->GetResourceAmount(type);
    return n;
}

bool WantsPeople(const Game::CPlayer& player)
{
    return player.GetRace() == Game::RT_MUTANT && StoredAmount(player, Game::RES_PEOPLE) < c_nPeopleWanted &&
           StoredAmount(player, Game::RES_GRUNK) >= c_nGrunkBeforePeople;
}

} // namespace

bool CComputerPlayer::ShouldStopAutoWork(Game::CPeonImpl* pPeon, bool bPeople)
{
    // A peon that goes on recruiting by itself stops once the player has people enough; the next
    // turn sends it to grunk.
    Game::CPlayer* pPlayer = LookUpLivePlayer();
    return bPeople && pPeon && pPlayer && !WantsPeople(*pPlayer);
}

std::vector<int> CComputerPlayer::PeonIds(const Game::CPlayer& player) const
{
    std::vector<int> aIds;
    for (int id : SortedIds(player.GetUnits()))
    {
        Game::CMapObj* pObj = LookUpLive(id);
        Game::CUnitEx* pUnit = pObj ? pObj->CastToCustomUnit() : nullptr;
        if (pUnit && pUnit->GetPeonImpl() && pUnit->IsOnMap())
            aIds.push_back(id);
    }
    return aIds;
}

void CComputerPlayer::PutPeonsToWork(Game::CPlayer& player)
{
    m_aIdlePeons.clear();
    for (int id : PeonIds(player))
    {
        Game::CMapObj* pObj = LookUpLive(id);
        Game::CUnitEx* pUnit = pObj ? pObj->CastToCustomUnit() : nullptr;
        if (!pUnit)
            continue;
        Game::CPeonImpl* pPeon = pUnit->GetPeonImpl();
        if (pPeon->GetListener() != this)
            pPeon->SetListener(this);
        if (pUnit->IsIdlePeon())
            PutPeonToWork(player, *pUnit);
    }
}

void CComputerPlayer::PutPeonToWork(Game::CPlayer& player, Game::CUnit& unit)
{
    Game::CUnitEx* pUnit = unit.CastToCustomUnit();
    Game::CPeonImpl* pPeon = pUnit->GetPeonImpl();
    const Game::STileIndex tiHere = unit.GetTileIndex();
    if (const Game::CResourceStore* pCargo = pPeon->GetResourceStore())
        for (Game::RES_TYPE type : {Game::RES_GRUNK, Game::RES_PEOPLE, Game::RES_GAS})
            if (pCargo->GetAmount(type) > 0)
                if (Game::CDock* pDock = FindNearestDock(player, type, tiHere))
                {
                    pPeon->OrderUnload(pDock->CastToMapObj(), int(type), true);
                    return;
                }
    if (WantsPeople(player))
        if (Game::CDock* pHut = pPeon->FindHut(tiHere))
        {
            pPeon->OrderRecruit(pHut->CastToMapObj()->GetTileIndex(), true);
            return;
        }
    if (Game::CDock* pPile = pPeon->FindGrunkPile(tiHere))
        pPeon->OrderHarvest(pPile->CastToMapObj()->GetTileIndex(), true);
}

} // namespace Ai
