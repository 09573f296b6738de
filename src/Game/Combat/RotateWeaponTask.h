// CRotateWeaponTask: turns a rotating weapon's turret towards its target in
// round(|turn| / rotation speed) ticks (1 tick at speed 0), then sets the direction. Interrupted,
// the turret stays at the direction it had reached.
#pragma once

#include "GameBase/Worker.h"

namespace Game
{

class CWeapon;

class CRotateWeaponTask : public ITask
{
public:
    explicit CRotateWeaponTask(CWeapon* pWeapon) : ITask(TK_ROTATE_WEAPON), m_pWeapon(pWeapon) {}

    int OnBegin() override;
    int OnExecute() override { return c_nStepDone; }
    void OnDone() override;
    bool OnInterrupt(int nKind, bool bForce) override;
    void SaveTask(Base::CDualOutBuffer&) override {}
    // The kind's name, as ITask's GetDescription gives it: a weapon's busy description carries it.
    Base::CString GetDescription() const final { return DescriptionText(*this); }
    void AppendDescription(Base::CTextBuffer& text) const final { AppendKindName(text, GetKind()); }

    // The turret's relative direction now, between the start and the destination.
    float CalcInterpolatedDirection() const;
    float GetDestination() const { return m_dirDest; }
    int GetDuration() const { return m_ticks; }

    // The signed shortest turn from one direction to another, in (-pi, pi].
    static float ShortestTurn(float fFrom, float fTo);
    // The direction brought into [0, 2 pi).
    static float Normalize(float f);

private:
    CWeapon* m_pWeapon;
    float m_dirDest = 0.0f;
    int m_tickStart = -1;
    int m_ticks = 0;
};

} // namespace Game
