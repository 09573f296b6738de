// The factory kinds with behaviour of their own on top of CFactory:
// - the Barracks (69): drawn and aimed at a third of a tile right of and above its position, and
//   always reporting work queued;
// - the Human Chamber (68) and the Mutant Garage (85): they produce people (gas) into a pool of
//   their own every "PeopleRate" ("GasRate") ticks while in an asset network, and their units
//   draw that resource from the pool and the primary resource from the network;
// - the Super Tank Factory (42): announced to everyone, its units and its death go unreported;
// - the Super Temple (41): announced to everyone, it supports one unit at a time, queues its
//   free design again when that unit goes and takes its units down with itself.
//
//   CBuilding* p = CreateFactoryKind(SCreateParams(MO_HUMAN_CHAMBER, ti, pPlayer));
//
// A chamber refunds what a cancelled unit took: the pool's resource to the pool, the primary
// resource to the network. Saved form: the factory's.
#pragma once

#include "Game/Structures/Factory.h"
#include "base/List.h"

namespace Game
{

class CUnit;

// A factory of the five kinds for the record's type (69, 68, 85, 42, 41); null for other types.
CBuilding* CreateFactoryKind(const SCreateParams& params);
bool IsFactoryKindType(MO_TYPE type);

class CBarracksImpl final : public CFactory
{
public:
    static CBuilding* Create(const SCreateParams& params);

    SPos CalcPos() const override;
    bool IsWorkQueued() const override { return true; }

private:
    CBarracksImpl() = default;
    ~CBarracksImpl() override = default;
};

// The two chambers: one pooled resource each.
class CChamberImpl : public CFactory
{
public:
    int GetPool() const { return m_nPool; }
    RES_TYPE GetPoolResource() const;
    // The research building's lines, then in an asset network the pool's: "People:" or "Gas:",
    // the pool, its help text and the part of the period gone.
    void GetMouseOverInfo(Base::TStack<SStatusLine>& aLines) const override;

    SPos CalcPos() const override;
    // The pool's resource from the pool, the primary resource from the network; the resource
    // the chamber does not pool is not taken.
    bool SpendFromAssetNetwork(const SResources& cost) override;
    void AddToAssetNetwork(const SResources& res) override;
    bool GetResourcesNeeded(SResources* pNeeded) const override;
    // The production event fills the pool; other codes are the factory's.
    void OnGameEvent(int nCode) override;
    // The current task is aborted (and refunded) first; the order goes to the research building.
    void SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue) override;

protected:
    explicit CChamberImpl(MO_TYPE type) : m_type(type) {}
    ~CChamberImpl() override = default;

    // The first production event (after construction).
    void StartProduction();

private:
    int GetEventCode() const;
    int GetPeriod() const;

    MO_TYPE m_type;
    int m_nPool = 0;
    int m_tickLastProduction = 0;
};

class CHumanChamberImpl final : public CChamberImpl
{
public:
    static CBuilding* Create(const SCreateParams& params);

private:
    CHumanChamberImpl();
    ~CHumanChamberImpl() override = default;
};

class CMutantGarageImpl final : public CChamberImpl
{
public:
    static CBuilding* Create(const SCreateParams& params);

private:
    CMutantGarageImpl();
    ~CMutantGarageImpl() override = default;
};

class CSuperTankFactoryImpl final : public CFactory
{
public:
    static CBuilding* Create(const SCreateParams& params);

    void OnUnitCreated(CUnit* pUnit) override;
    void OnKilled(IGamePlayer* pKiller, CAttacker* pAttacker) override;

private:
    CSuperTankFactoryImpl() = default;
    ~CSuperTankFactoryImpl() override = default;
};

class CSuperTempleImpl final : public CFactory
{
public:
    static CBuilding* Create(const SCreateParams& params);

    const Base::TList<CUnit>& GetSupportedUnits() const { return m_aUnits; }

    void OnUnitCreated(CUnit* pUnit) override;
    void OnGameObjDeleted(CGameObj* pObj) override;
    // Its units die with it, by the same killer.
    void OnKilled(IGamePlayer* pKiller, CAttacker* pAttacker) override;
    void Destroy() override;

private:
    CSuperTempleImpl() = default;
    ~CSuperTempleImpl() override;

    // Anything while no unit is supported; nothing while one lives.
    bool CanBuildWith(const CDesign* pDesign, Base::CString* pReason, SBuildTechs& techs) const override;

    Base::TList<CUnit> m_aUnits;
};

} // namespace Game
