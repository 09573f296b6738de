// Starting objects of the players: the base and units each player begins with, and the objects
// of the game modes (capture the flag, football, super guns).
#include "Game/World/StartingObjects.h"

#include "Game/Game.h"
#include "Game/World/GameOrograph.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/MapObj.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/World/TileAvailability.h"
#include "GameBase/Balance.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/UnitType.h"
#include "base/MathUtil.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Direction.h"
#include "outside/Base/Plotter.h"
#include "outside/Base/Random.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace Game
{

namespace
{

constexpr float c_fPi = Base::c_fPi;
constexpr int c_nChannel = 4;
// How far from its place a starting structure may go to find a free tile (as a building row).
constexpr int c_nStartSearchRadius = 40;

SPos Along(const SPos& pos, float fDistance, float fDir)
{
    const Base::CVector2D v = Base::SDir2D(fDir).Vector2D();
    return SPos(pos.x + fDistance * v.x, pos.y + fDistance * v.y);
}

STilePos ClampedTile(SPos pos)
{
    pos.ClipFromBorder();
    return pos.TilePos();
}

CMapObj* CreateBuildingAt(MO_TYPE type, const STilePos& tpos, IGamePlayer* pPlayer)
{
    return OrographHooks().pfnCreateBuilding(SBuildingParams{type, STileIndex(tpos), pPlayer, 0, -1.0f});
}

struct SAvailableTest
{
    MO_TYPE type;
    IGamePlayer* pPlayer;
};

bool IsAvailableForBuilding(CGameTile* pTile, void* pData)
{
    const SAvailableTest& test = *static_cast<SAvailableTest*>(pData);
    return IsAvailableForType_UseVisionCheat(*pTile, SMapTypeAndPlayer{test.type, test.pPlayer});
}

// The nearest tile to tpos the placement check accepts for the type; off the map when none is near.
STilePos NearestFreeTile(MO_TYPE type, const STilePos& tpos, IGamePlayer* pPlayer)
{
    SAvailableTest test{type, pPlayer};
    CGameTile* pTile = g_pMap->FindNearestTile(&IsAvailableForBuilding, &test, STileIndex(tpos), c_nStartSearchRadius);
    if (!pTile)
    {
        BASE_TRACE(c_nChannel, 1, u"No free tile near (%d, %d) for a starting structure of type %d\n", tpos.x,
                   tpos.y, int(type));
        return STilePos(-1, -1);
    }
    return pTile->GetTilePos();
}

// A starting structure on the nearest free tile to tpos; none when no tile near is free.
CMapObj* CreateBuildingNear(MO_TYPE type, const STilePos& tpos, IGamePlayer* pPlayer)
{
    const STilePos tposFree = NearestFreeTile(type, tpos, pPlayer);
    return tposFree.IsOnMap() ? CreateBuildingAt(type, tposFree, pPlayer) : nullptr;
}

bool IsAwayFromSuperGun(CGameTile* pTile, void*)
{
    return IsAvailableAwayFromSuperGun(*pTile);
}

bool IsLonePipeTile(CGameTile* pTile, void*)
{
    return pTile->IsLonePipe();
}

// Whether the pipes lead from one tile to the other (pipes join their neighbours in the eight
// directions), searched within the box of the two and a few tiles around it.
bool ArePipeJoined(const STilePos& tposFrom, const STilePos& tposTo)
{
    constexpr int c_nMargin = 4;
    const int x0 = std::min(tposFrom.x, tposTo.x) - c_nMargin;
    const int y0 = std::min(tposFrom.y, tposTo.y) - c_nMargin;
    const int cx = std::abs(tposFrom.x - tposTo.x) + 2 * c_nMargin + 1;
    const int cy = std::abs(tposFrom.y - tposTo.y) + 2 * c_nMargin + 1;
    auto isPipe = [](const STilePos& t) { return t.IsOnMap() && t.GetGameTile()->FindMapObjInList(MO_PIPE, false); };
    if (!isPipe(tposFrom))
        return false;
    std::vector<bool> abSeen(size_t(cx * cy), false);
    std::vector<STilePos> aOpen{tposFrom};
    abSeen[size_t((tposFrom.y - y0) * cx + tposFrom.x - x0)] = true;
    while (!aOpen.empty())
    {
        const STilePos tpos = aOpen.back();
        aOpen.pop_back();
        if (tpos.x == tposTo.x && tpos.y == tposTo.y)
            return true;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const STilePos t(tpos.x + dx, tpos.y + dy);
                if (t.x < x0 || t.y < y0 || t.x >= x0 + cx || t.y >= y0 + cy || abSeen[size_t((t.y - y0) * cx + t.x - x0)] ||
                    !isPipe(t))
                    continue;
                abSeen[size_t((t.y - y0) * cx + t.x - x0)] = true;
                aOpen.push_back(t);
            }
    }
    return false;
}

// A start unit stands within this distance of the start.
constexpr float c_fStartUnitRadius = 8.0f;

bool IsOpenTileNearStart(CGameTile* pTile, void* pData)
{
    const SPos& posStart = *static_cast<const SPos*>(pData);
    return pTile->IsEmpty() && pTile->GetTilePos().ToPos().Dist(posStart) <= c_fStartUnitRadius;
}

// A start unit's tile: a random open tile within the radius of the start. Most map generators lay
// the starting objects before they shape the terrain around the starts, so a unit drawn farther
// out (the draw is spread by 12 tiles) could end beyond a ridge, cut off from its base for good.
// A draw beyond the radius is pulled in along its direction to the radius and takes the nearest
// open tile within it there; the generator is drawn from as before, so the map around is the same.
CGameTile* FindStartUnitTile(SPos posStart)
{
    CGameTile* pTile = g_pMap->FindRandomOpenTile(posStart.x, posStart.y);
    if (!pTile)
        return nullptr;
    const SPos posDrawn = pTile->GetTilePos().ToPos();
    const float d = posDrawn.Dist(posStart);
    if (d <= c_fStartUnitRadius)
        return pTile;
    const float f = c_fStartUnitRadius / d;
    SPos posIn(posStart.x + (posDrawn.x - posStart.x) * f, posStart.y + (posDrawn.y - posStart.y) * f);
    return g_pMap->FindNearestTile(&IsOpenTileNearStart, &posStart, STileIndex(ClampedTile(posIn)),
                                   int(2.0f * c_fStartUnitRadius));
}

CDesign* StartingUnitDesign(int race)
{
    switch (race)
    {
    case RT_HUMAN:
        return g_pdesignDumpTruck;
    case RT_MUTANT:
        return g_pdesignThrall;
    default:
        return g_pdesignBasicPeon;
    }
}

} // namespace

bool COrograph::QualifiesForStart(IGamePlayer* pPlayer, bool bObjects) const
{
    SMissionPlayerStart start;
    if (!OrographHooks().pfnGetMissionPlayerStart(pPlayer, start))
        return true;
    const bool bFlag = bObjects ? start.bStartingObjects : start.bStartingResources;
    if (bFlag && start.nStage == OrographHooks().pfnGetMissionValue())
        return true;
    return !bObjects && CGame::IsPreviewMode();
}

void COrograph::CreateStartingObjects()
{
    if (!HasPlayerPositions())
        return;
    const int nGameType = CGame::GameSettings()->core.nGameType;
    for (int t = 0; t < g_aTeams.Count(); ++t)
    {
        const Base::TList<CPlayer>& aPlayers = g_aTeams[t]->GetCPlayers();
        for (int p = 0; p < aPlayers.Count(); ++p)
        {
            CPlayer* pPlayer = aPlayers[p];
            if (!QualifiesForStart(pPlayer, true))
                continue;
            const STileIndex tiStart = STileIndex::Unchecked(pPlayer->GetStartTile());
            if (!tiStart.IsOnMap())
                continue;
            const SPos posStart = tiStart.ToPos();
            Base::SDir2D dir(pPlayer->GetStartDirection());
            dir.EnsurePiLimit();
            if (nGameType == SGameSettings::GT_CAPTURE_THE_FLAG || nGameType == SGameSettings::GT_FOOTBALL)
                CreateBaseForGameMode(pPlayer, posStart, dir, nGameType);
            else
                CreateNormalBase(pPlayer, posStart, dir);
        }
    }
    if (nGameType == SGameSettings::GT_FOOTBALL)
        HandOutFootballs();
    if (nGameType == SGameSettings::GT_SUPER_GUN)
        PlaceSuperGuns();
}

void COrograph::CreateBaseForGameMode(IGamePlayer* pPlayer, const SPos& posStart, float fDir, int nGameType)
{
    MO_TYPE typeFactory;
    MO_TYPE typeRear;
    MO_TYPE typeFront;
    switch (pPlayer->GetRace())
    {
    case RT_HUMAN:
        typeFactory = MO_GARAGE;
        typeRear = MO_ADVANCED_GARAGE;
        typeFront = MO_HUMAN_TECH_CENTER;
        break;
    case RT_MUTANT:
        typeFactory = MO_CHAMBER;
        typeRear = MO_TEMPLE;
        typeFront = MO_MUTANT_TECH_CENTER;
        break;
    default:
        // These modes have bases for humans and mutants only.
        BASE_ASSERT(0);
        return;
    }
    for (MO_TYPE type : {typeFactory, typeRear, MO_FIRE_DOME, MO_FLAME_TOWER})
        g_balance.GetStructure(type).m_aPowerRequirement = 0;

    const Base::SRect rcBorder(5.0f, 5.0f, 5.0f, 5.0f);
    auto build = [&](MO_TYPE type, SPos pos)
    {
        pos.ClipFromBorder(rcBorder);
        CMapObj* pBuilding = CreateBuildingAt(type, pos.TilePos(), pPlayer);
        if (pBuilding)
            OrographHooks().pfnSetTargetable(pBuilding, false, false);
        return pBuilding;
    };
    build(typeFactory, Along(posStart, 8.0f, fDir + c_fPi / 2.0f));
    build(typeFactory, Along(posStart, 8.0f, fDir - c_fPi / 2.0f));
    build(typeRear, Along(posStart, -8.0f, fDir));
    CMapObj* pFront = build(typeFront, Along(posStart, 8.0f, fDir));

    if (nGameType == SGameSettings::GT_CAPTURE_THE_FLAG && pFront)
    {
        const bool bNetwork = OrographHooks().pfnAddToAssetNetwork(
            pFront, RES_GRUNK, Base::RoundToInt(float(g_balance.nHumanGrunkStartGame) * 1.5f));
        BASE_ASSERT(bNetwork && "pAssetNetwork");
        if (bNetwork)
            OrographHooks().pfnAddToAssetNetwork(
                pFront, pPlayer->GetRace() == RT_MUTANT ? RES_PEOPLE : RES_GAS,
                Base::RoundToInt(float(g_balance.nHumanGasStartGame) * 2.5f));
    }
    const STileIndex tiStart = posStart.TileIndex();
    if (nGameType == SGameSettings::GT_CAPTURE_THE_FLAG)
        OrographHooks().pfnCreateFlag(tiStart, pPlayer);
    else
        OrographHooks().pfnCreateFootballGoal(tiStart, pPlayer);
}

void COrograph::CreateNormalBase(IGamePlayer* pPlayer, const SPos& posStart, float fDir)
{
    const int race = pPlayer->GetRace();
    const Base::SDir2D dir(fDir);

    // In front.
    float t = 3.0f;
    if (race == RT_HUMAN)
        t = dir.IsNear(0.0f, c_fPi / 8.0f) || dir.IsNear(-c_fPi / 2.0f, c_fPi / 8.0f) ? 5.0f : 4.0f;
    const SPos posA = Along(posStart, t, fDir);
    STilePos tposA = ClampedTile(posA);
    // The warehouses take the nearest free tiles to their places; the pipes start where they stand,
    // so that the start's structures share one network.
    CMapObj* pWarehouse = nullptr;
    if (race == RT_MUTANT)
        pWarehouse = CreateBuildingRow(SBuildingParams{MO_DISPOSAL, STileIndex(), pPlayer, 0, -1.0f},
                                       g_balance.nDisposalInitialCount, posA, Along(posStart, t + 2.0f, fDir));
    else
        pWarehouse = CreateBuildingNear(race == RT_HUMAN ? MO_SALVAGE_YARD : MO_RECYCLER, tposA, pPlayer);
    if (pWarehouse)
        tposA = pWarehouse->GetTilePos();

    // Behind.
    if (race == RT_HUMAN)
        t = dir.IsNear(3.0f * c_fPi / 4.0f, 0.3f * c_fPi) ? 5.0f : 4.0f;
    else
        t = dir.IsNear(-c_fPi / 2.0f, 0.3f * c_fPi) ? 4.0f : 3.0f;
    const SPos posB = Along(posStart, -t, fDir);
    const SPos posC = Along(posStart, -(t + 2.0f), fDir);
    const STilePos tposC = ClampedTile(posC);
    LayPipeLine(tposA.x, tposA.y, tposC.x, tposC.y);
    // A Refinery pushed off the line (its tile taken) is joined to the warehouse: the start's grunk
    // goes to its store. A captured hut off the pipes is left as it stands (the computer players
    // join one once their factories run short of people).
    if (race == RT_HUMAN)
        CreateBuildingRow(SBuildingParams{MO_REFINERY, STileIndex(), pPlayer, 0, -1.0f},
                          g_balance.nRefineryInitialCount, posB, posC, tposA);
    else
        CreateBuildingRow(SBuildingParams{MO_CAPTURED_HUT, STileIndex(), pPlayer, 0, -1.0f},
                          g_balance.nCapturedHutInitialCount, posB, posC);

    // At the side.
    const SPos posD = Along(posStart, -3.0f, fDir + c_fPi / 2.0f);
    const STilePos tposS = ClampedTile(posStart);
    if (race == RT_HUMAN)
    {
        const STilePos tposD = ClampedTile(posD);
        LayPipeLine(tposS.x, tposS.y, tposD.x, tposD.y);
        CreateBuildingRow(SBuildingParams{MO_WINDMILL, STileIndex(), pPlayer, 0, -1.0f},
                          g_balance.nWindmillInitialCount, posD, Along(posStart, -5.0f, fDir + c_fPi / 2.0f), tposS);
    }
    else
    {
        // The power structure takes the nearest free tile to its place; the pipes lead to it there.
        const MO_TYPE typePower = race == RT_MUTANT ? MO_POWER_PLANT : MO_GENERATOR;
        const STilePos tposD = NearestFreeTile(typePower, ClampedTile(posD), pPlayer);
        if (tposD.IsOnMap())
        {
            LayPipeLine(tposS.x, tposS.y, tposD.x, tposD.y);
            CreateBuildingAt(typePower, tposD, pPlayer);
        }
    }

    OrographHooks().pfnGiveStartingResources(pPlayer);

    const int cUnits = race == RT_HUMAN ? g_balance.nDumptrucksAtStart : g_balance.nThrallsAtStart;
    CDesign* pDesign = StartingUnitDesign(race);
    int xColumn = tposS.x;
    for (int i = 0; i < cUnits; ++i)
    {
        CGameTile* pTile = nullptr;
        if (race == RT_MACHINE)
        {
            // Machine peons start on the pipes.
            pTile = g_pMap->FindNearestTile(&IsLonePipeTile, nullptr, STileIndex(tposS), 20);
            if (!pTile)
            {
                const STilePos tposNext(++xColumn, tposS.y);
                if (tposNext.IsOnMap())
                    if (CMapObj* pPipe = OrographHooks().pfnCreatePipe(STileIndex(tposNext), nullptr))
                        pTile = pPipe->GetTile();
            }
        }
        if (!pTile)
            pTile = FindStartUnitTile(posStart);
        if (pTile)
            OrographHooks().pfnCreateUnit(pPlayer, pDesign, pTile->GetTileIndex());
    }
}

void COrograph::HandOutFootballs()
{
    const int cPasses = CGame::GameSettings()->aPlayers.Count() / 8 + 1;
    float fBest = 1e10f;
    Base::TList<IGamePlayer> aWithBall;
    IGameTeam* pDrawnTeam = nullptr;
    for (int iPass = 0; iPass < cPasses; ++iPass)
    {
        IGamePlayer* pChosen = nullptr;
        for (int t = 0; t < g_aTeams.Count(); ++t)
        {
            const Base::TList<CPlayer>& aPlayers = g_aTeams[t]->GetCPlayers();
            for (int p = 0; p < aPlayers.Count(); ++p)
            {
                CPlayer* pPlayer = aPlayers[p];
                float fScore = OrographHooks().pfnGetPlayerScore(pPlayer);
                if (aWithBall.Contains(pPlayer))
                    fScore *= 10.0f;
                if (pDrawnTeam && pPlayer->GetTeam() == pDrawnTeam)
                    fScore *= 0.5f;
                if (fScore < fBest)
                {
                    fBest = fScore;
                    pChosen = pPlayer;
                }
            }
        }
        if (!pChosen)
            continue;
        Base::TStack<IGameTeam*> aTeams;
        OrographHooks().pfnGetTeamList(pChosen->GetTeam(), aTeams);
        if (!aTeams.IsEmpty())
            pDrawnTeam = aTeams[CGame::RandNumGen().Random(aTeams.Count())];
        aWithBall.Add(pChosen);
        OrographHooks().pfnCreateFootball(pChosen);
    }
}

void COrograph::PlaceSuperGuns()
{
    if (g_balance.fImplosionFactor < 0.8f)
        g_balance.fImplosionFactor = 0.8f;
    g_balance.GetStructure(MO_SUPER_GUN).m_aPowerRequirement = 1;
    const int cRounds = CGame::GameSettings()->GetCountOfSuperguns();
    for (int iRound = 0; iRound < cRounds; ++iRound)
        for (int t = 0; t < g_aTeams.Count(); ++t)
        {
            const Base::TList<CPlayer>& aPlayers = g_aTeams[t]->GetCPlayers();
            for (int p = 0; p < aPlayers.Count(); ++p)
            {
                CPlayer* pPlayer = aPlayers[p];
                const int iPos = pPlayer->GetSlot() - 1;
                if (iPos < 0 || iPos >= m_aPlayerPos.Size())
                    continue;
                STilePos from = m_aPlayerPos[iPos];
                from.ClipFromBorder();
                CGameTile* pTile =
                    g_pMap->FindNearestTile(&IsAwayFromSuperGun, nullptr, STileIndex(from), 50);
                // One player without room ends the placement for everybody.
                if (!pTile)
                    return;
                CreateBuildingAt(MO_SUPER_GUN, pTile->GetTilePos(), pPlayer);
                const STilePos to = pTile->GetTilePos();
                LayPipeLine(from.x, from.y, to.x, to.y);
            }
        }
}

CMapObj* COrograph::CreateBuildingRow(const SBuildingParams& params, int cBuildings, const SPos& posP,
                                      const SPos& posQ, const STilePos& tposJoin)
{
    SPos p = posP;
    SPos q = posQ;
    p.ClipFromBorder();
    q.ClipFromBorder();
    const SPos mid((p.x + q.x) / 2.0f, (p.y + q.y) / 2.0f);
    CMapObj* pLast = nullptr;
    STilePos tposPrevious;
    for (int i = 0; i < cBuildings; ++i)
    {
        const SPos target = i == 0 ? p : i == 1 ? q : mid;
        SAvailableTest test{params.type, params.pPlayer};
        CGameTile* pTile = g_pMap->FindNearestTile(&IsAvailableForBuilding, &test, target.TileIndex(), 40);
        if (!pTile)
            break;
        SBuildingParams building = params;
        building.ti = pTile->GetTileIndex();
        pLast = OrographHooks().pfnCreateBuilding(building);
        const STilePos tpos = pTile->GetTilePos();
        if (i > 0)
            LayPipeLine(tposPrevious.x, tposPrevious.y, tpos.x, tpos.y);
        else if (tposJoin.IsOnMap() && building.ti != target.TileIndex() && !ArePipeJoined(tposJoin, tpos))
            LayPipeLine(tposJoin.x, tposJoin.y, tpos.x, tpos.y);
        tposPrevious = tpos;
    }
    return pLast;
}

void COrograph::LayPipeLine(int x0, int y0, int x1, int y1)
{
    Base::TStack<Base::TVector2D<int>> aPoints;
    Base::IPlotter::MakeBreshLine(Base::TVector2D<int>(x0, y0), Base::TVector2D<int>(x1, y1), aPoints);
    for (int i = 0; i < aPoints.Count(); ++i)
    {
        const STilePos tpos(aPoints[i].x, aPoints[i].y);
        if (tpos.IsOnMap())
            OrographHooks().pfnCreatePipe(STileIndex(tpos), nullptr);
    }
}

} // namespace Game
