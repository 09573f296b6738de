// Scanners: watchers of the tiles within a radius of a centre tile. A scanner leaves a marker on
// every tile of its filled circle, so that a tile knows who watches it and an object entering or
// leaving a tile can tell its watchers at once. Moving by one tile only touches the difference
// between the old and new circles (cached per radius for the game).
//
//   scanner.SetRange(5);
//   scanner.SetCentreTile(pTile);      // registers; a later one-tile step moves incrementally
//   scanner.SetCentreTile(nullptr);    // unregisters; a scanner must be unregistered before it goes
#pragma once

#include "Game/GameHooks.h"
#include "Game/World/Coordinates.h"
#include "Game/World/Marker.h"
#include "base/List.h"
#include "base/Pool.h"
#include "outside/Base/Direction.h"

#include <cstdint>

namespace Game
{

class CGameTile;
class CMapObj;
class IGameTeam;

constexpr int c_cScannerBatch = 512;

class CScanner
{
public:
    CScanner() = default;
    CScanner(const CScanner&) = delete;
    CScanner& operator=(const CScanner&) = delete;
    virtual ~CScanner() = default;

    virtual void RemoveMarkerFromTile(CGameTile* pTile) = 0;
    virtual void AddMarkerToTile(CGameTile* pTile) = 0;
    virtual void OnScanChanged() {}
    // A step's tiles on the map, in the order their markers change, handed over in batches, so
    // that a scanner can ask ahead for the memory it will touch and do once what its tiles share.
    // By default each tile's marker in turn. A batch holds at most c_cScannerBatch tiles.
    virtual void AddMarkersToTiles(CGameTile* const* apTiles, int cTiles);
    virtual void RemoveMarkersFromTiles(CGameTile* const* apTiles, int cTiles);

    int GetRange() const { return m_nRadius; }
    CGameTile* GetCentreTile() const { return m_pTileLast; }
    void SetCentreTile(CGameTile* pTile);
    void SetRange(int nRadius);
    void Register(CGameTile* pTile);
    void Unregister();
    void MoveOneStep(Base::CTileDir dir, CGameTile* pTileNew);
    // Whether the tile lies within the circle around the centre (none while unregistered). While
    // a step or a registration is under way (IsMoving) the markers are part moved and may differ.
    bool CircleHolds(const CGameTile* pTile) const;
    bool IsMoving() const { return m_bAlreadyProcessing; }
    // While a step's markers leave their tiles: whether the step goes back the way the last one
    // came, so that the tiles left are those the last step entered.
    bool IsTurningBack() const { return m_bTurningBack; }
    // Every tile of the map within the circle around the centre.
    void CollectTiles(Base::TList<CGameTile>& aTiles) const;

protected:
    // While a one-tile step's markers leave their tiles and are laid on those entered: the tiles
    // entered, when they make one batch (else none), so that their memory can be asked for while
    // the markers leave, and not again when they are laid.
    int GetEnteringAhead(CGameTile* const*& apTiles) const
    {
        if (s_ahead.pScanner != this)
            return 0;
        apTiles = s_ahead.apTiles;
        return s_ahead.cTiles;
    }

private:
    // The circle-set offsets given, which reach at most nReach tiles from the centre, and the
    // same as steps through the map's array.
    void AddAll(const void* pOffsets, const void* pDeltas, int nReach);
    void RemoveAll(const void* pOffsets, const void* pDeltas, int nReach);

    int m_nRadius = 0;
    CGameTile* m_pTileLast = nullptr;
    // While registered: the centre's position.
    STilePos m_tposCentre;
    bool m_bAlreadyProcessing = false;
    bool m_bTurningBack = false;
    // The direction of the last step since the scanner was registered, or -1.
    int m_iLastStepDir = -1;

    // The step under way whose entered tiles are known ahead (kept for the game, not the scanner,
    // so that a scanner stays small; a step within another's keeps the outer one's).
    struct SEnteringAhead
    {
        const CScanner* pScanner = nullptr;
        CGameTile* const* apTiles = nullptr;
        int cTiles = 0;
    };
    static SEnteringAhead s_ahead;
};

// A scanner whose markers (kind 9) tell it of every object that enters or leaves its range:
// the base of healers and the other trackers.
class CTracker : public CScanner
{
public:
    virtual void OnObjectEnteredRange(CMapObj* pObj) = 0;
    virtual void OnObjectLeftRange(CMapObj* pObj) = 0;

    void AddMarkerToTile(CGameTile* pTile) override;
    void RemoveMarkerFromTile(CGameTile* pTile) override;
};

constexpr int c_nTrackerMarkerKind = 9;

class CTrackerMarker : public Base::TPooledWithInheritance<CTrackerMarker, CMarker>
{
public:
    explicit CTrackerMarker(CTracker* pOwner) : m_pOwner(pOwner) {}
    int GetKind() const override { return c_nTrackerMarkerKind; }
    CTracker* GetOwner() const { return m_pOwner; }

    static Base::TPool<CTrackerMarker> s_pool;

private:
    CTracker* m_pOwner;
};

// A scanner of one marker kind whose markers carry a context value that identifies them.
class CSimpleScanner : public CScanner
{
public:
    CSimpleScanner(int nKind, intptr_t context) : m_nKind(nKind), m_context(context) {}
    void AddMarkerToTile(CGameTile* pTile) override;
    void RemoveMarkerFromTile(CGameTile* pTile) override;

private:
    int m_nKind;
    intptr_t m_context;
};

// Marks the tiles within the detection range as detected by the unit's team.
class CDetector : public CScanner
{
public:
    explicit CDetector(CMapObj* pUnit);
    ~CDetector() override;
    void AddMarkerToTile(CGameTile* pTile) override { DetectTile(pTile); }
    void RemoveMarkerFromTile(CGameTile*) override {}
    void DetectTile(CGameTile* pTile);

private:
    CMapObj* m_pUnit;
};


// Tells every tracker watching the tile that the object entered or left it.
void NotifyTrackersOfObject(CMapObj* pObj, CGameTile* pTile, bool bEntering);
// Frees the circle cache (game destruction).
void DestroyScannerCircles();

} // namespace Game
