/*
 * Holds what map generation knows about one game's map (recorded player positions, expansions,
 * reserved positions, tile clusters), chooses the players' start tiles and creates objects on the
 * map. The creation work goes through a table of replaceable functions, whose defaults call the
 * game's own classes. For a new game RunMapGeneration clears the single COrograph, installs its
 * start-position tests, hands it to the graphics sink and then releases the path manager; for a
 * loaded game the stored state stays. The tests for closeness to a start read the players' current
 * start tiles, while the recorded positions are a separate list that SetPlayerPos fills. Save and
 * Load must agree on the order and width of every field.
 */
#include "Game/World/GameOrograph.h"

#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/StandIn.h"
#include "Game/World/GameTile.h"
#include "Game/Movement/HighLevelMoveto.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/Pipe.h"
#include "Game/Economy/ResearchSite.h"
#include "Game/GameMode/Flag.h"
#include "Game/GameMode/Goal.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/Grunk.h"
#include "Game/Structures/Hut.h"
#include "Game/Structures/Wall.h"
#include "Game/World/MapObj.h"
#include "Game/Players/Player.h"
#include "Game/World/SceneryStructure.h"
#include "Game/Players/Team.h"
#include "Game/World/TileAvailability.h"
#include "base/MathUtil.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Direction.h"
#include "outside/Base/Random.h"
#include "outside/Util/RegionMap.h"

#include <cmath>

namespace Game
{

namespace
{

// The squared distance in tiles. Callers compare it with a squared radius, which saves the root:
// an offset of 3 and 4 gives 25, which is just within a radius of 5.
float DistSquared(const STilePos& a, const STilePos& b)
{
    const float dx = float(a.x - b.x);
    const float dy = float(a.y - b.y);
    return dx * dx + dy * dy;
}

// The research site of the type on the tile, for the neutral player.
CMapObj* DefaultCreateSite(MO_TYPE type, STileIndex ti, bool)
{
    return CreateSiteMapObj(type, SCreateParams(type, ti, g_pNeutralPlayer));
}
// The neutral hut with the balance's people.
CMapObj* DefaultCreateNeutralHut(STileIndex ti)
{
    return ti.IsOnMap() ? CHut::CreateNeutralHut(ti, 0) : nullptr;
}
// The pipe on the tile, laid for the neutral player when missing.
CMapObj* DefaultCreatePipe(STileIndex ti, IGamePlayer*)
{
    return CPipe::CreateAtForPlayer(ti);
}
// Without a player the wall goes to the neutral player; off the map the result is null.
CMapObj* DefaultCreateWall(STileIndex ti, IGamePlayer* pPlayer)
{
    return ti.IsOnMap() ? CWall::Create(SCreateParams(MO_WALL, ti, pPlayer ? pPlayer : g_pNeutralPlayer)) : nullptr;
}
// The player's building of the type on the tile, when the tile takes it.
CMapObj* DefaultCreateBuilding(const SBuildingParams& params)
{
    if (!params.ti.IsOnMap() || !params.pPlayer)
        return nullptr;
    const SMapTypeAndPlayer tp{params.type, params.pPlayer};
    // The tile is tested here for this type and player, because CreateObjectAt passes a player's
    // request on without a test of its own.
    if (!IsAvailableForType_UseVisionCheat(*params.ti.GetGameTile(), tp))
        return nullptr;
    CPlayer* pPlayer = params.pPlayer->CastToPlayer();
    return pPlayer ? pPlayer->CreateStructure(SCreateParams(params.type, params.ti, pPlayer)) : nullptr;
}
// The player makes the unit of the design on the tile.
CMapObj* DefaultCreateUnit(IGamePlayer* pPlayer, CDesign* pDesign, STileIndex ti)
{
    if (!pPlayer || !pDesign || !ti.IsOnMap())
        return nullptr;
    IGameMapObj* pUnit = pPlayer->CreateUnitAt(pDesign, nullptr, ti);
    return pUnit ? pUnit->CastToMapObj() : nullptr;
}
void DefaultGiveStartingResources(IGamePlayer* pPlayer)
{
    // Acts only when the player registered under this identifier is this very object. pPlayer is
    // read before any test, so it must not be null.
    if (CPlayer* p = CPlayer::LookUpPlayer(pPlayer->GetId()); p == pPlayer)
        p->GiveStartingResources();
}
// The building (and its extensions) takes the targetable and damageable flags.
void DefaultSetTargetable(CMapObj* pObj, bool bTargetable, bool bDamageable)
{
    // A structure is tried first so that its own setter handles it; any other attackee takes the
    // flags directly. A null object, or one that is neither, is left alone.
    if (CStructure* pStructure = pObj ? pObj->CastToStructure() : nullptr)
        pStructure->SetStructureTargetable(bTargetable, bDamageable);
    else if (CAttackee* pAttackee = pObj ? pObj->CastToAttackee() : nullptr)
        pAttackee->SetTargetable(bTargetable, bDamageable);
}
// The building's asset network takes what fits of the resource; false without a network.
bool DefaultAddToAssetNetwork(CMapObj* pObj, int resType, int nAmount)
{
    CBuilding* pBuilding = pObj ? pObj->CastToBuilding() : nullptr;
    CAssetNetwork* pNetwork = pBuilding ? pBuilding->GetAssetNetwork() : nullptr;
    if (!pNetwork)
        return false;
    pNetwork->AddResource(RES_TYPE(resType), nAmount);
    // True means that there is a network, not that the whole amount was taken.
    return true;
}
// Capture the flag and football make their flags, bomb sites and bombs.
void DefaultCreateFlag(STileIndex ti, IGamePlayer* pPlayer)
{
    CFlagImpl::Create(ti, 0, pPlayer);
}
void DefaultCreateFootballGoal(STileIndex ti, IGamePlayer* pPlayer)
{
    CGoalImpl::Create(ti, 0, pPlayer);
}
void DefaultCreateFootball(IGamePlayer* pPlayer)
{
    CGame::CreateFootball(pPlayer);
}
// The players' strength rating orders the football hand-outs: the weakest is served first.
float DefaultGetPlayerScore(IGamePlayer* pPlayer)
{
    return pPlayer ? pPlayer->GetRating() : 0.0f;
}
// The draw after a hand-out picks among the team's opponents.
void DefaultGetTeamList(IGameTeam* pTeam, Base::TStack<IGameTeam*>& aTeams)
{
    aTeams.RemoveAll();
    if (!pTeam)
        return;
    const Base::TList<IGameTeam>& aOpponents = pTeam->GetOpponents();
    for (int i = 0; i < aOpponents.Count(); ++i)
        aTeams.Add(aOpponents[i]);
}
// Without a mission there is no mission value and no player has a mission record; a loaded
// mission answers these while it lives.
bool DefaultIsMission()
{
    return false;
}
int DefaultGetMissionValue()
{
    return 0;
}
bool DefaultGetMissionPlayerStart(IGamePlayer*, SMissionPlayerStart&)
{
    return false;
}
bool DefaultPathExists(STileIndex tiFrom, STileIndex tiTo, float fTolerance, int nLimit)
{
    // While no path function is installed, every pair of tiles counts as connected.
    return g_pfnPathExists ? g_pfnPathExists(tiFrom, tiTo, fTolerance, nLimit) : true;
}
// The map generator's path distances: the neutral player's manager, carved over the finished terrain.
Util::IShortestPathManager* DefaultCreateShortestPathManager()
{
    return MakeCarvedManager(nullptr);
}
void DefaultReleaseShortestPathManager(Util::IShortestPathManager* pManager)
{
    if (pManager)
        pManager->Release();
}

// The entries are matched to the members of SOrographHooks by position, so a new hook must be
// added at the same place in both. The null entries have no default and need an installed function
// before anyone calls them.
constexpr SOrographHooks c_defaultHooks = {
    &DefaultCreateSite,
    nullptr, // the research sites install the reveal and the site test with the game
    nullptr,
    &DefaultCreateNeutralHut,
    &DefaultCreatePipe,
    &DefaultCreateWall,
    &DefaultCreateBuilding,
    &DefaultCreateUnit,
    &DefaultGiveStartingResources,
    &DefaultSetTargetable,
    &DefaultAddToAssetNetwork,
    &DefaultCreateFlag,
    &DefaultCreateFootballGoal,
    &DefaultCreateFootball,
    &DefaultGetPlayerScore,
    &DefaultGetTeamList,
    &DefaultIsMission,
    &DefaultGetMissionValue,
    &DefaultGetMissionPlayerStart,
    &DefaultPathExists,
    &DefaultCreateShortestPathManager,
    &DefaultReleaseShortestPathManager,
};

// The working table, which may be changed at run time. The constant one above stays untouched, so
// that ResetOrographHooks can copy it back.
SOrographHooks s_hooks = c_defaultHooks;

// The tile rules' start-position test: within the start-pile distance of a player's start.
bool IsTooCloseToStart(const STilePos& tpos)
{
    // The distance is read at each call, so a value restored by Load takes effect without
    // installing the test again.
    const COrograph& orograph = TheOrograph();
    return orograph.IsNearPlayerStart(tpos.x, tpos.y, orograph.GetStartPileDistance());
}

// Gives the player with the nearest start and writes that start to tposStart. When no player has a
// start on the map the result is null and tposStart keeps its old value.
IGamePlayer* FindNearestStartPlayer(const STilePos& tpos, STilePos& tposStart)
{
    IGamePlayer* pPlayer = TheOrograph().FindNearestPlayer(tpos);
    if (pPlayer)
        tposStart = STilePos(STileIndex::Unchecked(pPlayer->GetStartTile()));
    return pPlayer;
}

float Dist(const SPos& a, const SPos& b)
{
    return a.Dist(b);
}

// The team's index in g_aTeams, which also picks its anchor in PlacePlayerStarts; -1 when the team
// is not in the list.
int TeamIndex(const IGameTeam* pTeam)
{
    for (int i = 0; i < g_aTeams.Count(); ++i)
        if (g_aTeams[i] == pTeam)
            return i;
    return -1;
}

} // namespace

// Divides the map into a grid with at least one section per player, aiming at an equal share of
// the area for each. On a 200 by 200 map with 5 players the share has a side of sqrt(8000), about
// 89.4, so the width needs ceil(2.24) = 3 sections of about 66.7. The height enters only through
// the area.
SStartSections CalcStartSections(float fWidth, float fHeight, int cPlayers, float fMinSide)
{
    SStartSections sections;
    if (cPlayers < 1)
        cPlayers = 1;
    float fSide = std::sqrt(fWidth * fHeight / float(cPlayers));
    // A larger side means fewer sections, so this minimum can push the count below the number of
    // players; the loop further down makes up for that.
    if (fSide < fMinSide)
        fSide = fMinSide;
    sections.cPerSide = int(std::ceil(fWidth / fSide));
    if (sections.cPerSide < 1)
        sections.cPerSide = 1;
    // A minimum side large against the map would leave players without a section.
    while (sections.Count() < cPlayers)
        ++sections.cPerSide;
    sections.fSize = fWidth / float(sections.cPerSide);
    return sections;
}

// The index of the nearest position, or -1 for an empty list. The strict comparison lets the first
// of equally near positions win.
int FindNearestPosition(const Base::TStack<STilePos>& aPos, const STilePos& tpos)
{
    int iBest = -1;
    float fBest = 1e15f;
    for (int i = 0; i < aPos.Count(); ++i)
        if (const float f = DistSquared(aPos[i], tpos); f < fBest)
        {
            fBest = f;
            iBest = i;
        }
    return iBest;
}

// As FindNearestPosition, but a later position replaces an equally near earlier one. The two
// differ only in ties, so exchanging them changes which entry is found there.
int FindNearestPositionLastOfEquals(const Base::TStack<STilePos>& aPos, const STilePos& tpos)
{
    int iBest = -1;
    float fBest = 1e15f;
    for (int i = 0; i < aPos.Count(); ++i)
        if (const float f = DistSquared(aPos[i], tpos); f <= fBest)
        {
            fBest = f;
            iBest = i;
        }
    return iBest;
}

// The border counts as near: a position exactly fRadius away answers true. An empty list answers
// false.
bool IsNearAnyPosition(const Base::TStack<STilePos>& aPos, int x, int y, float fRadius)
{
    for (int i = 0; i < aPos.Count(); ++i)
        if (DistSquared(aPos[i], STilePos(x, y)) <= fRadius * fRadius)
            return true;
    return false;
}

// Gives the working table itself, so a function is installed by assigning to its member.
SOrographHooks& OrographHooks()
{
    return s_hooks;
}

// Puts back the whole table, so functions installed for the entries without a default are dropped
// too and must be installed again.
void ResetOrographHooks()
{
    s_hooks = c_defaultHooks;
}

// The one instance, constructed at the first call.
COrograph& TheOrograph()
{
    static COrograph s_orograph;
    return s_orograph;
}

// ---- COrograph ----

COrograph::~COrograph()
{
    // The path manager belongs to a game that is gone by now; it is not released here.
    m_pShortestPathManager = nullptr;
}

int COrograph::ShowTile(const STilePos& tpos)
{
    return ShowPos(tpos.ToPos());
}

// Moves the camera through the graphics sink. The result is 0 whatever happens.
int COrograph::ShowPos(const SPos& pos)
{
    g_psinkGFX->MoveCameraTo(pos.x, pos.y, true);
    return 0;
}

Base::TBlob<STilePos>& COrograph::GetReservedPositions()
{
    BASE_ASSERT(0);
    return m_aReservedPos;
}

// Every way of adding an expansion appends to both lists, so that the same index means the same
// expansion in each. The nearness searches use only the list of positions.
void COrograph::AddExpansion(const STilePos& tpos, const SExpansionParams& params)
{
    m_aExpansions.Add(SExpansion{tpos, 0, 0, params});
    m_aExpansionPos.Add(tpos);
}

// Marked as having the caller's parameters; the stored ones are just defaults.
void COrograph::AddCallerExpansion(const STilePos& tpos)
{
    m_aExpansions.Add(SExpansion{tpos, 0, 1, SExpansionParams()});
    m_aExpansionPos.Add(tpos);
}

// Marked as never placed, yet its position joins the list, so IsNearExpansion and
// FindNearestExpansion take it into account as well.
void COrograph::AddReservedExpansion(const STilePos& tpos)
{
    m_aExpansions.Add(SExpansion{tpos, 1, 0, SExpansionParams()});
    m_aExpansionPos.Add(tpos);
}

// Looks at the start tiles the players have now, not at m_aPlayerPos, so it follows
// PlacePlayerStarts at once. Players whose start is not on the map are passed over, and a distance
// equal to the radius counts as near.
bool COrograph::IsNearPlayerStart(int x, int y, float fRadius) const
{
    BASE_ASSERT(CGame::IsGameLoading() || g_aPlayers.Count() >= m_aPlayerPos.Size());
    for (int i = 0; i < g_aPlayers.Count(); ++i)
    {
        const STileIndex ti = STileIndex::Unchecked(g_aPlayers[i]->GetStartTile());
        if (ti.IsOnMap() && DistSquared(STilePos(ti), STilePos(x, y)) <= fRadius * fRadius)
            return true;
    }
    return false;
}

bool COrograph::IsNearExpansion(int x, int y, float fRadius) const
{
    return IsNearAnyPosition(m_aExpansionPos, x, y, fRadius);
}

// Null when no player has a start on the map. Of equally near starts the earlier player in
// g_aPlayers wins.
IGamePlayer* COrograph::FindNearestPlayer(const STilePos& tpos) const
{
    BASE_ASSERT(CGame::IsGameLoading() || g_aPlayers.Count() >= m_aPlayerPos.Size());
    IGamePlayer* pBest = nullptr;
    float fBest = 1e15f;
    for (int i = 0; i < g_aPlayers.Count(); ++i)
    {
        const STileIndex ti = STileIndex::Unchecked(g_aPlayers[i]->GetStartTile());
        if (!ti.IsOnMap())
            continue;
        if (const float f = DistSquared(STilePos(ti), tpos); f < fBest)
        {
            fBest = f;
            pBest = g_aPlayers[i];
        }
    }
    return pBest;
}

// Gives (-1, -1), which is off the map, when there are no expansions. Of equally near ones the
// last added wins.
STilePos COrograph::FindNearestExpansion(const STilePos& tpos) const
{
    const int i = FindNearestPositionLastOfEquals(m_aExpansionPos, tpos);
    return i < 0 ? STilePos(-1, -1) : m_aExpansionPos[i];
}

void COrograph::SetPlayerPos(IGamePlayer* pPlayer, const STilePos& tpos)
{
    // The first call sizes the list from the game settings and fills it with (-1, 0), whose x lies
    // off the map, for players without a recorded position.
    if (m_aPlayerPos.Size() == 0)
    {
        m_aPlayerPos.SetSize(CGame::GameSettings()->aPlayers.Count());
        for (int i = 0; i < m_aPlayerPos.Size(); ++i)
            m_aPlayerPos[i] = STilePos(-1, 0);
    }
    // Slots count from 1 and the list from 0: slot 3 is stored at index 2. A slot outside the list
    // asserts and is not stored.
    const int i = pPlayer->GetSlot() - 1;
    BASE_ASSERT(i >= 0 && i < m_aPlayerPos.Size());
    if (i >= 0 && i < m_aPlayerPos.Size())
        m_aPlayerPos[i] = tpos;
}

// Needs at least three players on the team as well as the setting, so a pair does not count. A
// null team answers false.
bool COrograph::IsTogetherTeam(const IGameTeam* pTeam) const
{
    return pTeam && pTeam->GetPlayers().Count() > 2 && CGame::GameSettings()->core.bTeammatesTogether;
}

// The radius depends on the other player: fOwnTeamRadius for a teammate, fOtherTeamRadius for
// anyone else. The player himself is left out, or his present start would rule out every spot
// close to it. pPlayer must not be null.
bool COrograph::IsNearOtherPlayerStart(int x, int y, float fOwnTeamRadius, float fOtherTeamRadius,
                                       const IGamePlayer* pPlayer) const
{
    for (int i = 0; i < g_aPlayers.Count(); ++i)
    {
        const CPlayer* pOther = g_aPlayers[i];
        if (pOther == pPlayer)
            continue;
        const STileIndex ti = STileIndex::Unchecked(pOther->GetStartTile());
        if (!ti.IsOnMap())
            continue;
        const float r = pOther->GetTeam() == pPlayer->GetTeam() ? fOwnTeamRadius : fOtherTeamRadius;
        if (DistSquared(STilePos(ti), STilePos(x, y)) <= r * r)
            return true;
    }
    return false;
}

bool COrograph::HasPlayerPositions() const
{
    BASE_ASSERT(m_aPlayerPos.Size() != 0);
    return m_aPlayerPos.Size() != 0;
}

// A position exactly fMinDistance away is still far enough, and with nothing recorded every tile
// passes.
bool COrograph::IsAwayFromRecordedPositions(const STilePos& tpos, float fMinDistance) const
{
    for (int i = 0; i < m_aPlayerPos.Size(); ++i)
        if (DistSquared(m_aPlayerPos[i], tpos) < fMinDistance * fMinDistance)
            return false;
    return true;
}

// Works in two passes. First each player in turn takes the free section with the lowest score;
// then each start is moved at random around its section's centre. The draws come from the game's
// shared generator, so adding, dropping or reordering one changes the results of those after it.
void COrograph::PlacePlayerStarts(float fMinSectionSide, float fTeamAnchorWeight, float fEnemyStartWeight,
                                  float /*fUnused*/, float fCentreWeight, float fRandomFactor,
                                  const Base::SRect& rcBorder)
{
    Base::CRandomNumberGenerator& rng = CGame::RandNumGen();
    const float w = g_fMapWidth;
    const float h = g_fMapHeight;
    const SPos centre(w / 2.0f, h / 2.0f);
    const int cPlayers = CGame::GameSettings()->aPlayers.Count();
    const SStartSections sections = CalcStartSections(w, h, cPlayers, fMinSectionSide);
    BASE_ASSERT(cPlayers <= sections.Count());
    Base::TStack<uint8_t> abTaken;
    abTaken.AddMultiple(sections.Count(), 0);

    // Teams take turns, so that the first players of every team choose before the second ones.
    Base::TList<CPlayer> aOrder;
    // Each round adds at most one new player per team. With team A of three and team B of one the
    // order is A1, B1, A2, A3.
    while (aOrder.Count() < g_aPlayers.Count())
    {
        const int cBefore = aOrder.Count();
        for (int t = 0; t < g_aTeams.Count() && aOrder.Count() < g_aPlayers.Count(); ++t)
        {
            const Base::TList<CPlayer>& aTeamPlayers = g_aTeams[t]->GetCPlayers();
            for (int i = 0; i < aTeamPlayers.Count(); ++i)
                if (!aOrder.Contains(aTeamPlayers[i]))
                {
                    aOrder.Add(aTeamPlayers[i]);
                    break;
                }
        }
        // A round that added nobody means the remaining players are in no team's list; without
        // this exit the loop would not end.
        if (aOrder.Count() == cBefore)
            break;
    }

    const int cTeams = g_aTeams.Count();
    const int r = rng.Random(4);
    // The first anchor lies on a diagonal, turned by a random number of quarter turns: r = 1 gives
    // 90 + 45 = 135 degrees. The other teams follow at equal angles, so two teams face each other.
    const float fAngle0 = float(r) * Base::c_fPi / 2.0f + Base::c_fPi / 4.0f;
    const float fStep = cTeams > 0 ? Base::c_fTwoPi / float(cTeams) : 0.0f;
    Base::TStack<SPos> aAnchors;
    for (int k = 0; k < cTeams; ++k)
    {
        const Base::CVector2D v = Base::SDir2D(fAngle0 + float(k) * fStep).Vector2D();
        // The anchors lie on a circle around the centre with a third of the map's width as radius,
        // for example 100 on a map 300 wide.
        aAnchors.Add(SPos(centre.x + w / 3.0f * v.x, centre.y + w / 3.0f * v.y));
    }

    const bool bTogether = CGame::GameSettings()->core.bTeammatesTogether;
    Base::TList<CPlayer> aPlaced;
    for (int p = 0; p < aOrder.Count(); ++p)
    {
        CPlayer* pPlayer = aOrder[p];
        const int iTeam = TeamIndex(pPlayer->GetTeam());
        BASE_ASSERT(iTeam >= 0);
        int indexBest = -1;
        float fBest = 10000000.0f;
        for (int j = 0; j < sections.cPerSide; ++j)
            for (int i = 0; i < sections.cPerSide; ++i)
            {
                // The index runs across the inner loop: with 3 sections a side the visits go 0, 3,
                // 6, 1, 4, 7, 2, 5, 8. This order decides ties and which section gets which random
                // draw.
                const int iSection = i * sections.cPerSide + j;
                if (abTaken[iSection])
                    continue;
                const SPos pos = sections.GetCentre(iSection);
                float fScore = 0.0f;
                if (bTogether)
                {
                    // The lowest score wins, so the distance to the team's own anchor draws
                    // teammates to the same part of the map.
                    if (iTeam >= 0)
                        fScore = Dist(pos, aAnchors[iTeam]);
                    // Adds the weighted mean distance to the other teams' anchors. With a valid
                    // iTeam the division is reached only when there is a second team, so the
                    // divisor is at least 1.
                    for (int k = 0; k < cTeams; ++k)
                        if (k != iTeam)
                            fScore += fTeamAnchorWeight * Dist(pos, aAnchors[k]) / float(cTeams - 1);
                    for (int q = 0; q < aPlaced.Count(); ++q)
                    {
                        if (aPlaced[q]->GetTeam() == pPlayer->GetTeam())
                            continue;
                        const float t = Dist(pos, STileIndex::Unchecked(aPlaced[q]->GetStartTile()).ToPos());
                        // Closeness to an opponent's start is punished in steps. With a weight of
                        // 1, a start 25 away adds 5 * 50 = 250, one 36 away adds 6 * 8 = 48, and
                        // one 100 away adds just 10.
                        float v = std::sqrt(t) * fEnemyStartWeight;
                        if (t <= 30.0f)
                            v *= 50.0f;
                        else if (t <= 40.0f)
                            v *= 8.0f;
                        fScore += v;
                    }
                }
                else
                {
                    // Without grouping, chance sets the base score and only opponents within 35
                    // count. With a weight of 1 an opponent 25 away adds 5 * 10 = 50, far more
                    // than the random part can offset.
                    fScore = rng.Random(10.0f);
                    for (int q = 0; q < aPlaced.Count(); ++q)
                    {
                        if (aPlaced[q]->GetTeam() == pPlayer->GetTeam())
                            continue;
                        const float t = Dist(pos, STileIndex::Unchecked(aPlaced[q]->GetStartTile()).ToPos());
                        if (t <= 35.0f)
                            fScore += std::sqrt(t) * fEnemyStartWeight * 10.0f;
                    }
                }
                fScore += Dist(pos, centre) * fCentreWeight;
                // Scales the finished score by a random factor from 1 up to 1 + fRandomFactor, so
                // that close scores can change places. At zero no number is drawn.
                if (fRandomFactor > 0.0f)
                    fScore *= rng.Random(fRandomFactor) + 1.0f;
                if (fScore < fBest)
                {
                    fBest = fScore;
                    indexBest = iSection;
                }
            }
        BASE_ASSERT(indexBest != -1);
        // No free section scored below the starting value of fBest. The player keeps the start
        // tile he had and does not count as placed for the others.
        if (indexBest == -1)
            continue;
        abTaken[indexBest] = 1;
        const STilePos tpos = sections.GetCentre(indexBest).TilePos();
        // Must be set before the next player's turn, since the scoring reads the starts of placed
        // opponents from the players themselves.
        pPlayer->SetStartTile(STileIndex(tpos));
        aPlaced.Add(pPlayer);
    }

    // Jitter every start within its section, keeping players of other teams apart.
    for (int p = 0; p < g_aPlayers.Count(); ++p)
    {
        CPlayer* pPlayer = g_aPlayers[p];
        if (pPlayer->IsNeutral())
            continue;
        const STileIndex ti = STileIndex::Unchecked(pPlayer->GetStartTile());
        BASE_ASSERT(ti.IsOnMap());
        if (!ti.IsOnMap())
            continue;
        // Taken once before the tries, so each try starts from the section's centre and the start
        // cannot drift away step by step.
        const SPos posCentre = ti.ToPos();
        // At most 100 tries. If none keeps its distance, the start stays at the centre of the
        // section and the direction is left as it was.
        for (int i = 0; i < 100; ++i)
        {
            const Base::CVector2D offset = Base::CVector2D::RandomPosition(sections.fSize, rng);
            SPos pos(posCentre.x + offset.x, posCentre.y + offset.y);
            pos.ClipFromBorder(rcBorder);
            // The demands fall as the tries run out. With sections of 100 and a minimum of 30,
            // teammates need 70 and others 100 up to try 50; others need 50 from try 51, and
            // teammates 50 from try 61. Neither distance drops below fMinSectionSide.
            float fOwn = i <= 60 ? sections.fSize * 0.7f : sections.fSize * 0.5f;
            float fOther = i <= 50 ? sections.fSize : sections.fSize * 0.5f;
            fOwn = fOwn < fMinSectionSide ? fMinSectionSide : fOwn;
            fOther = fOther < fMinSectionSide ? fMinSectionSide : fOther;
            const STilePos tpos = pos.TilePos();
            // Compares with the starts as they are now: players already handled at their new
            // tiles, later ones still at their section centres.
            if (IsNearOtherPlayerStart(tpos.x, tpos.y, fOwn, fOther, pPlayer))
                continue;
            pPlayer->SetStartTile(STileIndex(tpos));
            const Base::CVector2D toCentre(centre.x - pos.x, centre.y - pos.y);
            // The direction is a quarter turn less than the angle from the new start to the map's
            // centre.
            pPlayer->SetStartDirection(float(Base::SDir2D(toCentre)) - Base::c_fPi / 2.0f);
            break;
        }
    }
}

// With a player, any type goes to the building hook, which decides on its own whether the tile
// takes it. Without one the object is made for the neutral player and the type chooses how. Null
// when the position is off the map, the tile refuses the type or the creation fails.
IGameMapObj* COrograph::CreateObjectAt(const SCreateObjectParams& params)
{
    const STilePos tpos(params.x, params.y);
    if (!tpos.IsOnMap())
        return nullptr;
    const STileIndex ti(tpos);
    if (params.pPlayer)
    {
        CMapObj* pObj = s_hooks.pfnCreateBuilding(SBuildingParams{params.type, ti, params.pPlayer, 0, -1.0f});
        return pObj ? pObj->CastToGameMapObj() : nullptr;
    }
    // The neutral branches rely on this test, since default hooks such as DefaultCreateSite do not
    // ask whether the tile takes the type.
    if (!IsAvailableForType_(*tpos.GetGameTile(), SMapTypeAndPlayer{params.type, g_pNeutralPlayer}))
        return nullptr;
    CMapObj* pObj = nullptr;
    switch (params.type)
    {
    case MO_GAS_SITE:
    case MO_PRECIOUS_METAL_SITE:
    case MO_TOXIC_WASTE_SITE:
    case MO_SUPER_TOXIC_SITE:
        pObj = s_hooks.pfnCreateSite(params.type, ti, true);
        break;
    case MO_GRUNK_RESOURCE:
        pObj = CreateGrunkPile(ti, -1, IGameGrunk::TT_GAMESTART);
        break;
    case MO_HUT:
        pObj = s_hooks.pfnCreateNeutralHut(ti);
        break;
    case MO_PIPE:
        pObj = s_hooks.pfnCreatePipe(ti, nullptr);
        break;
    case MO_WALL:
        pObj = s_hooks.pfnCreateWall(ti, g_pNeutralPlayer);
        break;
    case MO_GFX_STRUCTURE_SMALL:
    case MO_TYPE(20):
    case MO_TYPE(21):
        // For these three types nSubKind alone chooses the scenery; the type does not reach the
        // creating function.
        switch (params.nSubKind)
        {
        case GFX_DEAD_TREE:
            pObj = CreateDeadTree(ti);
            break;
        case GFX_ROCK:
            pObj = CreateRock(ti);
            break;
        case GFX_SCRUB:
            pObj = CreateScrub(ti);
            break;
        case GFX_GRASS:
            pObj = CreateGrass(ti);
            break;
        default:
            BASE_ASSERT(0);
            break;
        }
        break;
    // An unknown type asserts and, where execution goes on, leaves pObj null, so the caller gets
    // null.
    default:
        BASE_ASSERT(0);
        break;
    }
    return pObj ? pObj->CastToGameMapObj() : nullptr;
}

// Made at the first request and then shared until ReleaseShortestPathManager. The orograph owns
// it, so callers must not release it or keep it beyond that point.
Util::IShortestPathManager* COrograph::GetShortestPathManager()
{
    if (!m_pShortestPathManager)
        m_pShortestPathManager = s_hooks.pfnCreateShortestPathManager();
    return m_pShortestPathManager;
}

void COrograph::ReleaseShortestPathManager()
{
    // Goes back through the hook that belongs to the creating one, so the two must be replaced
    // together. Clearing the pointer makes the next request build a new manager.
    if (m_pShortestPathManager)
        s_hooks.pfnReleaseShortestPathManager(m_pShortestPathManager);
    m_pShortestPathManager = nullptr;
}

void COrograph::OnGameCreated()
{
    m_fStartPileDistance = 5.0f;
    // Both installed functions ask TheOrograph() and not this object, so they serve the single
    // instance.
    TileAvailabilityHooks().pfnIsTooCloseToStart = &IsTooCloseToStart;
    g_pfnFindNearestStartPlayer = &FindNearestStartPlayer;
}

void RunMapGeneration(const SGameSettings& gs, bool bLoaded)
{
    COrograph& orograph = TheOrograph();
    if (!bLoaded)
    {
        // A new game of the same process must not inherit the last game's starts and spots,
        // nor its tiles' slope sum, which the start traces.
        orograph.Clear();
        CGameTile::ResetSlopeSum();
        orograph.OnGameCreated();
    }
    // The sink receives the orograph itself, so the clearing and the installing of the tests above
    // must be finished before this call.
    g_psinkGFX->OnGameStarting(gs, bLoaded, &orograph);
    orograph.OnGameStartingDone(bLoaded);
}

void COrograph::OnGameStartingDone(bool bLoaded)
{
    // After a new game's start the generator's manager is dropped; later requests build one anew.
    if (!bLoaded)
        ReleaseShortestPathManager();
}

// Empties the lists and restores the default start-pile distance. The path manager and the hooks
// are not touched.
void COrograph::Clear()
{
    m_aReservedPos.SetSize(0);
    m_aPlayerPos.SetSize(0);
    m_aExpansions.RemoveAll();
    m_aExpansionPos.RemoveAll();
    for (Base::TStack<STileIndex>& a : m_aaClusters)
        a.RemoveAll();
    m_fStartPileDistance = 5.0f;
}

namespace
{

// LoadPos reads the same two integers in the same order, x before y.
void SavePos(Base::COutStream& out, const STilePos& tpos)
{
    out.PutInt(tpos.x);
    out.PutInt(tpos.y);
}

STilePos LoadPos(Base::CInStream& in)
{
    STilePos tpos;
    tpos.x = in.GetInt();
    tpos.y = in.GetInt();
    return tpos;
}

// The count of a list; the entries past the cap are read and dropped. A reader stops at the
// first record the stream cannot give.
bool LoadCount(Base::CInStream& in, int& cItems, int& cKept)
{
    cItems = in.GetCompressedInt();
    // The count was written unsigned, so one too large for an int shows up as negative here and is
    // treated as a stream error.
    if (in.HasError() || cItems < 0)
    {
        in.SetError();
        return false;
    }
    // cItems says how many entries to read and cKept how many to store. If the cap were 1000, a
    // count of 1200 would read 1200 entries and keep the first 1000.
    cKept = cItems < COrograph::c_cMaxStreamEntries ? cItems : COrograph::c_cMaxStreamEntries;
    return true;
}

} // namespace

// Writes the lists, the start-pile distance and the cluster lists one after another without tags.
// A field added, removed or moved here needs the same change in Load.
void COrograph::Save(Base::COutStream& out) const
{
    out.PutCompressedInt(uint32_t(m_aReservedPos.Size()));
    for (int i = 0; i < m_aReservedPos.Size(); ++i)
        SavePos(out, m_aReservedPos.GetData()[i]);
    out.PutCompressedInt(uint32_t(m_aPlayerPos.Size()));
    for (int i = 0; i < m_aPlayerPos.Size(); ++i)
        SavePos(out, m_aPlayerPos.GetData()[i]);
    out.PutCompressedInt(uint32_t(m_aExpansions.Count()));
    for (int i = 0; i < m_aExpansions.Count(); ++i)
    {
        const SExpansion& e = m_aExpansions[i];
        SavePos(out, e.tpos);
        out.PutUChar(e.bNeverPlaced);
        out.PutUChar(e.bCallerParams);
        // Fills the two flag bytes up to four; Load reads these two bytes and drops them.
        out.PutUShort(0);
        out.PutFloat(e.params.fSiteMinDistance);
        out.PutFloat(e.params.fHutMinDistance);
        out.PutFloat(e.params.fSiteCountFactor);
        out.PutFloat(e.params.fPileCountFactor);
        out.PutUInt(e.params.bPathCheck ? 1 : 0);
        out.PutFloat(e.params.fSpread);
        out.PutInt(e.params.cHutGroups);
        out.PutInt(e.params.cMetalSites);
        out.PutInt(e.params.cToxicSites);
    }
    out.PutCompressedInt(uint32_t(m_aExpansionPos.Count()));
    for (int i = 0; i < m_aExpansionPos.Count(); ++i)
        SavePos(out, m_aExpansionPos[i]);
    out.PutFloat(m_fStartPileDistance);
    for (const Base::TStack<STileIndex>& a : m_aaClusters)
    {
        out.PutCompressedInt(uint32_t(a.Count()));
        for (int i = 0; i < a.Count(); ++i)
            out.PutInt(a[i].i);
    }
}

// Reads everything into local lists first and assigns the members only at the end, so a false
// result leaves the orograph as it was.
bool COrograph::Load(Base::CInStream& in)
{
    int cItems = 0;
    int cKept = 0;
    Base::TStack<STilePos> aReserved;
    Base::TStack<STilePos> aPlayerPos;
    Base::TStack<SExpansion> aExpansions;
    Base::TStack<STilePos> aExpansionPos;
    Base::TStack<STileIndex> aaClusters[c_cClusterLists];

    auto loadPositions = [&](Base::TStack<STilePos>& a)
    {
        if (!LoadCount(in, cItems, cKept))
            return false;
        // Entries past the cap must still be read, or the next list would start in the middle of
        // this one.
        for (int i = 0; i < cItems && !in.HasError(); ++i)
        {
            const STilePos tpos = LoadPos(in);
            if (i < cKept)
                a.Add(tpos);
        }
        return !in.HasError();
    };
    if (!loadPositions(aReserved) || !loadPositions(aPlayerPos))
        return false;
    if (!LoadCount(in, cItems, cKept))
        return false;
    for (int i = 0; i < cItems && !in.HasError(); ++i)
    {
        SExpansion e;
        e.tpos = LoadPos(in);
        e.bNeverPlaced = in.GetUChar() != 0;
        e.bCallerParams = in.GetUChar() != 0;
        // Skips the two filler bytes that Save writes after the flags.
        in.GetUShort();
        e.params.fSiteMinDistance = in.GetFloat();
        e.params.fHutMinDistance = in.GetFloat();
        e.params.fSiteCountFactor = in.GetFloat();
        e.params.fPileCountFactor = in.GetFloat();
        e.params.bPathCheck = in.GetUInt() != 0;
        e.params.fSpread = in.GetFloat();
        e.params.cHutGroups = in.GetInt();
        e.params.cMetalSites = in.GetInt();
        e.params.cToxicSites = in.GetInt();
        if (i < cKept)
            aExpansions.Add(e);
    }
    if (in.HasError() || !loadPositions(aExpansionPos))
        return false;
    // A failed read here is not tested at once; the error stays in the stream and the next
    // LoadCount returns false for it.
    const float fStartPileDistance = in.GetFloat();
    for (Base::TStack<STileIndex>& a : aaClusters)
    {
        if (!LoadCount(in, cItems, cKept))
            return false;
        for (int i = 0; i < cItems && !in.HasError(); ++i)
        {
            const int ti = in.GetInt();
            if (i < cKept)
                a.Add(STileIndex::Unchecked(ti));
        }
    }
    // Catches an error in the entries of the last cluster list, after which no further LoadCount
    // would notice it.
    if (in.HasError())
        return false;

    // From here on nothing is read any more, so the members change together. The reserved and
    // player positions are kept in another container than the local stacks and are copied one by
    // one.
    m_aReservedPos.SetSize(aReserved.Count());
    for (int i = 0; i < aReserved.Count(); ++i)
        m_aReservedPos.GetData()[i] = aReserved[i];
    m_aPlayerPos.SetSize(aPlayerPos.Count());
    for (int i = 0; i < aPlayerPos.Count(); ++i)
        m_aPlayerPos.GetData()[i] = aPlayerPos[i];
    m_aExpansions = aExpansions;
    m_aExpansionPos = aExpansionPos;
    m_fStartPileDistance = fStartPileDistance;
    for (int k = 0; k < c_cClusterLists; ++k)
        m_aaClusters[k] = aaClusters[k];
    return true;
}

} // namespace Game
