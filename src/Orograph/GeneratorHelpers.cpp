#include "Orograph/GeneratorHelpers.h"

#include "Game/Game.h"
#include "Game/World/GameMapObj.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/MapObj.h"
#include "Game/World/TileOccupancy.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Processor.h"
#include "outside/Base/Random.h"
#include "outside/Base/Trace.h"
#include "outside/Imagra/Imagra.h"
#include "outside/Morvel/Morvel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <immintrin.h>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <xmmintrin.h>

namespace Orograph
{

using Game::SPos;

namespace
{

bool CollectClosestDistance(Game::CMapObj* pObj, void* pData)
{
    auto* pState = static_cast<std::pair<SPos, float>*>(pData);
    if (const Game::IGameMapObj* pGameObj = pObj->CastToGameMapObj())
        pState->second = std::min(pState->second, pGameObj->GetPos().Dist(pState->first));
    return false;
}

bool CollectPosition(Game::CMapObj* pObj, void* pData)
{
    if (const Game::IGameMapObj* pGameObj = pObj->CastToGameMapObj())
        static_cast<Base::TStack<SPos>*>(pData)->Add(pGameObj->GetPos());
    return false;
}

} // namespace

Base::CRandomNumberGenerator& Rng()
{
    return Game::CGame::RandNumGen();
}

void LoadBrush(Imagra::CPixmap& brush, const char16_t* pszName)
{
    if (brush.Load(Base::CString(pszName), 0))
        return;
    static std::set<std::u16string> s_setMissing;
    if (s_setMissing.insert(pszName).second)
        BASE_TRACE(BASE_TRACE_CHANNEL, 1, u"Brush %s cannot load: the map is made without its stamps\n", pszName);
}

SPos Along(const SPos& pos, const Base::SDir2D& dir, float fDistance)
{
    const Base::CVector2D v = dir.Vector2D();
    return SPos(pos.x + v.x * fDistance, pos.y + v.y * fDistance);
}

float TileDist(const Game::STilePos& a, const Game::STilePos& b)
{
    return std::sqrt(Game::STilePos::DistSquared(a, b));
}

float DistToClosestMapObj(const SPos& pos, int nReach)
{
    std::pair<SPos, float> state(pos, 1e12f);
    Game::g_pMap->ForEachMapObjInCircle(&CollectClosestDistance, &state, pos, float(nReach), 1 << 30);
    return state.second;
}

CMapObjDistances::CMapObjDistances(bool bNearestTiles)
{
    const int cx = Game::g_pMap->GetTileWidth();
    const int cy = Game::g_pMap->GetTileHeight();
    m_cTilesAcross = cx;
    m_cTilesDown = cy;
    m_cCellsAcross = (cx >> c_nCellShift) + 1;
    m_cCellsDown = (cy >> c_nCellShift) + 1;
    m_aCells.resize(size_t(m_cCellsAcross) * size_t(m_cCellsDown));
    // Most tiles are empty: the occupancy bits, a column at a time, pass 64 of them a word
    // without reading their records. The order objects come in changes no answer.
    int cColumnBits = 0;
    size_t cWords = 0;
    const uint64_t* anBits = Game::OccupancyBits(cColumnBits, cWords);
    for (int x = 0; x < cx; ++x)
    {
        if (!anBits)
        {
            for (int y = 0; y < cy; ++y)
                CollectTile(x, y);
            continue;
        }
        const size_t iFirstBit = size_t(x) * size_t(cColumnBits);
        const size_t iEndBit = iFirstBit + size_t(cy);
        for (size_t iWord = iFirstBit / 64; iWord * 64 < iEndBit && iWord < cWords; ++iWord)
        {
            uint64_t bits = anBits[iWord];
            for (; bits; bits &= bits - 1)
            {
                const size_t iBit = iWord * 64 + size_t(std::countr_zero(bits));
                if (iBit >= iFirstBit && iBit < iEndBit)
                    CollectTile(x, int(iBit - iFirstBit));
            }
        }
    }
#ifndef NDEBUG
    size_t cEntries = 0;
    for (const SCell& cell : m_aCells)
        cEntries += cell.aEntries.size();
    size_t cOnTiles = 0;
    for (int i = 0; i < cx * cy; ++i)
    {
        Base::TLinkedList<Game::CMapObj>::Itr it(Game::g_pFirstTile[i].GetObjs());
        for (Game::CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
            cOnTiles += pObj->CastToGameMapObj() ? 1 : 0;
    }
    BASE_ASSERT(cEntries == cOnTiles);
#endif
    for (SCell& cell : m_aCells)
        LayOutPositions(cell);
    CountEmptyRings();
    if (bNearestTiles)
        FindColumnDistances();
}

void CMapObjDistances::FindColumnDistances()
{
    const int cx = m_cTilesAcross;
    const int cy = m_cTilesDown;
    if (cx <= 0 || cy <= 0)
        return;
    // The margins lie farther than any look reaches; a column without an object counts as farther
    // across plus down than any two tiles, which no real distance reaches. Every value is a whole
    // number far below 2^24, exact in floats.
    const int cStride = cx + 2 * c_cRowMargin;
    std::vector<float> af(size_t(cStride) * size_t(cy), 1e9f);
    auto row = [&](int y) { return af.data() + size_t(y) * size_t(cStride) + c_cRowMargin; };
    for (int y = 0; y < cy; ++y)
        std::fill(row(y), row(y) + cx, float(cx + cy));
    for (const SCell& cell : m_aCells)
        for (const SEntry& entry : cell.aEntries)
        {
            // A position off the map has no tile to bound it by.
            if (!(entry.pos.x >= 0.0f && entry.pos.x < float(cx) && entry.pos.y >= 0.0f &&
                  entry.pos.y < float(cy)))
                return;
            row(int(entry.pos.y))[int(entry.pos.x)] = 0.0f;
        }
    // Down, then up, every column; then each distance squared.
    for (int y = 1; y < cy; ++y)
    {
        const float* afAbove = row(y - 1);
        float* afHere = row(y);
        for (int x = 0; x < cx; ++x)
            afHere[x] = std::min(afHere[x], afAbove[x] + 1.0f);
    }
    for (int y = cy - 2; y >= 0; --y)
    {
        const float* afBelow = row(y + 1);
        float* afHere = row(y);
        for (int x = 0; x < cx; ++x)
            afHere[x] = std::min(afHere[x], afBelow[x] + 1.0f);
    }
    for (int y = 0; y < cy; ++y)
    {
        float* afHere = row(y);
        for (int x = 0; x < cx; ++x)
            afHere[x] *= afHere[x];
    }
    m_cRowStride = cStride;
    m_afColumnSquares = std::move(af);
}

int CMapObjDistances::LeastAcrossPlusDown(const float* afRow, int x, int n)
{
    // Every column within n across (and up to three beyond), four at a time: the least of the
    // squares across plus down, each a whole number far below 2^24 and so exact in floats.
    const float* af = afRow + (x - n);
    const __m128 vFour = _mm_set1_ps(4.0f);
    __m128 vAcross = _mm_setr_ps(float(-n), float(1 - n), float(2 - n), float(3 - n));
    __m128 vLeast = _mm_set1_ps(1e9f);
    for (int i = 0; i <= 2 * n; i += 4)
    {
        vLeast = _mm_min_ps(vLeast, _mm_add_ps(_mm_loadu_ps(af + i), _mm_mul_ps(vAcross, vAcross)));
        vAcross = _mm_add_ps(vAcross, vFour);
    }
    vLeast = _mm_min_ps(vLeast, _mm_movehl_ps(vLeast, vLeast));
    vLeast = _mm_min_ss(vLeast, _mm_shuffle_ps(vLeast, vLeast, 1));
    return int(_mm_cvtss_f32(vLeast));
}

namespace
{

// LeastAcrossPlusDown eight columns at a time where the processor has the 256-bit steps; every
// lane's sum is the same single operation, and the least the same whatever the order.
[[gnu::target("avx2"), gnu::noinline]] int LeastAcrossPlusDownWide(const float* afRow, int x, int n)
{
    const float* af = afRow + (x - n);
    const __m256 vEight = _mm256_set1_ps(8.0f);
    __m256 vAcross = _mm256_setr_ps(float(-n), float(1 - n), float(2 - n), float(3 - n), float(4 - n),
                                    float(5 - n), float(6 - n), float(7 - n));
    __m256 vLeast = _mm256_set1_ps(1e9f);
    for (int i = 0; i <= 2 * n; i += 8)
    {
        vLeast =
            _mm256_min_ps(vLeast, _mm256_add_ps(_mm256_loadu_ps(af + i), _mm256_mul_ps(vAcross, vAcross)));
        vAcross = _mm256_add_ps(vAcross, vEight);
    }
    __m128 vHalf = _mm_min_ps(_mm256_castps256_ps128(vLeast), _mm256_extractf128_ps(vLeast, 1));
    vHalf = _mm_min_ps(vHalf, _mm_movehl_ps(vHalf, vHalf));
    vHalf = _mm_min_ss(vHalf, _mm_shuffle_ps(vHalf, vHalf, 1));
    return int(_mm_cvtss_f32(vHalf));
}

const bool s_bWideColumns = Base::HasAvx2();

} // namespace

int CMapObjDistances::NearestTileSquared(int x, int y, int nWithin) const
{
    if (m_afColumnSquares.empty() || x < 0 || x >= m_cTilesAcross || y < 0 || y >= m_cTilesDown)
        return -1;
    const float* afRow = m_afColumnSquares.data() + size_t(y) * size_t(m_cRowStride) + c_cRowMargin;
    const int n = std::clamp(nWithin, 1, c_nMostTilesAway);
    const int nSquared =
        s_bWideColumns ? LeastAcrossPlusDownWide(afRow, x, n) : LeastAcrossPlusDown(afRow, x, n);
#ifndef NDEBUG
    BASE_ASSERT(nSquared == LeastAcrossPlusDown(afRow, x, n) ||
                (nSquared > n * n && LeastAcrossPlusDown(afRow, x, n) > n * n));
#endif
    return nSquared;
}

float CMapObjDistances::RoundUpToEdge(float d, const float* afEdges, int cEdges)
{
    for (int i = 0; i < cEdges; ++i)
        if (d <= afEdges[i])
            return afEdges[i];
    return 1e12f;
}

float CMapObjDistances::DistToClosestRoundedUp(const SPos& pos, int nReach, float fFarEnough,
                                               const float* afEdges, int cEdges) const
{
    float fAnswer = 1e12f;
    if (!RoundUpByNearestTile(pos, nReach, fFarEnough, afEdges, cEdges, fAnswer))
        fAnswer = RoundUpToEdge(DistToClosest(pos, nReach, fFarEnough), afEdges, cEdges);
#ifndef NDEBUG
    BASE_ASSERT(fAnswer == RoundUpToEdge(DistToClosest(pos, nReach, fFarEnough), afEdges, cEdges));
#endif
    return fAnswer;
}

bool CMapObjDistances::RoundUpByNearestTile(const SPos& pos, int nReach, float fFarEnough,
                                            const float* afEdges, int cEdges, float& fAnswer) const
{
    if (m_afColumnSquares.empty() || cEdges <= 0 || !(fFarEnough > 0.0f) ||
        !(pos.x >= 0.0f && pos.x < float(m_cTilesAcross)) || !(pos.y >= 0.0f && pos.y < float(m_cTilesDown)))
        return false;
    const int xTile = int(pos.x);
    const int yTile = int(pos.y);
    // An object's position and this one each lie in their tiles, so they are apart by the tiles'
    // distance give or take the farther corner of this position's tile; a sixty-fourth of a tile
    // covers the rounding of the float distance.
    const double fx = double(pos.x) - double(xTile);
    const double fy = double(pos.y) - double(yTile);
    const double ax = std::max(fx, 1.0 - fx);
    const double ay = std::max(fy, 1.0 - fy);
    const double dSlack = std::sqrt(ax * ax + ay * ay) + 1.0 / 64.0;
    // The nearest tile is looked for only as far as can matter: one farther than the last edge or
    // the distance that counts, by more than the slack, answers none as well.
    const double dMatters = std::min(double(fFarEnough), double(afEdges[cEdges - 1])) + 2.0;
    const int nWithin = std::clamp(int(dMatters), 1, c_nMostTilesAway);
    const int nSquared = NearestTileSquared(xTile, yTile, nWithin);
    const double dMost = std::sqrt(double(nSquared)) + dSlack;
    const double dLeast =
        (nSquared <= nWithin * nWithin ? std::sqrt(double(nSquared)) : double(nWithin)) - dSlack;
    // No object lies near enough to count, or none within the last edge.
    if (dLeast >= double(fFarEnough) || dLeast > double(afEdges[cEdges - 1]))
    {
        fAnswer = 1e12f;
        return true;
    }
    // The nearest tile's object counts when it lies near enough and no test leaves it out.
    if (!(dMost < double(fFarEnough)) || !EveryNearObjectPasses(nReach, fFarEnough))
        return false;
    for (int i = 0; i < cEdges; ++i)
        if (dMost <= double(afEdges[i]))
        {
            if (i > 0 && !(dLeast > double(afEdges[i - 1])))
                return false;
            fAnswer = afEdges[i];
            return true;
        }
    return false;
}

void CMapObjDistances::LayOutPositions(SCell& cell)
{
    const size_t cPadded = (cell.aEntries.size() + 3) / 4 * 4;
    cell.afX.assign(cPadded, std::numeric_limits<float>::infinity());
    cell.afY.assign(cPadded, std::numeric_limits<float>::infinity());
    for (size_t i = 0; i < cell.aEntries.size(); ++i)
    {
        cell.afX[i] = cell.aEntries[i].pos.x;
        cell.afY[i] = cell.aEntries[i].pos.y;
    }
}

void CMapObjDistances::CollectTile(int x, int y)
{
    Base::TLinkedList<Game::CMapObj>::Itr it(Game::g_pFirstTile[y * Game::g_pMap->GetTileWidth() + x].GetObjs());
    for (Game::CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
        // Only game objects count in the walk's answer.
        if (const Game::IGameMapObj* pGameObj = pObj->CastToGameMapObj())
        {
            const SPos pos = pGameObj->GetPos();
            const SPos posCalc = pObj->CalcPos();
            SCell& cell = m_aCells[size_t((y >> c_nCellShift) * m_cCellsAcross + (x >> c_nCellShift))];
            cell.aEntries.push_back(SEntry{x, y, posCalc, pos});
            cell.xLeast = std::min(cell.xLeast, pos.x);
            cell.xMost = std::max(cell.xMost, pos.x);
            cell.yLeast = std::min(cell.yLeast, pos.y);
            cell.yMost = std::max(cell.yMost, pos.y);
            cell.xCalcLeast = std::min(cell.xCalcLeast, posCalc.x);
            cell.xCalcMost = std::max(cell.xCalcMost, posCalc.x);
            cell.yCalcLeast = std::min(cell.yCalcLeast, posCalc.y);
            cell.yCalcMost = std::max(cell.yCalcMost, posCalc.y);
            m_fSpread = std::max({m_fSpread, float(x) - pos.x, pos.x - float(x + 1), float(y) - pos.y,
                                  pos.y - float(y + 1)});
            m_fCalcSpread = std::max(m_fCalcSpread, std::fabs(posCalc.x - pos.x) + std::fabs(posCalc.y - pos.y));
        }
}

void CMapObjDistances::CountEmptyRings()
{
    // Two sweeps of the cells' distance across or down: each cell takes the least of its
    // neighbours' before it plus one, first from the top left, then from the bottom right.
    const int cAcross = m_cCellsAcross;
    const int cDown = m_cCellsDown;
    const int cNone = cAcross + cDown;
    m_acEmptyRings.assign(m_aCells.size(), cNone);
    auto at = [&](int x, int y) -> int& { return m_acEmptyRings[size_t(y * cAcross + x)]; };
    for (int y = 0; y < cDown; ++y)
        for (int x = 0; x < cAcross; ++x)
        {
            int& n = at(x, y);
            if (!m_aCells[size_t(y * cAcross + x)].aEntries.empty())
            {
                n = 0;
                continue;
            }
            if (x > 0)
                n = std::min(n, at(x - 1, y) + 1);
            if (y > 0)
                for (int dx = -1; dx <= 1; ++dx)
                    if (x + dx >= 0 && x + dx < cAcross)
                        n = std::min(n, at(x + dx, y - 1) + 1);
        }
    for (int y = cDown - 1; y >= 0; --y)
        for (int x = cAcross - 1; x >= 0; --x)
        {
            int& n = at(x, y);
            if (x + 1 < cAcross)
                n = std::min(n, at(x + 1, y) + 1);
            if (y + 1 < cDown)
                for (int dx = -1; dx <= 1; ++dx)
                    if (x + dx >= 0 && x + dx < cAcross)
                        n = std::min(n, at(x + dx, y + 1) + 1);
        }
}

float CMapObjDistances::DistToClosest(const SPos& pos, int nReach, float fFarEnough) const
{
    SSquare square;
    if (!SquareOf(pos, nReach, square))
        return 1e12f;
    square.bNearPass = EveryNearObjectPasses(nReach, fFarEnough);
    // A square of few cells is looked through whole: rings would cost more than they save.
    const int cCells = (square.xCellLast - square.xCellFirst + 1) * (square.yCellLast - square.yCellFirst + 1);
    if (cCells <= c_cCellsScannedWhole)
        return DistToClosestOverAllCells(square, pos, fFarEnough);
    // Cells in rings around the centre's cell, so that the closest object turns up early and the
    // rings beyond it need no look: their objects lie farther than the best found.
    const int xMid = std::clamp(int(pos.x) >> c_nCellShift, square.xCellFirst, square.xCellLast);
    const int yMid = std::clamp(int(pos.y) >> c_nCellShift, square.yCellFirst, square.yCellLast);
    const int cRings = std::max({xMid - square.xCellFirst, square.xCellLast - xMid, yMid - square.yCellFirst,
                                 square.yCellLast - yMid});
    // Until an object turns up, the rings and boxes beyond the distance that counts need no look.
    SClosest closest{fFarEnough * fFarEnough};
    const double dGapOfFirstRing = RingGap(pos, xMid, yMid);
    // The rings before the first with an object find nothing, and the gap only grows outwards:
    // a question that would stop in them stops at that ring as well, with nothing found.
    const int rFirst = std::min(m_acEmptyRings[size_t(yMid * m_cCellsAcross + xMid)], cRings + 1);
    for (int r = rFirst; r <= cRings; ++r)
    {
        // Each ring lies a cell farther out on every side; the sum is exact, as every term is.
        const double dGap = dGapOfFirstRing + double(r) * double(1 << c_nCellShift);
        if (dGap > 0.0 && dGap * dGap > double(closest.fLeastSquared))
            break;
        // The ring's rows above and below, then its columns left and right between them: the
        // least square is the same whichever order the cells come in.
        const int xFirst = std::max(xMid - r, square.xCellFirst);
        const int xLast = std::min(xMid + r, square.xCellLast);
        if (yMid - r >= square.yCellFirst)
            for (int xCell = xFirst; xCell <= xLast; ++xCell)
                ScanCell(xCell, yMid - r, pos, square, closest);
        if (r == 0)
            continue;
        if (yMid + r <= square.yCellLast)
            for (int xCell = xFirst; xCell <= xLast; ++xCell)
                ScanCell(xCell, yMid + r, pos, square, closest);
        const int yFirst = std::max(yMid - r + 1, square.yCellFirst);
        const int yLast = std::min(yMid + r - 1, square.yCellLast);
        if (xMid - r >= square.xCellFirst)
            for (int yCell = yFirst; yCell <= yLast; ++yCell)
                ScanCell(xMid - r, yCell, pos, square, closest);
        if (xMid + r <= square.xCellLast)
            for (int yCell = yFirst; yCell <= yLast; ++yCell)
                ScanCell(xMid + r, yCell, pos, square, closest);
    }
    const float d = closest.bFound ? std::min(1e12f, std::sqrt(closest.fLeastSquared)) : 1e12f;
#ifndef NDEBUG
    BASE_ASSERT(d == DistToClosestOverAllCells(square, pos, fFarEnough));
#endif
    return d;
}

bool CMapObjDistances::SquareOf(const SPos& pos, int nReach, SSquare& square) const
{
    // The square and the circle test of the map's circle walk (CMapImpl::ForEachMapObjInCircle).
    const float fRadius = float(nReach);
    const int nSquare = int(std::ceil(fRadius));
    const int xCentre = int(pos.x);
    const int yCentre = int(pos.y);
    square.fRadiusSquared = fRadius * fRadius;
    square.xFirst = std::max(xCentre - nSquare, 0);
    square.yFirst = std::max(yCentre - nSquare, 0);
    square.xLast = std::min(xCentre + nSquare, Game::g_pMap->GetTileWidth() - 1);
    square.yLast = std::min(yCentre + nSquare, Game::g_pMap->GetTileHeight() - 1);
    if (square.xFirst > square.xLast || square.yFirst > square.yLast)
        return false;
    square.xCellFirst = square.xFirst >> c_nCellShift;
    square.yCellFirst = square.yFirst >> c_nCellShift;
    square.xCellLast = square.xLast >> c_nCellShift;
    square.yCellLast = square.yLast >> c_nCellShift;
    return true;
}

bool CMapObjDistances::EveryNearObjectPasses(int nReach, float fFarEnough) const
{
    // An object the square leaves out lies on a tile more than the reach's whole tiles across or
    // down from the position's, so its position lies farther than the reach less its spread; one
    // the circle leaves out tests a point farther than the reach, so its position lies farther
    // than the reach less the calculated point's spread. A tile of margin covers the rounding of
    // the float sums: such objects lie farther than fFarEnough and count as none.
    return double(fFarEnough) + double(std::max(m_fSpread, m_fCalcSpread)) + 1.0 <= double(nReach);
}

void CMapObjDistances::ScanCell(int xCell, int yCell, const SPos& pos, const SSquare& square,
                                SClosest& closest) const
{
    const SCell& cell = m_aCells[size_t(yCell * m_cCellsAcross + xCell)];
    if (cell.aEntries.empty())
        return;
    // Float subtraction and squaring keep order, so no object of the cell lies nearer than its
    // box: a box as far as the best found holds nothing better.
    const float dx = std::max({cell.xLeast - pos.x, pos.x - cell.xMost, 0.0f});
    const float dy = std::max({cell.yLeast - pos.y, pos.y - cell.yMost, 0.0f});
    if (!(dx * dx + dy * dy < closest.fLeastSquared))
        return;
    // For the same reason every object passes the circle test when the far corner of the box of
    // what it tests does; the square test by tiles when the cell's tiles lie in the square.
    const int xTileFirst = xCell << c_nCellShift;
    const int yTileFirst = yCell << c_nCellShift;
    const int cTilesLess = (1 << c_nCellShift) - 1;
    const float dxFar = std::max(pos.x - cell.xCalcLeast, cell.xCalcMost - pos.x);
    const float dyFar = std::max(pos.y - cell.yCalcLeast, cell.yCalcMost - pos.y);
    if (square.bNearPass ||
        (xTileFirst >= square.xFirst && xTileFirst + cTilesLess <= square.xLast && yTileFirst >= square.yFirst &&
         yTileFirst + cTilesLess <= square.yLast && dxFar * dxFar + dyFar * dyFar <= square.fRadiusSquared))
        ScanEntriesInside(cell, pos, closest);
    else
        ScanEntries(cell, pos, square, closest);
}

void CMapObjDistances::ScanEntriesInside(const SCell& cell, const SPos& pos, SClosest& closest)
{
    // Four squares at once, each by the same float steps as SPos::DistSquared; the squares are
    // never NaN nor below zero, so the least of them is the same in any order.
    const __m128 xPos = _mm_set1_ps(pos.x);
    const __m128 yPos = _mm_set1_ps(pos.y);
    __m128 least = _mm_set1_ps(closest.fLeastSquared);
    for (size_t i = 0; i < cell.afX.size(); i += 4)
    {
        const __m128 dx = _mm_sub_ps(_mm_loadu_ps(cell.afX.data() + i), xPos);
        const __m128 dy = _mm_sub_ps(_mm_loadu_ps(cell.afY.data() + i), yPos);
        least = _mm_min_ps(least, _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)));
    }
    least = _mm_min_ps(least, _mm_movehl_ps(least, least));
    least = _mm_min_ss(least, _mm_shuffle_ps(least, least, 1));
    const float fLeastSquared = _mm_cvtss_f32(least);
#ifndef NDEBUG
    float fPlain = closest.fLeastSquared;
    for (const SEntry& entry : cell.aEntries)
        fPlain = std::min(fPlain, entry.pos.DistSquared(pos));
    BASE_ASSERT(fPlain == fLeastSquared);
#endif
    if (fLeastSquared < closest.fLeastSquared)
    {
        closest.fLeastSquared = fLeastSquared;
        closest.bFound = true;
    }
}

void CMapObjDistances::ScanEntries(const SCell& cell, const SPos& pos, const SSquare& square, SClosest& closest)
{
    for (const SEntry& entry : cell.aEntries)
    {
        if (entry.x < square.xFirst || entry.x > square.xLast || entry.y < square.yFirst || entry.y > square.yLast)
            continue;
        const float dx = entry.posCalc.x - pos.x;
        const float dy = entry.posCalc.y - pos.y;
        if (!(dx * dx + dy * dy <= square.fRadiusSquared))
            continue;
        // The root rises with its argument, so the least distance is the root of the least square.
        const float fSquared = entry.pos.DistSquared(pos);
        if (fSquared < closest.fLeastSquared)
        {
            closest.fLeastSquared = fSquared;
            closest.bFound = true;
        }
    }
}

double CMapObjDistances::RingGap(const SPos& pos, int xMid, int yMid) const
{
    // A cell of ring r lies r cells or more from the middle one across or down; its objects' tiles
    // are beyond the middle cell's neighbours on that side and their positions within the spread of
    // their tiles. A whole tile of margin covers the rounding of the float sums. Every term is a
    // float or a small whole number of cells, so the double sums are exact.
    const double dCell = double(1 << c_nCellShift);
    const double dSpread = double(m_fSpread) + 1.0;
    const double dLeft = double(pos.x) - (double(xMid + 1) * dCell + dSpread);
    const double dRight = double(xMid) * dCell - dSpread - double(pos.x);
    const double dUp = double(pos.y) - (double(yMid + 1) * dCell + dSpread);
    const double dDown = double(yMid) * dCell - dSpread - double(pos.y);
    return std::min({dLeft, dRight, dUp, dDown});
}

float CMapObjDistances::DistToClosestOverAllCells(const SSquare& square, const SPos& pos, float fFarEnough) const
{
    SClosest closest{fFarEnough * fFarEnough};
    for (int yCell = square.yCellFirst; yCell <= square.yCellLast; ++yCell)
        for (int xCell = square.xCellFirst; xCell <= square.xCellLast; ++xCell)
            ScanEntries(m_aCells[size_t(yCell * m_cCellsAcross + xCell)], pos, square, closest);
    return closest.bFound ? std::min(1e12f, std::sqrt(closest.fLeastSquared)) : 1e12f;
}

void CollectMapObjPositions(Base::TStack<SPos>& aOut)
{
    const Game::STileRect rc(0, 0, Game::g_pMap->GetTileWidth() - 1, Game::g_pMap->GetTileHeight() - 1);
    Game::g_pMap->ForEachMapObjInRect(&CollectPosition, &aOut, rc, 1 << 30);
}

float DistToClosest(const SPos& pos, const Base::TStack<SPos>& aPositions)
{
    if (aPositions.IsEmpty())
        return 1e12f;
    // The root rises with its argument, so the least distance is the root of the least square.
    float fLeastSquared = aPositions[0].DistSquared(pos);
    for (int i = 1; i < aPositions.Count(); ++i)
        fLeastSquared = std::min(fLeastSquared, aPositions[i].DistSquared(pos));
    return std::min(1e12f, std::sqrt(fLeastSquared));
}

void CPositionCells::Collect(const Base::TStack<SPos>& aPositions)
{
    m_cCellsAcross = (Game::g_pMap->GetTileWidth() >> c_nCellShift) + 1;
    m_cCellsDown = (Game::g_pMap->GetTileHeight() >> c_nCellShift) + 1;
    m_aaCells.assign(size_t(m_cCellsAcross) * size_t(m_cCellsDown), {});
    // A position off the map goes to the border cell, which every question reaching past the
    // border visits.
    for (int i = 0; i < aPositions.Count(); ++i)
        m_aaCells[size_t(CellRow(aPositions[i].y) * m_cCellsAcross + CellColumn(aPositions[i].x))].push_back(
            aPositions[i]);
}

int CPositionCells::CellColumn(float x) const
{
    return std::clamp(int(std::floor(x)) >> c_nCellShift, 0, m_cCellsAcross - 1);
}

int CPositionCells::CellRow(float y) const
{
    return std::clamp(int(std::floor(y)) >> c_nCellShift, 0, m_cCellsDown - 1);
}

bool CPositionCells::IsAnyWithin(const SPos& pos, float fDist) const
{
    // The root rises with its argument, so the closest lies within the distance exactly when
    // some position does; the cells reach a tile past it.
    const float fReach = fDist + 1.0f;
    for (int yCell = CellRow(pos.y - fReach); yCell <= CellRow(pos.y + fReach); ++yCell)
        for (int xCell = CellColumn(pos.x - fReach); xCell <= CellColumn(pos.x + fReach); ++xCell)
            for (const SPos& p : m_aaCells[size_t(yCell * m_cCellsAcross + xCell)])
                if (std::sqrt(p.DistSquared(pos)) <= fDist)
                    return true;
    return false;
}

void LevelStroke(Morvel::IHeightmap& heightmap, int x0, int y0, int x1, int y1, float fInner, float fOuter,
                 float fHeight)
{
    const int nReach = int(std::ceil(fOuter));
    const float vx = float(x1 - x0);
    const float vy = float(y1 - y0);
    const float fLengthSq = vx * vx + vy * vy;
    for (int sy = std::max(0, std::min(y0, y1) - nReach); sy <= std::min(heightmap.GetHeight() - 1, std::max(y0, y1) + nReach); ++sy)
        for (int sx = std::max(0, std::min(x0, x1) - nReach); sx <= std::min(heightmap.GetWidth() - 1, std::max(x0, x1) + nReach); ++sx)
        {
            const float wx = float(sx - x0);
            const float wy = float(sy - y0);
            const float t = fLengthSq > 0.0f ? std::clamp((wx * vx + wy * vy) / fLengthSq, 0.0f, 1.0f) : 0.0f;
            const float d = std::hypot(wx - t * vx, wy - t * vy);
            if (d >= fOuter)
                continue;
            const float fShare = d <= fInner ? 1.0f : (fOuter - d) / (fOuter - fInner);
            const float h = heightmap.GetHeightAt(sx, sy);
            heightmap.SetHeightAt(sx, sy, h + fShare * (fHeight - h));
        }
}

void LevelDisc(Morvel::IHeightmap& heightmap, int x, int y, float fInner, float fOuter, float fHeight)
{
    LevelStroke(heightmap, x, y, x, y, fInner, fOuter, fHeight);
}

} // namespace Orograph
