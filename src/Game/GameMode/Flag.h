// CFlagImpl: the flag of a capture-the-flag game. Each player's flag stands on a home tile near
// its base. An enemy unit on the flag's tile takes it (into its "flag" variable, the flag leaving
// the map); a unit of the flag's own player that brings an enemy flag onto this flag while it is at
// home captures that flag; a unit of the flag's team on its flag lying away from home sends it home.
//
//   CFlagImpl::Create(tiStart, 0, pPlayer);   // the rules run 25 ticks after every put-down
//
// Flags are not mission entities: they are never registered and fire no region triggers.
#pragma once

#include "Game/Mission/MisEntity.h"
#include "GameBase/TimeLine.h"

namespace Game
{

class CUnit;

class CFlagImpl final : public CMisEntity
{
public:
    static constexpr int c_ticksFirstStep = 25;
    static constexpr int c_ticksStepPeriod = 5;

    static CFlagImpl* Create(STileIndex ti, int nExtra, IGamePlayer* pPlayer);

    STileIndex GetHomeTile() const { return m_tiHome; }
    bool IsAtHome() const { return GetTile() && GetTileIndex() == m_tiHome; }
    bool IsStepScheduled() const { return m_step.IsInTimeLine(); }
    // Puts the flag back on its home tile.
    void SendHome();

    // The rules start again 25 ticks after the flag is put down.
    void SetTile(CGameTile* pTile) override;
    void Destroy() override;
    Base::CString GetDescription() const override;

    // The flag a destroyed carrier leaves on its tile.
    static void DropCarriedFlag(CUnit* pUnit, STileIndex ti);

private:
    CFlagImpl() = default;
    ~CFlagImpl() override;

    class CStep final : public ITriggerable
    {
    public:
        explicit CStep(CFlagImpl* pOwner) : m_pOwner(pOwner) {}
        void OnTriggered() override;
        void OnTimeLineDestroyed() override {}
        Base::CString GetDescription() const override { return m_pOwner->GetDescription(); }

    private:
        CFlagImpl* m_pOwner;
    };

    // -1 waits for the next put-down, else the ticks to the next step.
    int Step();
    // The take, capture and return rules for one unit; true ends the walk.
    bool ApplyRules(CUnit* pUnit, bool& bTaken);

    STileIndex m_tiHome;
    CStep m_step{this};
};

} // namespace Game
