// Fire fighters: the part of a fire truck that puts out its team's fires. A scanner leaves a
// pooled marker (kind 2) on every tile around the truck; NotifyFireFighters reports a burning
// object to the fighters with a marker on its tile, and the fighter's worker, every 100 ticks
// while it knows of candidates, sprays (dousing) the most urgent ones, as many as it has hoses:
//
//   CFireFighterImpl* p = CFireFighterImpl::Create(pTruck);
//   p->SetCentreTile(pTruck->GetTile());       // the truck moves it with itself
//   NotifyFireFighters(pBurning, false, false); // a report starts the dousing step
//   ...
//   p->Destroy();
//
// Hoses and range come with the Fire Station tech (116) at level L: L + 1 hoses, radius 2L + 6.
#pragma once

#include "Game/World/Marker.h"
#include "Game/World/Scanner.h"
#include "GameBase/GameTech.h"
#include "GameBase/Worker.h"
#include "base/Hash.h"
#include "base/List.h"
#include "base/Pool.h"

namespace Game
{

class CAttackee;
class CFireFighterImpl;
class CGameTile;
class CMapObj;
class IGameMapObj;
struct STechChange;

constexpr int c_nFireFighterMarkerKind = 2;
constexpr int c_nTechFireStation = 116;

class IFireFighter : public CScanner
{
public:
    virtual CMapObj* GetTruck() const = 0;
    virtual Base::CString GetFighterDescription() const = 0;
    virtual void Destroy() = 0;
    virtual void SetDisabled(bool bDisabled) = 0;
    virtual int GetHoseCount() const = 0;
    virtual int GetLevel() const = 0;
    virtual void GetDousedObjs(Base::TList<IGameMapObj>& aObjs) const = 0;
    virtual bool IsTechRelevant(GAME_TECH tech) const = 0;
    virtual void OnTechApplied(const STechChange& change) = 0;
};

struct SFireFighterMarker final : public Base::TPooledWithInheritance<SFireFighterMarker, CMarker>
{
    SFireFighterMarker(CFireFighterImpl* pFighterIn, int idIn, int tickIn, CMapObj* pTruckIn);
    int GetKind() const override { return c_nFireFighterMarkerKind; }

    CFireFighterImpl* pFighter;
    int id;
    int tickCreated;
    CMapObj* pTruck;

    static Base::TPool<SFireFighterMarker> s_pool;
};

class CFireFighterImpl final : public IFireFighter, public CSimpleWorker
{
public:
    static CFireFighterImpl* Create(CMapObj* pTruck);

    // ---- scanner ----
    void RemoveMarkerFromTile(CGameTile* pTile) override;
    void AddMarkerToTile(CGameTile* pTile) override;

    // ---- IFireFighter ----
    CMapObj* GetTruck() const override { return m_pTruck; }
    Base::CString GetFighterDescription() const override { return Base::CString(u"FireFighter"); }
    void Destroy() override;
    void SetDisabled(bool bDisabled) override;
    int GetHoseCount() const override { return m_cHoses; }
    int GetLevel() const override { return m_nLevel; }
    void GetDousedObjs(Base::TList<IGameMapObj>& aObjs) const override;
    bool IsTechRelevant(GAME_TECH tech) const override { return tech == c_nTechFireStation; }
    void OnTechApplied(const STechChange& change) override;
    // 0 while disabled, else 2 × level + 6.
    int GetScanRange() const { return m_bDisabled ? 0 : 2 * m_nLevel + 6; }
    bool IsDisabled() const { return m_bDisabled; }

    // ---- worker ----
    int OnBegin() override { return 0; }
    int OnExecute() override { return DouseStep(); }
    bool OnDone(bool) override { return false; }
    Base::CString GetDescription() const override { return GetFighterDescription(); }
    bool IsDestroyed() const override { return m_bDestroyed; }

    // A fire on a tile the fighter marks: remembered, and the dousing step starts when idle.
    void OnFireDetected(CAttackee* pAttackee, bool bAlert, bool bAssign);
    bool IsKnownFire(CAttackee* pAttackee) const { return m_aKnownFires.Find(pAttackee); }
    const Base::TList<CAttackee>& GetDousing() const { return m_aDousing; }

private:
    explicit CFireFighterImpl(CMapObj* pTruck) : m_pTruck(pTruck) {}
    ~CFireFighterImpl() override = default;

    // Chooses the objects sprayed until the next step: 100, or -2 when nothing is left.
    int DouseStep();
    void ReleaseDousing();
    void ForgetFire(CAttackee* pAttackee);
    bool HasMarkerOn(const CGameTile* pTile) const;
    void OnDestroy();

    CMapObj* m_pTruck;
    Base::THash<CAttackee*> m_aKnownFires{0, nullptr, 0.75f};
    Base::TList<CAttackee> m_aDousing;
    Base::TList<CAttackee> m_aWork;
    int m_cHoses = 0;
    int m_nLevel = 0;
    bool m_bDisabled = false;
    bool m_bDestroyed = false;
};

} // namespace Game
