// The peon's building tasks: a site plan is realised into a construction yard (kind 19) once
// the peon carries the grunk the plan's type costs; a yard is built (kind 20): the peon fetches
// what the yard still needs when no network delivers it, then works for the ticks left, and the
// yard gives way to the finished structure; a structure is repaired (21) or disassembled (22)
// every 100 ticks.
//
//   pWorker->Execute(new CBuildStructureTask(pPeon, pYard), false);
//
// Save records after the kind byte: 19 the int32 plan id; 20 the int32 yard id and the int32
// start tick; 21 and 22 the int32 structure id, the repair also its float cost carry. A loaded
// task whose object is gone ends at once; an id naming an object of another kind throws
// "invalid save file LUF799".
#pragma once

#include "GameBase/Worker.h"
#include "base/Smart.h"

namespace Game
{

class CAttackee;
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

// The loaders of kinds 19 to 22.
void RegisterBuildTaskLoaders();

} // namespace Game
