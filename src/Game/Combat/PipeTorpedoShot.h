// CPipeTorpedoShot: the one shot that really travels. A pipe torpedo tower fires it along the
// pipes of the map, tile by tile, to its target; it reveals the map around it and explodes at the
// end of its route, or on the first tile of its route whose pipe has gone (unless a warp gate
// stands within a tile). Its route is planned before it is paid for and launched: without a route
// along pipes to the target there is no torpedo.
//
//   CPipeTorpedoShot* p = CPipeTorpedoShot::Plan(pLauncher);   // null: no route
//   if (p && Pay()) p->Launch(); else if (p) p->Discard();
#pragma once

#include "Game/Combat/Shot.h"
#include "Game/World/Vision.h"
#include "base/Stack.h"
#include "outside/Base/Vector2D.h"
#include "outside/Util/TileCurve.h"

namespace Game
{

class CPipeTorpedoShot final : public CShot, public CViewer
{
public:
    static constexpr int c_nPathLimit = 10000;
    static constexpr int c_nExplodeNow = -3;

    // A torpedo with its route planned, not yet launched; null when no route along pipes reaches
    // the launcher's target.
    static CPipeTorpedoShot* Plan(CLauncher* pLauncher);
    // The shell a destroyed tower detonates: it waits unscheduled until it is destroyed.
    static CPipeTorpedoShot* CreateToExplodeNow(CLauncher* pLauncher);
    void Launch(CLauncher* pLauncher);
    // A planned torpedo that is not launched goes.
    void Discard();

    const char16_t* GetDescriptionLead() const override { return u"PipeTorpedo Shot from "; }
    bool IsDestroyed() const override { return CShot::IsDestroyed(); }
    void Destroy() override;
    // Enters the next route point; -2 at the end or where the pipe has gone.
    int OnExecute() override;
    bool OnDone(bool bAborted) override;
    bool OnHit(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt, float fArea) override;
    void CalcPosAndDirection3D(SPos3D& pos, Base::CVector3D& vDirection) const override;

    float GetEyeHeight() const override { return 0.25f; }
    float GetSightRange() const override { return 60.0f; }
    const CViewer* CastToViewer() const override { return this; }
    CViewer* CastToViewer() override { return this; }
    int GetSubType18() const { return 6; }
    int GetStepsLeft() const { return m_cStepsLeft; }
    const Base::TStack<Base::TVector2D<int>>& GetRoute() const { return m_aRoute; }

private:
    CPipeTorpedoShot() = default;
    bool PlanRoute(CLauncher* pLauncher);
    Util::ITileCurves::STileRouteConfig MakeSegment() const;

    int m_cStepsLeft = -1;
    int m_tickLastStep = -1;
    // From its end: element 0 is the destination, the last element the first point entered.
    Base::TStack<Base::TVector2D<int>> m_aRoute;
};

} // namespace Game
