/*
 * Answers what the interface asks about an order: its name, mouse-over lines, hotkey, cost and
 * whether it takes a position or a map object. The order type indexes a fixed text table, and two
 * switches and a hotkey list use the same type numbers. An order definition pairs a type with a
 * tech: research orders take their texts, validity and cost from the tech design and balance data,
 * while the others fall back to the plain type. Names are cached in static strings shared by all
 * callers, whereas mouse-over lines are built anew on each call and appended to the caller's
 * stack.
 */
#include "GameBase/OrderType.h"

#include "Bedrox/Keyboard.h"
#include "GameBase/Balance.h"
#include "GameBase/TechDesign.h"
#include "outside/Base/Assert.h"

namespace Game
{

namespace
{

// Texts of one order. A row's position is its key, so a row inserted in the middle shifts the
// later types away from the numbers in the switches and the hotkey list below.
struct SOrderRow
{
    // Short name returned by GetOrderName; it can differ from the title, as type 14 is "Stand
    // Ground" here and "Hold Position" in the mouse-over.
    const char* pszName;
    // First mouse-over line; an empty string leaves the line out.
    const char* pszTitle;
    // Second mouse-over line, left out in the same way when empty.
    const char* pszDescription;
};

// Indexed by type + 1.
const SOrderRow s_aOrderRows[COrderType::OT_TOTAL + 2] = {
    {"Unknown Order", "Unknown Order", ""},
    {"Move", "Moves unit to specified location.", ""},
    {"Move and Engage", "Move towards area, engage enemies if found", ""},
    {"Teleport", "Teleport to another location", ""},
    {"Harvest", "Harvest", ""},
    {"Recruit", "Recruit", ""},
    {"Unload", "Unload", ""},
    {"Build Yard", "Build Yard", ""},
    {"Build Siteplan", "Build Siteplan", ""},
    {"Place Siteplan", "Place Siteplan", ""},
    {"Attack", "Attack", ""},
    {"Build", "Build", ""},
    {"Repair", "Repair", ""},
    {"Disassemble", "Disassemble", "Disassemble a building. Any sites will be left intact."},
    {"Follow", "Follow", ""},
    {"Stand Ground", "Hold Position", ""},
    {"Enter Transport", "Enter Transport", ""},
    {"Exit Transport", "Exit Transport", ""},
    {"Load Transport", "Load Transport", ""},
    {"Unload Transport", "Unload Transport", ""},
    {"Defend", "Defend", ""},
    {"Patrol", "Patrol", ""},
    {"Explore", "Explore", ""},
    {"Make Warp Gate", "Make Warp Gate",
     "Warp gates link two points on the map. Units can travel instantly between these points."},
    {"Repair Structure", "Repair Structure", ""},
    {"Build Unit", "Build Unit", ""},
    {"Service", "Service", ""},
    {"EMP Grenade", "Throw EMP Grenade", "Temporarily disables power a group of structures."},
    {"Forced Descent", "Throw Forced Descent", "Temporarily causes flying units to descend to the ground."},
    {"Sticky Bomb", "Attach Sticky Bomb", "Sticky Bomb sticks to a target and eventually explodes."},
    {"Throw Slowness Grenade", "Throw Slowness Grenade", "Temporarily slows down of a group of units."},
    {"Throw Madness Grenade", "Throw Madness Grenade", "Hallucinogenic gas causes temporarily insanity."},
    {"Invoke Taunt", "Invoke Taunt", "Temporarily forces enemies to engage your brawler."},
    {"Sprint", "Invoke Warp Speed", "Temporarily allows unit to move very fast."},
    {"Attack Ground", "Attack Ground", ""},
    {"Attack Grayed Target", "Attack Grayed Target", ""},
    {"Stop Attacking", "Stop Attacking", ""},
    {"Stop Action", "Stop Action", "Cancel the current action."},
    {"Review Build Priorities", "Review Build Priorities", ""},
    {"Service", "", ""},
    {"Arm Hut", "Arm Hut", ""},
    {"Make Generator", "Make Generator", ""},
    {"Place Tunnel", "Place Tunnel", ""},
    {"Enter Tunnel", "Enter Tunnel", ""},
    {"Use", "Use", "Instruct your units to automatically use this warp gate."},
    {"Avoid", "Avoid", "Instruct your units to ignore this warp gate."},
    {"Activate Levitation Aura", "Activate Levitation Aura",
     "Create a levitation field around the Chieftain so that other units traverse steep terrain."},
    {"Deactivate Levitation Aura", "Deactivate Levitation Aura",
     "Deactivate the levitation field surrounding the Chieftain."},
    {"Set Rally Point", "Set Rally Point", "New units will move to selected point upon creation."},
    {"Set Flee Point", "Set Flee Point",
     "When units are ordered to flee, they will move to their assigned flee point."},
    {"Flee Units", "Flee Units",
     "Tell units to move to their assigned flee point and removes them from selection control groups."},
    {"Grab Tech", "Grab Tech", "Tell unit to pickup any useful nearby tech."},
    {"Remote View", "Remote View", "Reveals selected area of the map."},
    {"Invoke Hindsight", "Invoke Hindsight",
     "Hindsight will rewind the game time ninety seconds. This building will be destroyed in the process."},
    {"Drop Tech", "Drop Tech", "Drop specific tech to the ground."},
    {"Drop", "Drop", ""},
    {"Ascend", "Ascend", "Move to higher altitude."},
    {"Descend", "Descend", "Move to ground level."},
    {"Super Shot", "Super Shot", "Super Shot does extra damage."},
    {"Research Tech", "", ""},
    {"Total", "Total", ""},
};

// Turns a narrow table literal into the string class used by the interface; bTranslate is handed
// on to SetFromAnsi.
Base::CString Widen(const char* psz, bool bTranslate)
{
    Base::CString str;
    str.SetFromAnsi(psz, bTranslate);
    return str;
}

// Name caches per type, filled on first use.
Base::CString s_astrNames[2][COrderType::OT_TOTAL + 2];

// Binds one order type to a key.
struct SHotkey
{
    // The plain order type, without the + 1 of the text table: 9 here is row 10, "Attack".
    int nType;
    char chKey;
    // Becomes the Shift state of the combination in GetHotkey.
    bool bModifier;
};

// Each type appears once, but letters repeat: 'R' serves types 23, 25, 38 and 47, so a key alone
// does not identify an order. Type 57 shares 'A' with 9 and 12 but needs Shift.
const SHotkey s_aHotkeys[] = {
    {2, 'W', false},  {9, 'A', false},  {12, 'A', false}, {13, 'V', false}, {14, 'D', false},
    {18, 'P', false}, {23, 'R', false}, {25, 'R', false}, {38, 'R', false}, {47, 'R', false},
    {26, 'J', false}, {28, 'X', false}, {29, 'C', false}, {30, 'M', false}, {31, 'N', false},
    {32, 'Z', false}, {33, 'B', false}, {35, 'S', false}, {36, 'S', false}, {48, 'Q', false},
    {49, 'E', false}, {50, 'G', false}, {55, 'E', true},  {56, 'D', true},  {57, 'A', true},
};

// Puts the research prefix before a tech name; the trailing space in the literal separates the
// two.
Base::CString ResearchTitle(const Base::CString& strTechName)
{
    Base::CString str = Widen("Research ", true);
    str += strTechName;
    return str;
}

} // namespace

// True for orders aimed at a point on the map, such as 0 (Move) or 33 (Attack Ground). Type 19
// (Defend) is listed here and in IsMapObjUsingOrder, so the two answers do not exclude each other,
// and types such as 20 (Patrol) are in neither list.
bool COrderType::IsPosUsingOrder() const
{
    switch (m_nType)
    {
    case 0:
    case 1:
    case 2:
    case 8:
    case 18:
    case 19:
    case 22:
    case 26:
    case 27:
    case 29:
    case 33:
    case 41:
    case 47:
    case 48:
    case 51:
        return true;
    default:
        return false;
    }
}

// True for orders aimed at a map object, such as 9 (Attack) or 42 (Enter Tunnel). A type missing
// from the list answers false, so a new order has to be added here explicitly.
bool COrderType::IsMapObjUsingOrder() const
{
    switch (m_nType)
    {
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 15:
    case 16:
    case 17:
    case 19:
    case 23:
    case 25:
    case 28:
    case 30:
    case 34:
    case 38:
    case 39:
    case 40:
    case 42:
    case 57:
        return true;
    default:
        return false;
    }
}

// Returns a copy of the cached name, or an empty string for an invalid type.
Base::CString COrderType::GetOrderName(bool bTranslated) const
{
    BASE_ASSERT(IsValid());
    if (!IsValid())
        return Base::CString();
    // The cache uses the table's offset, so type 0 sits in slot 1. An empty string marks a slot
    // not filled yet, which works because every row has a non-empty name.
    Base::CString& strCached = s_astrNames[bTranslated ? 1 : 0][m_nType + 1];
    if (strCached.IsEmpty())
        strCached = Widen(s_aOrderRows[m_nType + 1].pszName, false);
    return strCached;
}

// Appends up to two lines, title then description, and leaves lines already on the stack alone.
// The second stack is not touched, and an invalid type adds nothing.
void COrderType::GetOrderMouseOver(MO_TYPE type, RACE_TYPE race, Base::TStack<Base::CString>& aLines,
                                   Base::TStack<Base::CString>&) const
{
    BASE_ASSERT(IsValid());
    if (!IsValid())
        return;
    // The wording for servicing depends on race and building, so it is chosen here instead of from
    // the table.
    if (m_nType == OT_SERVICE_UNIT)
    {
        if (race == RT_HUMAN && type == MO_REPAIR_STATION)
        {
            aLines.Add(Widen("Repair Unit", true));
            aLines.Add(Widen("Repair hit points of unit.", true));
        }
        else if (race == RT_HUMAN)
        {
            aLines.Add(Widen("Upgrade Unit", true));
            aLines.Add(Widen("Upgrade unit with any recently acquired upgrades or research.", true));
        }
        else if (race == RT_MUTANT)
        {
            aLines.Add(Widen("Service Unit", true));
            aLines.Add(Widen("Heal unit, or upgrade with any recently acquired upgrades or research.", true));
        }
        // Leaves even when no branch matched, so a race other than human or mutant gets no lines
        // for this order.
        return;
    }
    const SOrderRow& row = s_aOrderRows[m_nType + 1];
    if (row.pszTitle[0])
        aLines.Add(Widen(row.pszTitle, true));
    if (row.pszDescription[0])
        aLines.Add(Widen(row.pszDescription, true));
}

// A research order is valid only if the balance data has a setting for its tech; the type alone
// does not decide.
bool SOrderDef::IsValid() const
{
    if (type == COrderType::OT_RESEARCH_TECH)
        return g_balance.FindResearchTechSetting(tech) != nullptr;
    return type.IsValid();
}

Base::CString SOrderDef::GetOrderName(bool bTranslated) const
{
    if (type == COrderType::OT_RESEARCH_TECH)
        return ResearchTitle(CGameTechDesign::GetGameTechName(tech, bTranslated));
    return type.GetOrderName(bTranslated);
}

// Builds the tooltip from the tech for research orders and from the type for the others; aLines2
// is only passed along in the latter case.
void SOrderDef::GetOrderMouseOver(MO_TYPE moType, RACE_TYPE race, Base::TStack<Base::CString>& aLines,
                                  Base::TStack<Base::CString>& aLines2) const
{
    if (type != COrderType::OT_RESEARCH_TECH)
    {
        type.GetOrderMouseOver(moType, race, aLines, aLines2);
        return;
    }
    Base::CString strName;
    // The tech name arrives from the same call that appends the description, so the title's place
    // is remembered first. With 2 lines already present, iTitle is 2, the description goes in from
    // index 2, and the title is then inserted at 2, ahead of it.
    const int iTitle = aLines.GetCount();
    CGameTechDesign::GetGameTechDescription_Translated(strName, aLines, tech, race, moType);
    aLines.InsertAt(ResearchTitle(strName), iTitle);
}

// Looks the type up in the hotkey list. On false, key keeps its old contents, so callers must
// check the result before using it.
bool SOrderDef::GetHotkey(Bedrox::CKeyCombo& key) const
{
    for (const SHotkey& hotkey : s_aHotkeys)
    {
        if (hotkey.nType != type)
            continue;
        key.key = Bedrox::KEY(hotkey.chKey);
        key.bShift = hotkey.bModifier;
        // Every field set here is overwritten, so a reused key object carries over no earlier Ctrl
        // or Shift state.
        key.bCtrl = false;
        return true;
    }
    return false;
}

void SOrderDef::GetOrderCost(int& nPrimary, int& nGas, int& nPeople, RACE_TYPE race, MO_TYPE moType) const
{
    // Cleared first because only research orders have a cost filled in here; other orders report
    // zero for all three.
    nPrimary = nGas = nPeople = 0;
    if (type == COrderType::OT_RESEARCH_TECH)
        g_balance.GetResearchTechCost(tech, nPrimary, nGas, nPeople, race, moType);
}

} // namespace Game
