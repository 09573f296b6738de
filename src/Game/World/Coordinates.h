// Places on the map. One tile is one world unit: tile (x, y) covers [x, x+1) by [y, y+1) and its
// centre is (x + 0.5, y + 0.5); a world position converts to its tile by truncation.
//
//   STileIndex ti(STilePos(5, 3));        // y * width + x; -1 means no tile
//   STilePos tpos(ti);                     // (5, 3); STilePos(STileIndex(-1)) is (-1, 0)
//   SPos pos = tpos.ToPos();               // (5.5, 3.5)
//
// The map dimensions below are set once by the map when it is built (Map.cpp). The checked
// operations report to the assertion handler and go on with the arithmetic result.
//
// Stream form of a tile index: the column and then the row, each a compact unsigned integer;
// -1 travels as column -1 (the byte 255) and row 0. While stage data is saved or loaded the
// serializer sets a stage offset, and every index but -1 is written shifted by it and read back
// shifted the other way, so that stage data names tiles in the whole mission map.
#pragma once

#include "Game/GameHooks.h"
#include "base/CString.h"
#include "outside/Base/Vector2D.h"

namespace Base
{
class CInStream;
class COutStream;
} // namespace Base

namespace Util
{
class IShortestPathManager;
}

namespace Game
{

class CTile;
class CGameTile;
class CMapObj;
class IGamePlayer;

extern int g_nMapTileWidth;
extern int g_nMapTileHeight;
extern int g_nMapMaxTileX;
extern int g_nMapMaxTileY;
extern int g_cMapTileCount;
// The map's size in world units and its largest clip coordinates, as floats.
extern float g_fMapWidth;
extern float g_fMapHeight;
extern float g_fMapMaxX;
extern float g_fMapMaxY;

// The offset of a mission stage's window inside the whole mission map, applied to tile indices
// while stage data is saved or loaded; the serializer sets it for the duration and clears it.
void SetTileIndexStageOffset(bool bActive, int nLeft = 0, int nTop = 0);


struct STilePos;
struct SPos;

struct STileIndex
{
    int i = -1;

    STileIndex() = default;
    // Reports an index that is neither -1 nor on the map.
    STileIndex(int iIndex);
    // Reports a position off the map.
    explicit STileIndex(const STilePos& tpos);
    // The stream form above; no check.
    explicit STileIndex(Base::CInStream& in);

    operator int() const { return i; }

    bool IsValid() const { return i >= -1 && i < g_cMapTileCount; }
    bool IsOnMap() const { return i >= 0 && i < g_cMapTileCount; }
    SPos ToPos() const;
    CTile* GetTile() const;
    CGameTile* GetGameTile() const;
    void Save(Base::COutStream& out) const;

    // Without any check, for indices that come from outside and are tested by the caller.
    static STileIndex Unchecked(int iIndex)
    {
        STileIndex ti;
        ti.i = iIndex;
        return ti;
    }
};

struct STilePos
{
    int x = 0;
    int y = 0;

    STilePos() = default;
    STilePos(int xIn, int yIn) : x(xIn), y(yIn) {}
    explicit STilePos(STileIndex ti) : x(ti.i % g_nMapTileWidth), y(ti.i / g_nMapTileWidth) {}

    bool operator==(const STilePos& o) const { return x == o.x && y == o.y; }
    bool operator!=(const STilePos& o) const { return !(*this == o); }

    bool IsOnMap() const { return x >= 0 && x < g_nMapTileWidth && y >= 0 && y < g_nMapTileHeight; }
    int TileIndex() const { return y * g_nMapTileWidth + x; }
    // The tile centre; reports a tile off the map.
    SPos ToPos() const;
    CTile* GetTile() const;
    CGameTile* GetGameTile() const;

    void ClipFromBorder();
    // Each margin is the width of the strip kept clear on its side; the upper bound wins. Inline:
    // the map generators' loops of draws clip every site they draw.
    void ClipFromBorder(const Base::TRect<int>& rcMargin)
    {
        x = x < rcMargin.left ? rcMargin.left : x;
        x = x > g_nMapMaxTileX - rcMargin.right ? g_nMapMaxTileX - rcMargin.right : x;
        y = y < rcMargin.top ? rcMargin.top : y;
        y = y > g_nMapMaxTileY - rcMargin.bottom ? g_nMapMaxTileY - rcMargin.bottom : y;
    }

    // Moves pos down (at most 12 rows) onto a tile that lies in a region of the manager; failing
    // that, with a player, to the nearest tile within 10 that the player's reference unit could
    // stand on. False when neither is found (pos then at the rows tried, or as it was with a player).
    static bool AdjustToOpenTile(STilePos& pos, const Util::IShortestPathManager* pManager,
                                 IGamePlayer* pPlayer);

    static float DistSquared(const STilePos& a, const STilePos& b)
    {
        float dx = float(a.x - b.x);
        float dy = float(a.y - b.y);
        return dx * dx + dy * dy;
    }
};

struct SPos
{
    float x = 0.0f;
    float y = 0.0f;

    SPos() = default;
    SPos(float xIn, float yIn) : x(xIn), y(yIn) {}
    explicit SPos(Base::CInStream& in);

    bool operator==(const SPos& o) const { return x == o.x && y == o.y; }
    bool operator!=(const SPos& o) const { return !(*this == o); }

    bool IsOnMap() const { return x >= 0.0f && x < g_fMapWidth && y >= 0.0f && y < g_fMapHeight; }
    // Truncates; reports a point off the map.
    STilePos TilePos() const;
    STileIndex TileIndex() const { return STileIndex(TilePos()); }
    CTile* GetTile() const;
    CGameTile* GetGameTile() const;

    void ClipFromBorder();
    // Only one bound applies: below the left margin the point goes to it, else above the right
    // bound it goes to that, so the lower bound wins when the margins leave no room.
    void ClipFromBorder(const Base::SRect& rcMargin);

    float DistSquared(const SPos& o) const
    {
        float dx = x - o.x;
        float dy = y - o.y;
        return dx * dx + dy * dy;
    }
    float Dist(const SPos& o) const;
    void Save(Base::COutStream& out) const;
};

struct SPosAir
{
    float x = 0.0f;
    float y = 0.0f;
    bool bAir = false;

    SPosAir() = default;
    SPosAir(float xIn, float yIn, bool bAirIn) : x(xIn), y(yIn), bAir(bAirIn) {}
};

struct STilePosAir : STilePos
{
    bool bAir = false;

    STilePosAir() = default;
    STilePosAir(const STilePos& tpos, bool bAirIn) : STilePos(tpos), bAir(bAirIn) {}
    SPosAir WorldPosAir() const;
};

struct SPos3D
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    SPos3D() = default;
    SPos3D(float xIn, float yIn, float zIn) : x(xIn), y(yIn), z(zIn) {}
    explicit SPos3D(Base::CInStream& in);

    SPos Pos() const { return SPos(x, y); }
    // Air when the tile under (x, y) exists and its altitude is below z.
    SPosAir PosAir() const;
    void ClipFromBorder();
    void ClipFromBorder(const Base::SRect& rcMargin);
    void Save(Base::COutStream& out) const;
    // "(x, y, z)" with one decimal each.
    Base::CString GetDescription() const;
};

struct STileRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    STileRect() = default;
    STileRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

    bool operator==(const STileRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }

    void ClipFromBorder();
    void ClipFromBorder(const Base::TRect<int>& rcMargin);
};

// The column and row of a tile index in its stream form, shifted back while stage data is loaded;
// (-1, 0) for the index -1. No check against the map.
STilePos ReadStoredTilePos(Base::CInStream& in);

} // namespace Game
