// Small helpers of the computer players: liveness, tiles and distances, the identifiers of a
// list of game objects in ascending order (the order in which every decision walks them), what a
// player holds in store and what stands on a tile.
#pragma once

#include "Game/Economy/AssetNetwork.h"
#include "Game/Players/Player.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/Structures/SitePlan.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/World/Coordinates.h"
#include "Game/World/GameMapObj.h"
#include "Game/World/MapObj.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "base/List.h"

#include <algorithm>
#include <climits>
#include <type_traits>
#include <vector>

namespace Ai
{

// A map object's deletion flag and its place on the map, read from the object's own record: every
// kind the computer players walk answers IsDestroyed and IsOnMap from them, and a turn asks them
// of each unit and building many times, where the virtual call into the game's library, with the
// adjustment of the object's address it needs, costs several times the read (debug builds make the
// calls and assert). An object known only by its interface is asked.
inline bool IsMarkedDestroyed(const Game::CMapObj* pObj)
{
    const bool bDestroyed = pObj->Game::CMapObj::IsDestroyed();
#ifndef NDEBUG
    BASE_ASSERT_TEXT(bDestroyed == pObj->IsDestroyed(), "the deletion flag is IsDestroyed's answer");
#endif
    return bDestroyed;
}

inline bool IsMarkedDestroyed(const Game::IGameMapObjBase* pObj)
{
    return pObj->IsDestroyed();
}

inline bool IsPlacedOnMap(const Game::CMapObj* pObj)
{
    const bool bOnMap = pObj->GetTile() != nullptr;
#ifndef NDEBUG
    BASE_ASSERT_TEXT(bOnMap == pObj->IsOnMap(), "a tile is IsOnMap's answer");
#endif
    return bOnMap;
}

inline bool IsPlacedOnMap(const Game::IGameMapObjBase* pObj)
{
    return pObj->IsOnMap();
}

// A unit's type as its design gives it, which is where GetUnitType reads it: the walks that count
// units of a type ask it of every unit, and the virtual call costs more than the two reads (debug
// builds make the call and assert).
inline int UnitTypeOf(const Game::CUnit* pUnit)
{
    const Game::CDesign* pDesign = pUnit->GetDesign();
    const int nType = pDesign ? int(pDesign->GetUnitType()) : int(Game::U_UNKNOWN);
#ifndef NDEBUG
    BASE_ASSERT_TEXT(nType == pUnit->GetUnitType(), "a unit's type is its design's");
#endif
    return nType;
}

template <class T> bool IsLive(const T* pObj)
{
    return pObj && !IsMarkedDestroyed(pObj) && IsPlacedOnMap(pObj);
}

template <class T> Game::STileIndex ObjTile(const T* pObj)
{
    return pObj->GetTileIndex();
}

// Squared distance in tiles; both tiles must be on the map.
inline int TileDistance2(Game::STileIndex a, Game::STileIndex b)
{
    const Game::STilePos pa(a), pb(b);
    const int dx = pa.x - pb.x, dy = pa.y - pb.y;
    return dx * dx + dy * dy;
}

// Another player still in the game on another team.
inline bool IsEnemyPlayer(const Game::CPlayer& player, const Game::CPlayer& other)
{
    return &other != &player && !other.IsEliminated() && other.GetTeam() != player.GetTeam();
}

// The other players still in the game on other teams, in the game's order of players.
inline std::vector<const Game::CPlayer*> EnemyPlayersOf(const Game::CPlayer& player)
{
    std::vector<const Game::CPlayer*> aEnemies;
    for (int i = 0; i < Game::g_aPlayers.Count(); ++i)
        if (IsEnemyPlayer(player, *Game::g_aPlayers[i]))
            aEnemies.push_back(Game::g_aPlayers[i]);
    return aEnemies;
}

template <class T> std::vector<int> SortedIds(const Base::TList<T>& aObjs)
{
    std::vector<int> aIds;
    aIds.reserve(size_t(aObjs.Count()));
    for (int i = 0; i < aObjs.Count(); ++i)
        if (aObjs[i] && !IsMarkedDestroyed(aObjs[i]))
            aIds.push_back(aObjs[i]->GetId());
    // Lists mostly hold their objects in the order they were made, so already in id order.
    if (!std::is_sorted(aIds.begin(), aIds.end()))
        std::sort(aIds.begin(), aIds.end());
    return aIds;
}

// Whether the id is in a list kept in ascending order (debug builds check the order).
inline bool ContainsSorted(const std::vector<int>& aIds, int id)
{
#ifndef NDEBUG
    BASE_ASSERT_TEXT(std::is_sorted(aIds.begin(), aIds.end()), "the ids are kept in ascending order");
#endif
    return std::binary_search(aIds.begin(), aIds.end(), id);
}

// Keeps of the ids only those also in aKept; both lists in ascending order, walked side by side
// (debug builds check the order).
inline void KeepSortedIn(std::vector<int>& aIds, const std::vector<int>& aKept)
{
#ifndef NDEBUG
    BASE_ASSERT_TEXT(std::is_sorted(aIds.begin(), aIds.end()) && std::is_sorted(aKept.begin(), aKept.end()),
                     "the ids are kept in ascending order");
#endif
    size_t iKept = 0, cStaying = 0;
    for (int id : aIds)
    {
        while (iKept < aKept.size() && aKept[iKept] < id)
            ++iKept;
        if (iKept < aKept.size() && aKept[iKept] == id)
            aIds[cStaying++] = id;
    }
    aIds.resize(cStaying);
}

// The map object with the id while it lives; null once it is gone or going, and for an id that
// was never issued (-1 stands for none).
inline Game::CMapObj* LookUpLive(int id)
{
    if (!Game::IGameMapObj::IsValidGameMapObjID(id))
        return nullptr;
    Game::CMapObj* pObj = Game::CMapObj::LookUpMapObj(id);
    return pObj && !IsMarkedDestroyed(pObj) ? pObj : nullptr;
}

// A listed map object while it lives, as LookUpLive of its id gives it: an object is the registry's
// entry for its id from the id's issue until it is destroyed, so the list's own pointer serves and
// the registry is not asked (debug builds ask it and assert).
inline Game::CMapObj* LiveListed(Game::CMapObj* pListed)
{
    if (!pListed || IsMarkedDestroyed(pListed))
        return nullptr;
#ifndef NDEBUG
    BASE_ASSERT_TEXT(LookUpLive(pListed->GetId()) == pListed, "a listed live object is its id's registry entry");
#endif
    return pListed;
}

// The cast comes first: a map object's own flag then tells its life without a second virtual call.
inline Game::CMapObj* LiveListed(Game::IGameMapObj* pListed)
{
    if (!pListed)
        return nullptr;
    Game::CMapObj* pObj = pListed->CastToMapObj();
#ifndef NDEBUG
    BASE_ASSERT_TEXT(pObj || pListed->IsDestroyed() || !LookUpLive(pListed->GetId()),
                     "a listed object the registry knows is a map object");
#endif
    return LiveListed(pObj);
}

// The list's live objects in id order, as walking SortedIds and looking each id up gives them
// where nothing is destroyed in between.
// Into a list the caller keeps, so that its room is reused. A list of the listed kind itself
// (units as units) holds the listed pointers, so that its reader needs no cast.
template <class T, class TOut> void SortLiveListedInto(const Base::TList<T>& aObjs, std::vector<TOut*>& aLive)
{
    static_assert(std::is_same_v<TOut, Game::CMapObj> || std::is_same_v<TOut, T>);
    aLive.clear();
    aLive.reserve(size_t(aObjs.Count()));
    // Lists mostly hold their objects in the order they were made, so already in id order: the walk
    // tells whether they do, each id read once (debug builds ask is_sorted and assert).
    bool bInOrder = true;
    int idLast = INT_MIN;
    for (int i = 0; i < aObjs.Count(); ++i)
        if (Game::CMapObj* pObj = LiveListed(aObjs[i]))
        {
            if constexpr (std::is_same_v<TOut, Game::CMapObj>)
                aLive.push_back(pObj);
            else
                aLive.push_back(aObjs[i]);
            const int id = aLive.back()->GetId();
            bInOrder = bInOrder && id >= idLast;
            idLast = id;
        }
    const auto byId = [](const TOut* a, const TOut* b) { return a->GetId() < b->GetId(); };
#ifndef NDEBUG
    BASE_ASSERT_TEXT(bInOrder == std::is_sorted(aLive.begin(), aLive.end(), byId),
                     "the walk tells the id order");
#endif
    if (!bInOrder)
        std::sort(aLive.begin(), aLive.end(), byId);
}

template <class T> std::vector<Game::CMapObj*> SortedLiveListed(const Base::TList<T>& aObjs)
{
    std::vector<Game::CMapObj*> aLive;
    SortLiveListedInto(aObjs, aLive);
    return aLive;
}

// The ids, in id order, of the units in the list that bPicked takes. Picking from the list first
// sorts only the few picked; debug builds look every unit up and assert that the ones bLive takes
// are the same.
template <class TUnit, class TPicked, class TLive>
std::vector<int> SortedIdsOfPicked(const Base::TList<TUnit>& aUnits, TPicked bPicked, [[maybe_unused]] TLive bLive)
{
    std::vector<int> aIds;
    aIds.reserve(size_t(aUnits.Count()));
    for (int i = 0; i < aUnits.Count(); ++i)
        if (aUnits[i] && bPicked(aUnits[i]))
            aIds.push_back(aUnits[i]->GetId());
    if (!std::is_sorted(aIds.begin(), aIds.end()))
        std::sort(aIds.begin(), aIds.end());
#ifndef NDEBUG
    std::vector<int> aAll;
    for (int id : SortedIds(aUnits))
        if (bLive(LookUpLive(id)))
            aAll.push_back(id);
    BASE_ASSERT_TEXT(aAll == aIds, "the picked units are the looked-up ones");
#endif
    return aIds;
}

// What the player holds of the resource over all its networks.
inline int StoredAmount(const Game::CPlayer& player, Game::RES_TYPE type)
{
    int n = 0;
    const Base::TList<Game::CAssetNetwork>& aNetworks = player.GetAssetNetworks();
    for (int i = 0; i < aNetworks.Count(); ++i)
        n += aNetworks[i]->GetResourceAmount(type);
    return n;
}

// The grunk a structure of the type costs, as the balance gives it.
inline int GrunkCostOf(Game::MO_TYPE type)
{
    const Game::SStructureBalance* pBalance = Game::g_balance.FindStructure(type);
    return pBalance ? pBalance->nGrunkCost : 0;
}

// A pipe is planned or being built on the tile.
inline bool IsPipeUnderWayOn(Game::CGameTile& tile)
{
    Base::TLinkedList<Game::CMapObj>::Itr it(tile.GetObjs());
    for (Game::CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
    {
        if (IsMarkedDestroyed(pObj))
            continue;
        const Game::CConstructionYard* pYard = pObj->GetConstructionYard();
        const Game::CSitePlan* pPlan = pObj->CastToSitePlan();
        if ((pYard && pYard->GetTypeToBe() == Game::MO_PIPE) || (pPlan && pPlan->GetTypeToBe() == Game::MO_PIPE))
            return true;
    }
    return false;
}

} // namespace Ai
