// Order types: the kinds of order a player can give, with their names, mouse-over texts, target
// kinds and hot keys. SOrderDef adds the tech that a research order is about.
#pragma once

#include "Game/World/MapObjType.h"
#include "GameBase/GameTech.h"
#include "GameBase/RaceType.h"
#include "base/CString.h"
#include "base/Stack.h"

#include <cstdint>

namespace Bedrox
{
class CKeyCombo;
}

namespace Game
{

class COrderType
{
public:
    enum
    {
        OT_UNKNOWN = -1,
        OT_SERVICE_UNIT = 38,
        OT_RESEARCH_TECH = 58,
        OT_TOTAL = 59,
    };

    COrderType(int nType = OT_UNKNOWN) : m_nType(nType) {}
    operator int() const { return m_nType; }

    bool IsValid() const { return m_nType >= OT_UNKNOWN && m_nType <= OT_TOTAL; }
    bool IsPosUsingOrder() const;
    bool IsMapObjUsingOrder() const;
    // The table name; the flag selects one of two caches holding the same text.
    Base::CString GetOrderName(bool bTranslated) const;
    // Appends the title and the description (when there is one); the second stack is not written.
    void GetOrderMouseOver(MO_TYPE type, RACE_TYPE race, Base::TStack<Base::CString>& aLines,
                           Base::TStack<Base::CString>& aLines2) const;

    int32_t m_nType;
};

struct SOrderDef
{
    COrderType type;
    GAME_TECH tech = GT_UNKNOWN; // used by "Research Tech" only

    bool IsValid() const;
    Base::CString GetOrderName(bool bTranslated) const;
    void GetOrderMouseOver(MO_TYPE moType, RACE_TYPE race, Base::TStack<Base::CString>& aLines,
                           Base::TStack<Base::CString>& aLines2) const;
    // Fills the key combination and answers true when the type has a hot key.
    bool GetHotkey(Bedrox::CKeyCombo& key) const;
    // What the order costs; only "Research Tech" costs anything.
    void GetOrderCost(int& nPrimary, int& nGas, int& nPeople, RACE_TYPE race, MO_TYPE moType) const;
};

} // namespace Game
