#include "Game/Structures/SitePlanTiles.h"

#include "Game/Players/Player.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/MapObj.h"
#include "Game/World/TileAvailability.h"
#include "GameBase/Balance.h"
#include "outside/Base/Assert.h"
#include "outside/Util/Pathing.h"

#include <cstdlib>
#include <cstdint>
#include <memory>
#include <vector>

namespace Game
{

namespace
{

constexpr int c_iFootRoadFactor = 16;

// The balance's foot road factor is 1 for the duration of one search, whatever ends it.
class CFootRoadFactorOverride
{
public:
    CFootRoadFactorOverride() : m_fSaved(g_balance.m_afRoadFactor[c_iFootRoadFactor])
    {
        g_balance.m_afRoadFactor[c_iFootRoadFactor] = 1.0f;
    }
    ~CFootRoadFactorOverride() { g_balance.m_afRoadFactor[c_iFootRoadFactor] = m_fSaved; }
    CFootRoadFactorOverride(const CFootRoadFactorOverride&) = delete;
    CFootRoadFactorOverride& operator=(const CFootRoadFactorOverride&) = delete;

private:
    float m_fSaved;
};

// A byte of 1 a tile of the map, kept between plans.
const uint8_t* PlainCostBytes()
{
    static std::vector<uint8_t> s_anBytes;
    s_anBytes.resize(size_t(g_cMapTileCount), 1);
    return s_anBytes.data();
}

bool IsLineType(MO_TYPE t)
{
    return t == MO_ROAD || t == MO_WALL || t == MO_MACHINE_WALL || t == MO_PIPE;
}

class CSitePlanSink final : public Util::IPathingSink
{
public:
    // The player's reference unit is its probe unit, which no search changes: it is looked up
    // once for the list rather than for every tile asked.
    CSitePlanSink(MO_TYPE type, IGamePlayer* pPlayer, bool bStructureTest)
        : m_type(type), m_pPlayer(pPlayer), m_bStructureTest(bStructureTest), m_bLineType(IsLineType(type)),
          m_pRef(g_pfnGetReferenceUnit ? g_pfnGetReferenceUnit(pPlayer) : nullptr)
    {
    }

    bool IsTileBlocked(const Util::STilePos& t) override
    {
        const STilePos tpos(t.x, t.y);
        if (!tpos.IsOnMap())
            return true;
        CGameTile& tile = g_pFirstTile[tpos.TileIndex()];
#ifndef NDEBUG
        BASE_ASSERT_TEXT(m_pRef == (g_pfnGetReferenceUnit ? g_pfnGetReferenceUnit(m_pPlayer) : nullptr),
                         "the reference unit stays for the list");
#endif
        bool bOccupied = false;
        if (m_pRef && m_bStructureTest)
        {
            if (m_bLineType && tile.FindMapObjInList(m_type, false))
                return false;
            bOccupied = tile.IsBlockedByStructures(m_pRef);
        }
        else if (ScanObjects(tile, bOccupied))
            return false;
        if (!bOccupied)
        {
            SIsAvailableForTypeParams params(m_type, m_pPlayer);
            // The player's availability query comes first of the tile rules and answers the same
            // for every tile of one search: once it has said yes, the tiles skip it.
            if (!m_bPlayerAllowed)
            {
                if (!TileAvailabilityHooks().pfnIsStructureAvailable(m_pPlayer, m_type, nullptr))
                    return true;
                m_bPlayerAllowed = true;
            }
            params.bSkipPlayerCheck = 1;
            // The search asks its tiles by the hundred: a pipe's few rules are asked directly
            // (debug builds run them all and compare).
            if (m_type == MO_PIPE)
            {
                const bool bOpen = IsOpenForGroundPipe(tile, tpos);
#ifndef NDEBUG
                BASE_ASSERT_TEXT(bOpen == IsAvailableForType(tile, params), "a pipe's rules are those of the tile");
#endif
                return !bOpen;
            }
            return !IsAvailableForType(tile, params);
        }
        // A pipe may still cross a hut.
        return !(m_type == MO_PIPE && tile.FindMapObjInList(MO_HUT, true));
    }
    void ApplyWarpGate(Util::STilePos&, const Util::STilePos&) override {}
    bool MayApplyWarpGates() override { return false; }
    Base::CTileDir& CalcStepDirection(Base::CTileDir& dirOut, const Util::STilePos&,
                                      const Util::STilePos&) override
    {
        return dirOut;
    }
    bool MayAcceptGoals() override { return false; }
    bool IsGoalReached(const Util::STilePos&, float) override { return false; }
    void BeginPathing(void*) override {}
    void EndPathing() override {}
    bool GetTileCostFactors(const Util::STilePos& t, float& fAdd, float& fMultiplier) override
    {
        const STilePos tpos(t.x, t.y);
        fAdd = 0.0f;
        fMultiplier = 1.0f;
        if (m_type == MO_ROAD && tpos.IsOnMap() && tpos.GetGameTile()->IsSteep())
            fAdd += 200.0f;
        return true;
    }
    // Only a road's steep tiles cost more than a plain step: for the other types every tile's
    // byte says so, and the search asks no tile its cost.
    void GetTileAnswerBytes(Util::STileAnswerBytes& answers) override
    {
        if (m_type == MO_ROAD)
            return;
        answers.anBytes = PlainCostBytes();
        answers.cx = g_nMapTileWidth;
        answers.cy = g_nMapTileHeight;
        answers.nCostDecides = 1;
    }
    float GetTileExtraCost(const Util::STilePos&) override { return 0.0f; }
    float GetTileInfluenceCost(const Util::STilePos&) override { return 0.0f; }
    float GetAdditionalCost(const Util::STilePos&, const Util::STilePos&) override { return 0.0f; }
    float GetAdditionalCostForward(const Util::STilePos&, const Util::STilePos&) override { return 0.0f; }

private:
    const MO_TYPE m_type;
    IGamePlayer* const m_pPlayer;
    const bool m_bStructureTest;
    const bool m_bLineType;
    CMapObj* const m_pRef;
    bool m_bPlayerAllowed = false;

    // One walk of the tile's objects answers both questions of the occupancy test that ignores
    // units: whether a line type already lies there (the tile is then open: true) and, in
    // bOccupied, whether anything but a unit stands there.
    bool ScanObjects(CGameTile& tile, bool& bOccupied) const
    {
        bOccupied = false;
        Base::TLinkedList<CMapObj>::Itr it(tile.GetObjs());
        for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
        {
            const MO_TYPE t = pObj->GetType();
            if (m_bLineType && t == m_type)
            {
#ifndef NDEBUG
                BASE_ASSERT(tile.FindMapObjInList(m_type, false));
#endif
                return true;
            }
            bOccupied = bOccupied || t != MO_UNIT;
        }
#ifndef NDEBUG
        BASE_ASSERT(!m_bLineType || !tile.FindMapObjInList(m_type, false));
        BASE_ASSERT(bOccupied == IsOccupiedIgnoringUnits(tile));
#endif
        return false;
    }
#ifndef NDEBUG
    static bool IsOccupiedIgnoringUnits(CGameTile& tile)
    {
        Base::TLinkedList<CMapObj>::Itr it(tile.GetObjs());
        for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
            if (pObj->GetType() != MO_UNIT)
                return true;
        return false;
    }
#endif
};

// The search of the map's size, kept between plans: a search's state is stamped, so one made
// for an earlier search answers the same, and a plan does not set up a node per tile again.
Util::IPathing& SitePathing()
{
    struct SReleasePathing
    {
        void operator()(Util::IPathing* p) const { p->Release(); }
    };
    static std::unique_ptr<Util::IPathing, SReleasePathing> s_pPathing;
    static Util::STilePos s_size;
    const Util::STilePos size(g_nMapTileWidth, g_nMapTileHeight);
    if (!s_pPathing || s_size != size)
    {
        s_pPathing.reset(Util::CreatePathing(g_cMapTileCount + 9, nullptr, size, true));
        s_size = size;
    }
    return *s_pPathing;
}

bool FindPath(CSitePlanSink& sink, const STilePos& from, const STilePos& to,
              Base::TStack<Base::TVector2D<int>>& aPath)
{
    Util::IPathing& pathing = SitePathing();
    Util::SPathingParams params;
    params.pSink = &sink;
    params.xStart = from.x;
    params.yStart = from.y;
    params.xDest = to.x;
    params.yDest = to.y;
    params.kinematics.fAcceleration = 1.0f;
    params.kinematics.fTopSpeed = 1.0f;
    params.cSearchLimit = 9000;
    // The sink accepts no goal of its own, and only the path is read: a search for a blocked
    // tile (a structure's plan stands on it) ends beside it.
    params.bDestIsOnlyGoal = true;
    params.pResult = &aPath;
    aPath.RemoveAll();
    pathing.FindPath(params);
    return aPath.Count() > 1;
}

// The first tile past the blocked ones on the straight line from start to end.
STilePos FirstOpenTileOnLine(CSitePlanSink& sink, const STilePos& from, const STilePos& to)
{
    int x = from.x;
    int y = from.y;
    const int dx = std::abs(to.x - x);
    const int dy = -std::abs(to.y - y);
    const int sx = x < to.x ? 1 : -1;
    const int sy = y < to.y ? 1 : -1;
    int err = dx + dy;
    while (sink.IsTileBlocked(Util::STilePos(x, y)) && !(x == to.x && y == to.y))
    {
        const int e2 = 2 * err;
        if (e2 >= dy)
        {
            err += dy;
            x += sx;
        }
        if (e2 <= dx)
        {
            err += dx;
            y += sy;
        }
    }
    return STilePos(x, y);
}

bool NeedsPipeConnection(MO_TYPE type)
{
    return !(type == MO_GRUNK_RESOURCE || (type >= MO_GATE && type <= MO_WALL) ||
             (type >= MO_GFX_STRUCTURE_SMALL && type <= MO_GFX_STRUCTURE_LARGE) || type == MO_YARD);
}

void* MatchPipe(CMapObj* pObj, void*)
{
    return pObj->GetType() == MO_PIPE && !pObj->IsDestroyed() ? pObj : nullptr;
}

bool Contains(const Base::TStack<STileIndex>& aTiles, STileIndex ti)
{
    for (int i = 0; i < aTiles.Count(); ++i)
        if (aTiles[i].i == ti.i)
            return true;
    return false;
}

} // namespace

// Set with the construction hooks at game creation (InstallConstructionHooks).
PFN_FIND_CLOSEST_PIPE_BY_PATH g_pfnFindClosestPipeByPath = nullptr;

void MakePipeSitePlanBuildList(CGameTile& tile, MO_TYPE type, CMapObj* pBuilder,
                               Base::TStack<STileIndex>& aTiles)
{
    aTiles.RemoveAll();
    if (!pBuilder || !NeedsPipeConnection(type))
        return;
    IGamePlayer* pPlayer = pBuilder->GetGamePlayer();
    if (!pPlayer || pPlayer->GetRace() == RT_MACHINE)
        return;
    const STileIndex ti = tile.GetTileIndex();
    CMapObj* pPipe = g_pfnFindClosestPipeByPath ? g_pfnFindClosestPipeByPath(pBuilder, ti, 9000) : nullptr;
    if (!pPipe)
        pPipe = static_cast<CMapObj*>(g_pMap->FindNearestMapObj(&MatchPipe, nullptr, ti, 50, false));
    if (!pPipe)
        return;
    Base::TStack<STileIndex> aPath;
    MakeSitePlanTileList(MO_PIPE, pBuilder, pPipe->GetTileIndex(), ti, aPath, false);
    for (int i = aPath.Count() - 1; i >= 0; --i)
        aTiles.Add(aPath[i]);
    if (!SBalance::IsBuiltThroughYard(type))
        return;
    const STilePos tpos(ti);
    const Base::TStack<SExtensionLayout>& aLayout = g_balance.GetStructure(type).m_aExtensionLayout;
    for (int i = 0; i < aLayout.Count(); ++i)
    {
        const STilePos t(tpos.x + aLayout[i].dx, tpos.y + aLayout[i].dy);
        if (t.IsOnMap() && !Contains(aTiles, STileIndex(t)))
            aTiles.Add(STileIndex(t));
    }
}

void MakeSitePlanTileList(MO_TYPE type, CMapObj* pBuilder, STileIndex tiStart, STileIndex tiEnd,
                          Base::TStack<STileIndex>& aTiles, bool bStructureTest)
{
    if (!pBuilder)
        return;
    aTiles.RemoveAll();
    IGamePlayer* pPlayer = pBuilder->GetGamePlayer();
    BASE_ASSERT(pPlayer);
    if (!pPlayer || !tiStart.IsOnMap() || !tiEnd.IsOnMap())
        return;

    const CFootRoadFactorOverride roadFactor;
    CSitePlanSink sink(type, pPlayer, bStructureTest);

    STilePos from(tiStart);
    const STilePos to(tiEnd);
    Base::TStack<Base::TVector2D<int>> aPath;
    bool bFound = FindPath(sink, from, to, aPath);
    if (!bFound && STilePos::DistSquared(from, to) >= 4)
    {
        from = FirstOpenTileOnLine(sink, from, to);
        bFound = FindPath(sink, from, to, aPath);
    }
    if (!bFound && !IsLineType(type))
        return;

    const IGameTeam* pTeam = pPlayer->GetTeam();
    int cUnexplored = 0;
    for (int i = aPath.Count() - 1; i >= 0; --i)
    {
        const STilePos tpos(aPath[i].x, aPath[i].y);
        if (!tpos.IsOnMap())
            continue;
        if ((type == MO_PIPE || type == MO_ROAD) && !tpos.GetGameTile()->IsExplored(pTeam))
        {
            if (++cUnexplored > 10)
                break;
        }
        else
            cUnexplored = 0;
        aTiles.Add(STileIndex(tpos));
    }
}

} // namespace Game
