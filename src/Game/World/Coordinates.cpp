/*
 * Converts between tile indices, tile positions and world positions, clips them to the map, and
 * reads and writes their stored forms. Tile lookups end in an index into the array at
 * g_pFirstTile, and the bounds come from the map's global dimensions. Reading and writing tile
 * indices also depends on the shared stage offset, which must be the same for a save and its load.
 */
#include "Game/World/Coordinates.h"

#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Util/RegionMap.h"

#include <cmath>

namespace Game
{

// While this is null, AdjustToOpenTile has no reference unit and its nearest-tile search is
// skipped.
PFN_GET_REFERENCE_UNIT g_pfnGetReferenceUnit = nullptr;

namespace
{

struct SStageOffset
{
    bool bActive = false;
    int nLeft = 0;
    int nTop = 0;
};

// Shared by ReadStoredTilePos and STileIndex::Save, so it affects every index streamed while it is
// active.
SStageOffset s_stageOffset;

// Column -1 is the stored form of the index -1 and is never shifted.
constexpr int c_nNoColumn = -1;

} // namespace

// Switching the offset off also zeroes it, whatever numbers are passed.
void SetTileIndexStageOffset(bool bActive, int nLeft, int nTop)
{
    s_stageOffset.bActive = bActive;
    s_stageOffset.nLeft = bActive ? nLeft : 0;
    s_stageOffset.nTop = bActive ? nTop : 0;
}

// ---- STileIndex ----

STileIndex::STileIndex(int iIndex) : i(iIndex)
{
    BASE_ASSERT_TEXT(IsValid(), "IsValid()");
}

STileIndex::STileIndex(const STilePos& tpos) : i(tpos.y * g_nMapTileWidth + tpos.x)
{
    BASE_ASSERT_TEXT(IsOnMap(), "IsOnMap()");
}

STilePos ReadStoredTilePos(Base::CInStream& in)
{
    STilePos tpos;
    tpos.x = in.GetCompressedInt();
    tpos.y = in.GetCompressedInt();
    // Returned before the shift, so callers can still recognise the pair as "no tile".
    if (tpos.x == c_nNoColumn && tpos.y == 0)
        return tpos;
    // With an offset of left 10 and top 20, a stored (15, 23) becomes (5, 3). The result may lie
    // outside the stage's window.
    if (s_stageOffset.bActive)
    {
        tpos.x -= s_stageOffset.nLeft;
        tpos.y -= s_stageOffset.nTop;
    }
    return tpos;
}

STileIndex::STileIndex(Base::CInStream& in)
{
    const STilePos tpos = ReadStoredTilePos(in);
    if (tpos.x == c_nNoColumn && tpos.y == 0)
    {
        i = -1;
        return;
    }
    // Stored data: the index wraps as 32-bit arithmetic does, and the map check refuses it.
    i = int(uint32_t(tpos.y) * uint32_t(g_nMapTileWidth) + uint32_t(tpos.x));
}

void STileIndex::Save(Base::COutStream& out) const
{
    // The width test also keeps the division and remainder below from dividing by zero; without a
    // map, any index is written as "no tile".
    if (i == -1 || g_nMapTileWidth <= 0)
    {
        out.PutCompressedInt(uint32_t(c_nNoColumn));
        out.PutCompressedInt(0);
        return;
    }
    int nColumn = i % g_nMapTileWidth;
    int nRow = i / g_nMapTileWidth;
    // The inverse of ReadStoredTilePos: with left 10 and top 20, tile (5, 3) is written as (15,
    // 23).
    if (s_stageOffset.bActive)
    {
        nColumn += s_stageOffset.nLeft;
        nRow += s_stageOffset.nTop;
    }
    out.PutCompressedInt(uint32_t(nColumn));
    out.PutCompressedInt(uint32_t(nRow));
}

SPos STileIndex::ToPos() const
{
    return STilePos(*this).ToPos();
}

CTile* STileIndex::GetTile() const
{
    return GetGameTile();
}

CGameTile* STileIndex::GetGameTile() const
{
    BASE_ASSERT_TEXT(IsValid(), "IsValid()");
    // The index -1 passes the check above but has no tile, so it is reported here and yields null,
    // as does a call made before the tile array exists.
    if (!IsOnMap() || !g_pFirstTile)
    {
        BASE_ASSERT_TEXT(false, "ti.IsValid() && ti >= 0");
        return nullptr;
    }
    return g_pFirstTile + i;
}

// ---- STilePos ----

SPos STilePos::ToPos() const
{
    BASE_ASSERT_TEXT(IsOnMap(), "*this >= 0 && *this < g_pMap->GetTileSize()");
    return SPos(float(x) + 0.5f, float(y) + 0.5f);
}

CTile* STilePos::GetTile() const
{
    return GetGameTile();
}

CGameTile* STilePos::GetGameTile() const
{
    if (!IsOnMap() || !g_pFirstTile)
    {
        BASE_ASSERT_TEXT(false, "x >= 0 && x < m_tposSize.x && y >= 0 && y < m_tposSize.y");
        return nullptr;
    }
    return g_pFirstTile + TileIndex();
}

void STilePos::ClipFromBorder()
{
    x = x < 0 ? 0 : x;
    x = x > g_nMapMaxTileX ? g_nMapMaxTileX : x;
    y = y < 0 ? 0 : y;
    y = y > g_nMapMaxTileY ? g_nMapMaxTileY : y;
}

bool STilePos::AdjustToOpenTile(STilePos& pos, const Util::IShortestPathManager* pManager,
                                IGamePlayer* pPlayer)
{
    const int yStart = pos.y;
    // The walk also ends at the bottom edge of the map. With no manager no row can match, and only
    // the search below can succeed.
    for (int i = 0; i < 12 && pos.IsOnMap(); ++i)
    {
        if (pManager && pManager->GetRegion(Util::STilePos(pos.x, pos.y)) != -1)
            return true;
        ++pos.y;
    }
    if (!pPlayer)
        return false;
    // Goes back to the starting row, so the search is centred on the requested tile and not on
    // where the walk stopped.
    pos.y = yStart;
    CMapObj* pUnit = g_pfnGetReferenceUnit ? g_pfnGetReferenceUnit(pPlayer) : nullptr;
    const STileIndex ti(pos);
    if (!pUnit || !g_pMap || !ti.IsOnMap())
        return false;
    // Bundles the tile test with the unit as its argument; the search receives only a pointer to
    // this local.
    STilePredicateWithArg<bool, const CMapObj*> call{&CGameTile::IsTileNotOccupiedFor, pUnit};
    CGameTile* pTile =
        g_pMap->FindNearestTile(&InvokeTilePredicateWithArg<bool, const CMapObj*>, &call, ti, 10);
    if (!pTile)
        return false;
    pos = pTile->GetTilePos();
    return true;
}

// ---- SPos ----

SPos::SPos(Base::CInStream& in)
{
    x = in.GetFloat();
    y = in.GetFloat();
}

void SPos::Save(Base::COutStream& out) const
{
    out.PutFloat(x);
    out.PutFloat(y);
}

STilePos SPos::TilePos() const
{
    BASE_ASSERT_TEXT(IsOnMap(), "*this >= 0 && *this < Game::g_pMap->GetSize()");
    // The cast truncates toward zero, so (5.9, 3.2) gives (5, 3), but -0.5 would also give 0;
    // hence the check comes first.
    return STilePos(int(x), int(y));
}

CTile* SPos::GetTile() const
{
    return TileIndex().GetTile();
}

CGameTile* SPos::GetGameTile() const
{
    return TileIndex().GetGameTile();
}

namespace
{

// Applies at most one bound, the low one first. If the range is reversed, say 8 to 5, then 6
// becomes 8 and 9 becomes 5.
void ClipInto(float& f, float fLow, float fHigh)
{
    if (f < fLow)
        f = fLow;
    else if (f > fHigh)
        f = fHigh;
}

} // namespace

void SPos::ClipFromBorder()
{
    ClipInto(x, 0.0f, g_fMapMaxX);
    ClipInto(y, 0.0f, g_fMapMaxY);
}

void SPos::ClipFromBorder(const Base::SRect& rcMargin)
{
    ClipInto(x, rcMargin.left, g_fMapMaxX - rcMargin.right);
    ClipInto(y, rcMargin.top, g_fMapMaxY - rcMargin.bottom);
}

float SPos::Dist(const SPos& o) const
{
    return std::sqrt(DistSquared(o));
}

// ---- SPosAir, SPos3D ----

SPosAir STilePosAir::WorldPosAir() const
{
    SPos pos = ToPos();
    return SPosAir(pos.x, pos.y, bAir);
}

SPos3D::SPos3D(Base::CInStream& in)
{
    x = in.GetFloat();
    y = in.GetFloat();
    z = in.GetFloat();
}

void SPos3D::Save(Base::COutStream& out) const
{
    out.PutFloat(x);
    out.PutFloat(y);
    out.PutFloat(z);
}

SPosAir SPos3D::PosAir() const
{
    SPos pos(x, y);
    bool bAir = false;
    // The map test must come before the array access; off the map the result counts as ground. A
    // tile altitude of 1.0 with z at 4.0 is air, while equal heights are ground.
    if (pos.IsOnMap() && g_pFirstTile)
        bAir = g_pFirstTile[STilePos(int(x), int(y)).TileIndex()].GetAltitude() < z;
    return SPosAir(x, y, bAir);
}

void SPos3D::ClipFromBorder()
{
    // Only x and y are clipped; z keeps its value.
    ClipInto(x, 0.0f, g_fMapMaxX);
    ClipInto(y, 0.0f, g_fMapMaxY);
}

void SPos3D::ClipFromBorder(const Base::SRect& rcMargin)
{
    ClipInto(x, rcMargin.left, g_fMapMaxX - rcMargin.right);
    ClipInto(y, rcMargin.top, g_fMapMaxY - rcMargin.bottom);
}

Base::CString SPos3D::GetDescription() const
{
    return Base::CString(35, u"(%1.1f, %1.1f, %1.1f)", double(x), double(y), double(z));
}

// ---- STileRect ----

namespace
{

// Applies the high bound last, so it wins in a reversed range: with 8 to 5 every value ends as 5,
// unlike ClipInto.
void ClipIntInto(int& n, int nLow, int nHigh)
{
    n = n < nLow ? nLow : n;
    n = n > nHigh ? nHigh : n;
}

} // namespace

void STileRect::ClipFromBorder()
{
    ClipIntInto(left, 0, g_nMapMaxTileX);
    ClipIntInto(right, 0, g_nMapMaxTileX);
    ClipIntInto(top, 0, g_nMapMaxTileY);
    ClipIntInto(bottom, 0, g_nMapMaxTileY);
}

void STileRect::ClipFromBorder(const Base::TRect<int>& rcMargin)
{
    // Both edges are held to the same range, so a rectangle wholly outside collapses onto the
    // border. With a largest column of 63 and margins of 4, columns 61 to 70 become 59 to 59.
    ClipIntInto(left, rcMargin.left, g_nMapMaxTileX - rcMargin.right);
    ClipIntInto(right, rcMargin.left, g_nMapMaxTileX - rcMargin.right);
    ClipIntInto(top, rcMargin.top, g_nMapMaxTileY - rcMargin.bottom);
    ClipIntInto(bottom, rcMargin.top, g_nMapMaxTileY - rcMargin.bottom);
}

} // namespace Game
