/*
 * Builds a round raised disc with the starts evenly spaced just inside its rim, then places the
 * players and resources on it. The terrain stage must run first: it picks a tile and an angle for
 * each start and keeps them in two parallel arrays, which the object stage reads to seat the
 * players. Lines and circles drawn on the terrain come back point by point through the plotting
 * callback, which stamps the member brush with the plot settings in force. Map size decides which
 * extras appear, such as corner hills, spokes and central sites.
 */
#include "Orograph/MapWheel.h"

#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/World/GameOrograph.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/GameSettings.h"
#include "Orograph/GeneratorHelpers.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Random.h"
#include "outside/Morvel/Morvel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Orograph
{

using Game::IGameOrograph;
using Game::IGamePlayer;
using Game::SPos;
using Game::STileIndex;
using Game::STilePos;

namespace
{

constexpr float c_fPi = 3.14159f;

} // namespace

CGenMapWheelImpl::CGenMapWheelImpl()
{
    LoadBrush(m_brush, u"valleys0.bmp");
    // The lifts are computed from the brush, so the brush has to be loaded first.
    m_plotLifts = Morvel::CStampLifts(m_brush, m_fPlotStrength);
}

CGenMapWheelImpl::~CGenMapWheelImpl()
{
    m_brush.Clear();
}

void CGenMapWheelImpl::OnAddPlayerColorsToAvoid(Base::TStack<float>&, Base::TStack<float>& aSecond)
{
    for (float f : {0.38f, 0.40f, 0.42f, 0.44f, 0.46f, 0.48f, 0.50f, 0.52f, 0.54f, 0.56f})
        aSecond.Add(f);
}

// Stamps the brush centred on the point after a random shift. With a jitter of 9, the draw of 0 to
// 8 less 4 gives -4 to 4 on each axis. Both shifts are drawn even without a heightmap, so the
// random sequence does not depend on one being set. The width serves for both axes, which assumes
// a square brush.
bool CGenMapWheelImpl::PlotPoint(const Base::TVector2D<int>& pt)
{
    const int J = m_nPlotJitter;
    const int dx = Rng().Random(J) - J / 2;
    const int dy = Rng().Random(J) - J / 2;
    const int w = m_brush.GetWidth();
    if (m_pWritableHeightmap)
        m_pWritableHeightmap->StampLifts(pt.x + dx - w / 2, pt.y + dy - w / 2, m_plotLifts, m_nPlotMode);
    return true;
}

// Metal and toxic sites total 2, 3, 4 or 5 as the map grows. Where the total is odd, a coin toss
// decides which kind gets the extra one, so only those two size bands use up a random draw.
Game::SExpansionParams CGenMapWheelImpl::CornerFields(int T)
{
    Game::SExpansionParams f;
    f.fSiteCountFactor = 0.0f;
    f.cHutGroups = 1;
    if (T <= 96)
    {
        f.cMetalSites = 1;
        f.cToxicSites = 1;
    }
    else if (T <= 128)
    {
        const bool bMetal = Rng().Random(2) == 1;
        f.cMetalSites = bMetal ? 2 : 1;
        f.cToxicSites = bMetal ? 1 : 2;
        f.fPileCountFactor = 1.2f;
    }
    else if (T <= 196)
    {
        f.cMetalSites = 2;
        f.cToxicSites = 2;
        f.fPileCountFactor = 1.4f;
    }
    else
    {
        f.cHutGroups = 2;
        const bool bMetal = Rng().Random(2) == 1;
        f.cMetalSites = bMetal ? 3 : 2;
        f.cToxicSites = bMetal ? 2 : 3;
        f.fPileCountFactor = 1.5f;
    }
    return f;
}

void CGenMapWheelImpl::OrderPlayers(const Game::SGameSettings& gs, Base::TList<IGamePlayer>& aPlayers)
{
    GetPlayersInPlacementOrder(aPlayers, true);
    if (!gs.core.bTeammatesTogether)
    {
        // Only the alternation is left to chance, at one in three; the interleaving below runs
        // either way.
        if (Rng().Random(3) == 0)
            AlternatePlayersByRating(aPlayers);
        InterleavePlayersByRating(aPlayers, Rng());
    }
}

void CGenMapWheelImpl::GenerateTerrainImpl(Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                                           const IGameOrograph&)
{
    Morvel::IHeightmap& hm = *pHeightmap;
    const int S = hm.GetWidth();
    const float cx = float(S / 2);
    const float cy = float(S / 2);
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x)
            hm.SetHeightAt(x, y, 5000.0f);
    hm.FilterRect(Morvel::SSampleRect{0, 0, S, S}, 2.0f, 2, 1.0f, 0.0f);
    // Measured over the middle half before anything is raised, because the later plateau and
    // levelling heights are all set relative to it.
    const float H0 = hm.GetRectHeight(Morvel::SSampleRect{S / 4, S / 4, S / 4 + S / 2, S / 4 + S / 2});

    const float R = 0.375f * float(S);
    hm.RaisePlateau(int(cx), int(cy), R, R + 5.0f, H0 + 2000.0f, 0.0f, Rng());
    SetPlotParams(9, 2.0f, 1);
    BreshCircle(Base::TVector2D<int>(S / 2, S / 2), int(R), false);
    // Positive only from S = 126 up; for S = 256, R is 96 and R2 is 49.
    const float R2 = R - 47.0f;
    if (HasHub(S))
    {
        SetPlotParams(5, 4.0f, 1);
        hm.RaisePlateau(int(cx), int(cy), R2, R2 + 5.0f, H0, 0.0f, Rng());
        BreshCircle(Base::TVector2D<int>(S / 2, S / 2), int(R2), false);
    }

    // The count is clamped for the array sizes, and with no players the angle step below stays 0
    // instead of dividing by zero.
    const int n = gs.CountActualPlayers(false);
    m_aStartTiles.SetSize(std::max(n, 0));
    m_aStartAngles.SetSize(std::max(n, 0));
    // The bays' centres and their inner steps', levelled once every hill stands.
    std::vector<STilePos> aBays;
    std::vector<STilePos> aSteps;
    const float r0 = R - 10.0f;
    float a = Rng().Random(2.0f * c_fPi);
    const float da = n > 0 ? 2.0f * c_fPi / float(n) : 0.0f;
    for (int i = 0; i < n; ++i)
    {
        // Puts the start 8 to 10 samples inside the disc's edge. The casts below then drop the
        // fraction, moving each coordinate slightly towards the centre.
        const float rad = r0 + Rng().Random(2.0f);
        int x = S / 2 + int(std::cos(a) * rad);
        int y = S / 2 + int(std::sin(a) * rad);
        const STilePos t(x, y);
        BASE_ASSERT_TEXT(t.IsOnMap(), "IsOnMap()");
        // An off-map start still fills its slot with a default index, so tiles and angles keep
        // matching by position.
        m_aStartTiles[i] = t.IsOnMap() ? STileIndex(t) : STileIndex();
        m_aStartAngles[i] = a;
        hm.RaisePlateau(x, y, 14.0f, 19.0f, H0, 0.0f, Rng());
        aBays.push_back(STilePos(x, y));
        // Moves 14 samples towards the centre, the bay's own radius, so the step's middle lies on
        // the bay's inner edge and the two discs overlap.
        x += int(std::cos(a + c_fPi) * 14.0f);
        y += int(std::sin(a + c_fPi) * 14.0f);
        hm.RaisePlateau(x, y, 8.0f, 13.0f, H0, 0.0f, Rng());
        aSteps.push_back(STilePos(x, y));
        a += da;
    }

    Imagra::CPixmap hill;
    LoadBrush(hill, u"valleys1.bmp");
    const Morvel::CStampLifts hillLifts(hill, 0.0f);
    const int h = hill.GetWidth() / 2;
    // Hills per corner, scaled with the area: S = 256 gives 65 for each corner, or 260 for the
    // central scatter.
    const int K = S * S / 1000;
    if (HasCornerHills(S))
    {
        const int L = int(float(S) * 0.25f);
        // The tile positions serve here as plain heightmap coordinates. For S = 256, L is 64 and
        // the corner squares cover 0 to 63 and 192 to 255 on each axis.
        for (const STilePos& corner : {STilePos(0, 0), STilePos(S - L, 0), STilePos(S - L, S - L), STilePos(0, S - L)})
            for (int k = 0; k < K; ++k)
            {
                const int m = Rng().Random(2);
                const int x = corner.x + Rng().Random(L);
                const int y = corner.y + Rng().Random(L);
                hm.StampLifts(x - h, y - h, hillLifts, m == 1 ? 1 : 2);
            }
    }
    if (HasSpokes(S))
    {
        SetPlotParams(5, 4.0f, 1);
        // 0.707 is about the cosine of 45 degrees, so the diagonals end close to the circle of
        // radius R2. With R2 = 49, k is 34 and the ends lie about 48 from the centre.
        const int k = int(R2 * 0.707f);
        BreshLine(Base::TVector2D<int>(S / 2 - k, S / 2 - k), Base::TVector2D<int>(S / 2 + k, S / 2 + k));
        BreshLine(Base::TVector2D<int>(S / 2 - k, S / 2 + k), Base::TVector2D<int>(S / 2 + k, S / 2 - k));
    }
    else if (HasCentralHills(S))
    {
        // The same length as the disc's radius, used to scale the normal draws so that the hills
        // gather around the centre.
        const int k2 = int(float(S) * 0.375f);
        for (int i = 0; i < 4 * K; ++i)
        {
            const int x = S / 2 + int(Rng().RandomNormal() * float(k2));
            const int y = S / 2 + int(Rng().RandomNormal() * float(k2));
            hm.StampLifts(x - h, y - h, hillLifts, 1);
        }
    }
    hill.Clear();

    // The plateaus only raise, so on the disc, which stands above them, they leave the rim's
    // stamps and the hills over the starts. The bays are flat at the disc's own height instead,
    // after every stamp, so that no start stands in a wall and each opens onto the disc.
    for (const STilePos& t : aBays)
        LevelDisc(hm, t.x, t.y, 14.0f, 19.0f, H0 + 2000.0f);
    for (const STilePos& t : aSteps)
        LevelDisc(hm, t.x, t.y, 8.0f, 13.0f, H0 + 2000.0f);
}

void CGenMapWheelImpl::PlaceObjsPostTerrainImpl(const Morvel::IHeightmap*, const Game::SGameSettings& gs,
                                                IGameOrograph& orograph)
{
    const int T = Game::g_pMap->GetTileWidth();
    // The smaller count keeps the loops within the starts that the terrain stage stored.
    const int n = std::min(gs.CountActualPlayers(false), m_aStartTiles.Size());
    const int ctr = T / 2;
    if (T > 128)
    {
        Base::TStack<Base::TVector2D<int>> aCircle;
        // The radius is larger than half the map, so some points fall outside it and must be
        // skipped below.
        Base::IPlotter::MakeBreshCircle(Base::TVector2D<int>(ctr, ctr), ctr + 6, true, aCircle);
        for (int i = 0; i < aCircle.Count(); ++i)
        {
            const STilePos t(aCircle[i].x, aCircle[i].y);
            if (!t.IsOnMap())
                continue;
            Game::CGameTile* pTile = t.GetGameTile();
            // Caps flatness at 0.8 and leaves lower values alone, so meeting a tile twice changes
            // nothing more.
            pTile->SetFlatness(std::min(pTile->GetFlatness(), 0.9f - 0.1f));
        }
    }
    orograph.SetStartPileDistance(5.0f);

    Base::TList<IGamePlayer> aPlayers;
    OrderPlayers(gs, aPlayers);
    for (int i = 0; i < n && i < aPlayers.Count(); ++i)
    {
        // Adding half a turn to the start's angle makes the player face the centre. Players take
        // the starts in list order, so neighbours in the list are neighbours on the ring.
        aPlayers[i]->SetStartDirection(c_fPi + m_aStartAngles[i]);
        aPlayers[i]->SetStartTile(m_aStartTiles[i].i);
    }
    orograph.CreateStartingObjects();

    // Computed even when the corners get no expansions, so its random draw does not depend on the
    // teams.
    const Game::SExpansionParams fields = CornerFields(T);
    const bool bTwo = gs.CountActualTeams(false) <= 2 || n == 4;
    // The corner inset grows with the map: T = 128 gives 8, which puts the corners at 8 and 119.
    const int e = T / 18 + 1;
    const STilePos aCorners[4] = {STilePos(e, e), STilePos(T - 1 - e, e), STilePos(e, T - 1 - e),
                                  STilePos(T - 1 - e, T - 1 - e)};
    Base::TStack<SPos> aCandidates;
    for (const STilePos& t : aCorners)
        aCandidates.Add(SPos(float(t.x), float(t.y)));
    Base::TStack<SPos> aFound;
    FindGoodPlacesForSuperToxicSites(aFound, orograph, aCandidates, 2, false);
    for (int i = 0; i < aFound.Count(); ++i)
    {
        const STilePos t = aFound[i].TilePos();
        orograph.PlaceSuperToxicSite(t.x, t.y, true);
    }
    if (bTwo)
    {
        for (const STilePos& t : aCorners)
            orograph.AddExpansion(t, fields);
        orograph.PlaceOwnExpansions();
    }

    // Large maps get four central places, 20 tiles from the middle along the axes. Sizes from 97
    // to 223 get the middle alone, and smaller maps get neither.
    if (T >= 224)
    {
        const STilePos aHub[4] = {STilePos(ctr, ctr + 20), STilePos(ctr, ctr - 20), STilePos(ctr + 20, ctr),
                                  STilePos(ctr - 20, ctr)};
        for (const STilePos& t : aHub)
            orograph.PlaceSuperToxicSite(t.x, t.y, true);
        for (const STilePos& t : aHub)
            orograph.AddCallerExpansion(t);
        Game::SExpansionParams hub;
        hub.fSiteCountFactor = 0.75f;
        hub.fPileCountFactor = 1.0f;
        orograph.PlaceCallerExpansions(hub);
    }
    else if (T > 96)
    {
        orograph.PlaceSuperToxicSite(ctr, ctr, true);
        orograph.AddCallerExpansion(STilePos(ctr, ctr));
        orograph.AddCallerExpansion(STilePos(ctr + 1, ctr + 1));
        Game::SExpansionParams hub;
        hub.fSiteCountFactor = 0.75f;
        orograph.PlaceCallerExpansions(hub);
    }

    Game::SStartResourceParams start;
    start.fSiteDistance = 11.0f * 0.6f;
    start.fHutMinDistance = 11.0f * 0.5f;
    start.fHutFactor = 1.2f;
    start.bPathCheck = true;
    orograph.PlaceStartResources(start);
    orograph.MultiplyPiles(12);
    orograph.FinishPlacement();

    if (T > 128 && n >= 1)
    {
        const SPos E(Game::g_pMap->GetWidth(), Game::g_pMap->GetHeight());
        // This is 0.45 of the map's width, between the disc's edge at 0.375 and the map's edge at
        // 0.5.
        const float r = 0.375f * E.x * 1.2f;
        const SPos centre(E.x / 2.0f, E.y / 2.0f);
        const float b = Rng().Random(2.0f * c_fPi);
        const float da = 2.0f * c_fPi / float(n);
        // Shifts the ring by up to 0.3 of a gap either way, about 0.47 radians for four players.
        // The base turn b is a new draw, unrelated to the start angles, so only the equal spacing
        // is fixed.
        const float off = (Rng().Random(0.6f) - 0.3f) * da;
        for (int i = 0; i < n; ++i)
        {
            SPos p = Along(centre, Base::SDir2D(float(i) * da + off + b), r);
            if (!p.IsOnMap())
                continue;
            const STilePos t = p.TilePos();
            orograph.PlaceSites(1, 1, t.x, t.y, 0.0f, false, false);
        }
    }
}

IOrographerator* CreateWheelTypeTerrainGenerator()
{
    // Nothing here keeps the pointer, so the caller has to manage the object's lifetime.
    return new CGenMapWheelImpl();
}

} // namespace Orograph
