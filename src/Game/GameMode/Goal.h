// CGoalImpl: a bomb site of the football game, one per player near its base, neither targetable
// nor damageable. Every 5 ticks an enemy unit that carries a bomb on the 3x3 tiles around it
// plants the bomb there.
//
//   CGoalImpl::Create(tiStart, 0, pPlayer);
#pragma once

#include "Game/Structures/Structure.h"
#include "GameBase/TimeLine.h"

namespace Game
{

class CGoalImpl final : public CStructure
{
public:
    static constexpr int c_ticksFirstStep = 25;
    static constexpr int c_ticksStepPeriod = 5;

    // The player must be given (a site belongs to someone).
    static CGoalImpl* Create(STileIndex ti, int nExtra, IGamePlayer* pPlayer);

    void SetTile(CGameTile* pTile) override;
    void Destroy() override;

private:
    class CStep final : public ITriggerable
    {
    public:
        explicit CStep(CGoalImpl* pOwner) : m_pOwner(pOwner) {}
        void OnTriggered() override;
        void OnTimeLineDestroyed() override {}
        Base::CString GetDescription() const override { return Base::CString(u"CGoalImpl step"); }

    private:
        CGoalImpl* m_pOwner;
    };

    CGoalImpl() = default;
    ~CGoalImpl() override;
    void PlantCarriedBombs();

    CStep m_step{this};
};

} // namespace Game
