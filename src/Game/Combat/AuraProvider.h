// CAuraProvider: an object whose aura covers attackers: its kind (4 damage, 5 range, 6 area,
// 7 precious-metal detection, and the resistance kinds) and its level. Attackers keep the
// providers that cover them and use the strongest of each kind.
//
// Stand-in: the aura providers issue grows this into the provider with its scanner, receivers
// and callbacks; until then providers exist only where a caller makes them.
#pragma once

namespace Game
{

class CAuraProvider
{
public:
    CAuraProvider(int nKind, float fLevel) : m_nKind(nKind), m_fLevel(fLevel) {}
    virtual ~CAuraProvider() = default;

    int GetAuraKind() const { return m_nKind; }
    float GetLevel() const { return m_fLevel; }
    void SetLevel(float f) { m_fLevel = f; }

private:
    int m_nKind;
    float m_fLevel;
};

} // namespace Game
