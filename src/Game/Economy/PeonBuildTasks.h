// The peon's building tasks: a site plan is realised into a construction yard (kind 19) once
// the peon carries the grunk the plan's type costs; a yard is built (kind 20): the peon fetches
// what the yard still needs when no network delivers it, then works for the ticks left, and the
// yard gives way to the finished structure; a structure is repaired (21) or disassembled (22)
// every 100 ticks; a hut is converted into a building (23).
//
//   pWorker->Execute(new CBuildStructureTask(pPeon, pYard), false);
//
// Save records after the kind byte: 19 the int32 plan id; 20 the int32 yard id and the int32
// start tick; 21 and 22 the int32 structure id, the repair also its float cost carry; 23 the
// int32 hut id and the compact target type (0: a fortification). A loaded
// task whose object is gone ends at once; an id naming an object of another kind throws
// "invalid save file LUF799".
#pragma once

#include "Game/World/Coordinates.h"
#include "Game/World/MapObjType.h"
#include "GameBase/Worker.h"
#include "base/Smart.h"

namespace Game
{

class CAssetNetwork;
class CAttackee;
class CHut;
class CMapObj;
class CConstructionYard;
class CPeonImpl;
class CSitePlan;
class CStructure;

class CBuildSitePlanTask final : public ITask
{
public:
    static constexpr int c_cRetries = 5;

    CBuildSitePlanTask(CPeonImpl* pPeon, int idPlan);
    static ITask* Load(CWorker* pWorker, Base::CDualInBuffer& in, SDivert& divert);

    int OnBegin() override;
    int OnExecute() override { return c_nStepDone; }
    bool OnInterrupt(int nKind, bool bForce) override;
    int OnReloadCurrentTask(int ticks, Base::CDualInBuffer& diverted) override;
    void SaveTask(Base::CDualOutBuffer& out) override;
    Base::CString GetDescription() const override;
    // "Build Site Plan %s" with the plan's description or "(gone)", cut at 200.
    void AppendDescription(Base::CTextBuffer& text) const override;
    int GetPlanId() const { return m_idPlan; }

private:
    CSitePlan* GetPlan() const;
    // -1 while the grunk is being fetched, -3 when the plan cannot be worked on.
    int FetchGrunk(CSitePlan* pPlan, int nCost);

    CPeonImpl* m_pPeon;
    int m_idPlan;
    int m_cRetries = c_cRetries;
};

class CBuildStructureTask final : public ITask
{
public:
    static constexpr int c_cRetries = 5;

    // The yard's builder becomes the peon.
    CBuildStructureTask(CPeonImpl* pPeon, CConstructionYard* pYard);
    static ITask* Load(CWorker* pWorker, Base::CDualInBuffer& in, SDivert& divert);

    int OnBegin() override;
    int OnExecute() override { return c_nStepDone; }
    void OnDone() override;
    bool OnInterrupt(int nKind, bool bForce) override;
    bool OnRelease() override;
    int OnReloadCurrentTask(int ticks, Base::CDualInBuffer& diverted) override;
    void SaveTask(Base::CDualOutBuffer& out) override;
    Base::CString GetDescription() const override;
    // "Build Yard <type>", traced with its peon's every step.
    void AppendDescription(Base::CTextBuffer& text) const override;

    CConstructionYard* GetYard() const;
    int GetYardId() const { return m_idYard; }
    bool IsWorking() const { return m_tickStart != -1; }
    // The work done against the yard's total, 0 .. 1.
    float GetProgress() const;

private:
    CBuildStructureTask(CPeonImpl* pPeon, int idYard, int tickStart);
    bool IsInRange(CConstructionYard* pYard) const;
    int SupplyYard(CConstructionYard* pYard);
    void CreditWork(CConstructionYard* pYard);

    CPeonImpl* m_pPeon;
    int m_idYard;
    int m_tickStart = -1;
    int m_ticksTotal = 1;
    int m_cRetries = c_cRetries;
};

// The repair (kind 21) and disassembly (22) of a structure, a step every 100 ticks.
class CStructureWorkTask final : public ITask
{
public:
    static constexpr int c_cRetries = 5;
    static constexpr int c_ticksStep = 100;

    CStructureWorkTask(int nKind, CPeonImpl* pPeon, CStructure* pStructure);
    static ITask* LoadRepair(CWorker* pWorker, Base::CDualInBuffer& in, SDivert& divert);
    static ITask* LoadDisassemble(CWorker* pWorker, Base::CDualInBuffer& in, SDivert& divert);

    int OnBegin() override;
    int OnExecute() override;
    int OnReloadCurrentTask(int ticks, Base::CDualInBuffer& diverted) override;
    void SaveTask(Base::CDualOutBuffer& out) override;
    Base::CString GetDescription() const override;

    CStructure* GetStructure() const;
    // Disassembly: the share of the type's hit points taken apart; repair: the hit points' share.
    float GetProgress() const;
    float GetCostCarry() const { return m_fCostCarry; }

private:
    CStructureWorkTask(int nKind, CPeonImpl* pPeon, int idStructure, float fCarry);
    static ITask* Load(int nKind, CWorker* pWorker, Base::CDualInBuffer& in);
    int DisassembleStep(CStructure* pStructure);
    int RepairStep(CStructure* pStructure);
    bool PayRepair(CStructure* pStructure, int nGrunk);

    CPeonImpl* m_pPeon;
    int m_idStructure;
    int m_cRetries = c_cRetries;
    float m_fCostCarry = 0.0f;
};

// A hut converted into a building (kind 23): the hut needs 20 people, a pipe of the player (or
// its team) under every tile and the power of the building's type in the team's pool on that
// pipe network; then the peon works the type's build time less what the hut kept. A
// fortification (target type 0) needs the peon's right to fortify.
class CConvertHutTask final : public ITask
{
public:
    static constexpr int c_cPeopleToArm = 20;
    static constexpr int c_typeFlameTower = 48;
    static constexpr int c_typeGenerator = 99;

    // Target type 0 fortifies the hut.
    CConvertHutTask(CPeonImpl* pPeon, CMapObj* pHut, MO_TYPE type);
    static ITask* Load(CWorker* pWorker, Base::CDualInBuffer& in, SDivert& divert);

    int OnBegin() override;
    int OnExecute() override { return c_nStepDone; }
    void OnDone() override;
    bool OnInterrupt(int nKind, bool bForce) override;
    int OnReloadCurrentTask(int ticks, Base::CDualInBuffer& diverted) override;
    void SaveTask(Base::CDualOutBuffer& out) override;
    Base::CString GetDescription() const override;

    bool IsFortify() const { return m_bFortify != 0; }
    MO_TYPE GetTargetType() const { return m_type; }
    int GetHutId() const { return m_idHut; }
    // The share of the work done, 0 .. 1; a fortification with no time to take is done (1).
    float GetProgress() const;

private:
    CConvertHutTask(CPeonImpl* pPeon, int idHut, MO_TYPE type);
    // The ticks the work takes in all.
    int GetTotalTicks() const;
    // -1 when a pipe job went in front, -3 when the hut's tiles lack the player's pipes; else 0
    // with the asset network of the first covering pipe.
    int CheckPipes(CHut* pHut, CAssetNetwork*& pNet);

    CPeonImpl* m_pPeon;
    int m_idHut;
    MO_TYPE m_type;
    uint8_t m_bFortify;
    int m_tickEnd = -1;
    int m_ticksKept = 0;
    STileIndex m_tiConverted;
};

// The loaders of kinds 19 to 23.
void RegisterBuildTaskLoaders();

} // namespace Game
