// Vision: what each team sees. A viewer (the CViewer part of a unit, building or shot) adds one to
// its team's vision count of every tile its sight rays reach, and takes it off again when it
// moves, dies or loses sight. Sight runs along one precomputed table of rays (the Bresenham lines
// from the centre to the points of a radius-10 circle, plus the centre alone) and is blocked by
// higher ground and higher objects: a tile is seen when its slope from the eye is not below the
// steepest slope met so far on the ray, with a tolerance of 0.03.
//
// Removing repeats the placing walk on the same terrain, so it takes off exactly what was added;
// whoever changes a tile's sight altitude withdraws the viewers around it first and places them
// again after (the map object's tile move does).
//
// Viewers that move a little are re-plotted lazily: at most 10 every 20 ticks; a move of about
// 4.44 tiles or more is re-plotted at once. A lingering sight record (CLOSGhost) keeps a vision
// on the old spot for its delay after a viewer leaves.
#pragma once

#include "Game/GameHooks.h"
#include "Game/World/MapObj.h"
#include "GameBase/TimeLine.h"
#include "base/List.h"

namespace Game
{

class IGameTeam;

extern int g_cLOSAdds;
extern int g_cLOSSkipped;

class CViewer : public virtual CMapObj
{
public:
    CViewer() = default;
    ~CViewer() override;

    virtual float GetEyeHeight() const = 0;
    virtual void OnVisionPlaced() {}
    // False keeps the vision plotted when the viewer lets go of it (buildings plot their own).
    virtual bool ReleasesVision(bool bLeaveGhost, STileIndex ti)
    {
        (void)bLeaveGhost;
        (void)ti;
        return true;
    }

    const CViewer* CastToViewer() const override { return this; }
    CViewer* CastToViewer() override { return this; }

    void PlaceVision() { PlaceVision(GetTileIndex()); }
    void PlaceVision(STileIndex ti);
    void RemoveVision(bool bLeaveGhost);
    void RemoveVisionWithGhost() { RemoveVision(true); }
    void RemoveVisionFrom(bool bLeaveGhost, STileIndex ti);
    // Places at the new tile before removing from the old one, so tiles seen from both never drop
    // to explored in between.
    void MoveVision(STileIndex ti);
    void OnViewerMoved(const STilePos& tposNew);

    STileIndex GetVisionTile() const { return m_tiViewer; }
    bool IsPendingReplot() const { return m_bPending; }

private:
    friend class CLOSScheduler;
    bool m_bPending = false;
    STileIndex m_tiViewer;
};

// A lingering sight record's face for the map object's tile move.
class ILOSGhost
{
public:
    virtual void RemoveGhostVision() = 0;
    virtual void AddGhostVision() = 0;

protected:
    ~ILOSGhost() = default;
};

// ---- team-level operations on tiles ----
void AddTileVision(const IGameTeam* pTeam, STileIndex ti);
void RemoveTileVision(const IGameTeam* pTeam, STileIndex ti);
void ExploreTile(STileIndex ti, const IGameTeam* pTeam);
void ExploreTileForAllTeams(STileIndex ti);
void AddVisionAt(const IGameTeam* pTeam, float fEyeHeight, STileIndex ti);
void RemoveVisionAt(const IGameTeam* pTeam, float fEyeHeight, STileIndex ti);
// While frozen (a game being destroyed) no sight is plotted or withdrawn and no viewer re-plotted:
// the counts live in the game's teams and the records in its last-seen lists, which the
// destruction removes whole; the trace sum starts afresh when the next game launches and no
// checksum is taken in between, so nothing reads them after.
void FreezeVision(bool bFrozen);
bool IsVisionFrozen();

// Times a stretch of vision work with the "LOS" timer: the outermost of nested scopes starts and
// stops it, so that a viewer's move or the re-plot of every viewer near a changed tile reads the
// clock twice in all, not twice for each sight plotted or withdrawn.
class CVisionTiming
{
public:
    CVisionTiming();
    ~CVisionTiming();
    CVisionTiming(const CVisionTiming&) = delete;
    CVisionTiming& operator=(const CVisionTiming&) = delete;
};


// ---- lingering sight ----
// False while the game is being destroyed. An immediate record fires at once and then waits its
// delay; otherwise it expires after the delay.
bool CreateLOSGhost(bool bImmediate, int ticksDelay, STileIndex ti, float fEyeHeight, const IGameTeam* pTeam);
// The records whose tile centre lies within 13 tiles of the tile's centre; with bRemove each
// withdraws its vision.
void CollectLOSGhostsNear(STileIndex ti, Base::TList<ILOSGhost>& aGhosts, bool bRemove);
int CountLOSGhosts();

// ---- set-up and scheduling ----
void InitLOSRays();
void CreateLOSScheduler(int cTeams);
// The lazy re-plot, run every tick from the pre-tick hook.
void UpdateLOSScheduler();
void DestroyLOSState();

} // namespace Game
