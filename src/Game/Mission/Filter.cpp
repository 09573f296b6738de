/*
 * Turns the "filter" elements of mission XML into entries, each a predicate with one argument, and
 * tests mission entities against them. Reading goes from CreateFromXml through ReadEntry to
 * AddEntry; Share then exchanges the finished filter for an equal pooled one, or pools it. Entries
 * must all be in before Share, because AddEntry refuses a filter that is pooled or has more than
 * one reference. The pool holds bare pointers without references, and a filter leaves it in its
 * destructor. Matches runs the predicates later, and those that need a player or a variable look
 * it up afresh on each call.
 */
#include "Game/Mission/Filter.h"

#include "Bedrox/XmlRead.h"
#include "Game/Combat/Attacker.h"
#include "Game/Mission/MisEntity.h"
#include "Game/Mission/Mission.h"
#include "Game/Mission/MissionMessage.h"
#include "Game/Mission/MissionText.h"
#include "Game/Players/Player.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameMapObjBase.h"
#include "GameBase/UnitType.h"
#include "outside/Base/Assert.h"

namespace Game
{

namespace
{

// Longer contexts from the file are cut before they reach a message.
constexpr int c_cchMaxContext = 200;

Base::TList<CFilter>& Pool()
{
    static Base::TList<CFilter> s_aPool;
    return s_aPool;
}

// The game player with that mission number (1, 2, ...), or null. Filters are read before the
// game's players exist, so they keep the number and find the player when they are asked.
CPlayer* FindMissionPlayer(intptr_t nNumber)
{
    for (int i = 0; i < g_aPlayers.Count(); ++i)
        if (g_aPlayers[i]->GetMissionSlot() == nNumber)
            return g_aPlayers[i];
    // A caller's predicate then answers false, so an include entry refuses the entity and an
    // exclude entry lets it pass.
    return nullptr;
}

bool IsUnit(const CMisEntity* p, intptr_t)
{
    return p->GetType() == MO_UNIT;
}
bool IsStructure(const CMisEntity* p, intptr_t)
{
    // Predicates take a const entity, so constness is cast away for the call; the result is only
    // compared with null.
    return const_cast<CMisEntity*>(p)->CastToStructure() != nullptr;
}
bool IsBuilding(const CMisEntity* p, intptr_t)
{
    return const_cast<CMisEntity*>(p)->CastToBuilding() != nullptr;
}
bool IsAirborne(const CMisEntity* p, intptr_t)
{
    return p->IsAir();
}
bool IsHumanRace(const CMisEntity* p, intptr_t)
{
    return p->GetRace() == 0;
}
bool IsMutantRace(const CMisEntity* p, intptr_t)
{
    return p->GetRace() == 1;
}
bool IsOfEntityType(const CMisEntity* p, intptr_t arg)
{
    // The argument is the MO_TYPE that ReadTypedEntry stored in the entry.
    return intptr_t(p->GetType()) == arg;
}
bool IsOfUnitType(const CMisEntity* p, intptr_t arg)
{
    return intptr_t(p->GetUnitType()) == arg;
}

bool IsPeon(const CMisEntity* p, intptr_t)
{
    const CUnit* pUnit = const_cast<CMisEntity*>(p)->CastToUnit();
    return pUnit && pUnit->IsPeon();
}

bool HasWeapon(const CMisEntity* p, intptr_t)
{
    const CAttacker* pAttacker = const_cast<CMisEntity*>(p)->CastToAttacker();
    return pAttacker && pAttacker->GetWeapon() != nullptr;
}

// No human controls the player: a computer player, or one eliminated.
bool IsCpuPlayer(const CMisEntity* p, intptr_t)
{
    const IGamePlayer* pOwner = p->GetGamePlayer();
    return pOwner && (pOwner->IsCpu() || !pOwner->IsNotEliminated());
}

bool HasVariableValue(const CMisEntity* p, intptr_t arg)
{
    // The argument is a pointer to a variable owned by the filter's m_aVariables, so it stays
    // valid as long as the filter does.
    const SMissionVariable* pWanted = reinterpret_cast<const SMissionVariable*>(arg);
    SMissionVariable* pVar = const_cast<CMisEntity*>(p)->FindVariable(pWanted->strName);
    // A missing variable or one that isn't a number answers false, and numbers must be exactly
    // equal.
    return pVar && pVar->nKind == MV_NUMBER && pVar->dValue == pWanted->dValue;
}

bool IsOwnedByMissionPlayer(const CMisEntity* p, intptr_t arg)
{
    const CPlayer* pPlayer = FindMissionPlayer(arg);
    return pPlayer && p->GetGamePlayer() == pPlayer;
}

bool IsTeammateOfMissionPlayer(const CMisEntity* p, intptr_t arg)
{
    const CPlayer* pPlayer = FindMissionPlayer(arg);
    // The entity's team is checked for null first, so an entity without a team never matches a
    // player without one.
    return pPlayer && p->GetGameTeam() && p->GetGameTeam() == pPlayer->GetTeam();
}

bool ContainsEntry(const Base::TStack<SMissionFilterEntry>& a, const SMissionFilterEntry& entry)
{
    for (int i = 0; i < a.Count(); ++i)
        if (a[i] == entry)
            return true;
    return false;
}

// Repeated entries don't count: A, A, B is a subset of B, A. Equals therefore has to ask in both
// directions.
bool IsSubset(const Base::TStack<SMissionFilterEntry>& aSub, const Base::TStack<SMissionFilterEntry>& aSet)
{
    for (int i = 0; i < aSub.Count(); ++i)
        if (!ContainsEntry(aSet, aSub[i]))
            return false;
    return true;
}

Base::CString CutContext(const Base::CString& str)
{
    // Only the message text is shortened: 250 characters become the first 200, while exactly 200
    // stay whole. Lookups use the full context.
    return str.Length() > c_cchMaxContext ? str.Substring(0, c_cchMaxContext) : str;
}

} // namespace

// As an include entry this refuses every entity; as an exclude entry it would refuse none.
bool FilterAcceptsNothing(const CMisEntity*, intptr_t)
{
    return false;
}

CFilter* CFilter::Create()
{
    CFilter* pFilter = new CFilter();
    pFilter->AddRef();
    return pFilter;
}

CFilter::~CFilter()
{
    // Only a pooled filter is in the list, and it must leave before it is gone, or Share would
    // compare against a dead pointer.
    if (m_bPooled)
        Pool().Remove(this);
    // The list doesn't delete its items, so the variables are freed here one by one.
    for (int i = 0; i < m_aVariables.Count(); ++i)
        delete m_aVariables[i];
    m_aVariables.RemoveAll();
}

int CFilter::CountPooled()
{
    return Pool().Count();
}

void CFilter::AddEntry(const SMissionFilterEntryEx& entry)
{
    BASE_ASSERT_TEXT(m_cRef == 1 && !m_bPooled, "GetRefCount() == 1");
    // Other holders may rely on a shared filter, and a pooled one can be handed out at any time,
    // so its entries must no longer change.
    if (m_cRef != 1 || m_bPooled)
        return;
    // FDC_NONE is -1 and sets no flag.
    if (entry.nDynamicClass >= 0 && entry.nDynamicClass < c_cFilterDynamicClasses)
        m_aDynEntriesUsing[entry.nDynamicClass] = true;
    (entry.bInclude ? m_aInclude : m_aExclude).Add(SMissionFilterEntry{entry.pfn, entry.arg});
}

bool CFilter::Equals(const CFilter& other) const
{
    return IsSubset(m_aInclude, other.m_aInclude) && IsSubset(m_aExclude, other.m_aExclude) &&
           IsSubset(other.m_aInclude, m_aInclude) && IsSubset(other.m_aExclude, m_aExclude);
}

CFilter* CFilter::Share()
{
    Base::TList<CFilter>& aPool = Pool();
    CFilter* pFound = nullptr;
    // Skipping this filter itself lets Share be called again on one that is already pooled.
    for (Base::TList<CFilter>::Itr it(aPool); CFilter* p = it.Current(); it.Next())
        if (p != this && p->Equals(*this))
        {
            pFound = p;
            break;
        }
    if (!pFound)
    {
        if (!m_bPooled)
        {
            m_bPooled = true;
            aPool.Add(this);
        }
        return this;
    }
    pFound->AddRef();
    // This may destroy the current object, so nothing of it is used afterwards. Callers must
    // continue with the returned pointer, which carries the reference they gave up.
    Release();
    return pFound;
}

bool CFilter::Matches(const CMisEntity* pEntity) const
{
    if (!pEntity)
        return false;
    // With an include entry for units and an exclude entry for airborne ones, a unit on the ground
    // passes both loops, a flying unit fails the second and a building that isn't a unit fails the
    // first.
    for (int i = 0; i < m_aInclude.Count(); ++i)
        if (!m_aInclude[i].pfn(pEntity, m_aInclude[i].arg))
            return false;
    for (int i = 0; i < m_aExclude.Count(); ++i)
        if (m_aExclude[i].pfn(pEntity, m_aExclude[i].arg))
            return false;
    return true;
}

bool CFilter::UsesDynamicClass(int nClass) const
{
    BASE_ASSERT_TEXT(unsigned(nClass) < unsigned(c_cFilterDynamicClasses),
                     "unsigned(type) < SizeOfArray(m_aDynEntriesUsing)");
    // As unsigned, a negative class becomes a huge number, so one comparison covers both ends of
    // the range; a class outside it answers false.
    return unsigned(nClass) < unsigned(c_cFilterDynamicClasses) && m_aDynEntriesUsing[nClass];
}

// ---- reading ----

CFilter* CFilter::CreateFromXml(Bedrox::IXmlRead& reader, const Base::CString& strParent)
{
    CFilter* pFilter = Create();
    const Base::CAnsiString strParentName = strParent.ToUTF8();
    const bool bParent = !strParent.IsEmpty();
    // Without a parent name no element is opened here, so none is closed below either.
    if (!bParent || reader.Begin(strParentName.c_str()))
    {
        while (reader.Begin("filter"))
        {
            pFilter->ReadEntry(reader);
            reader.End("filter");
        }
        if (bParent)
            reader.End(strParentName.c_str());
    }
    // An absent parent leaves the filter empty, and it is still shared like any other.
    return pFilter->Share();
}

// One element gives at most one entry: a type takes precedence over a player, and a player over a
// teammate.
void CFilter::ReadEntry(Bedrox::IXmlRead& reader)
{
    // A missing "is" counts as "y"; "n" or other text makes an exclude entry.
    const bool bInclude = reader.ReadString("is", "y") == u"y";
    const Base::CString strType = LowerCaseText(reader.ReadString("type", ""));
    if (!strType.IsEmpty())
    {
        ReadTypedEntry(reader, strType, bInclude);
        return;
    }
    // Player numbers are the mission's (1, 2, ...); the definitions say which exist.
    const int cPlayers = TheMission() ? TheMission()->GetPlayerDefs().Count() : 0;
    const int nPlayer = reader.ReadInt("player", -1);
    if (nPlayer != -1)
    {
        // With four players defined, "player" 5 adds no entry, and "teammate" isn't looked at
        // either.
        if (nPlayer >= 1 && nPlayer <= cPlayers)
            AddEntry({&IsOwnedByMissionPlayer, nPlayer, FDC_NONE, bInclude});
        return;
    }
    const int nTeammate = reader.ReadInt("teammate", -1);
    if (nTeammate != -1 && nTeammate >= 1 && nTeammate <= cPlayers)
        AddEntry({&IsTeammateOfMissionPlayer, nTeammate, FDC_NONE, bInclude});
}

void CFilter::ReadTypedEntry(Bedrox::IXmlRead& reader, const Base::CString& strType, bool bInclude)
{
    // These types need no context. Their names are in lower case because the type was lowercased
    // before the comparison.
    static const struct
    {
        const char16_t* pszType;
        PFN_FILTER_PREDICATE pfn;
        int nClass;
    } s_aPlain[] = {
        {u"unit", &IsUnit, FDC_NONE},
        {u"structure", &IsStructure, FDC_NONE},
        {u"building", &IsBuilding, FDC_NONE},
        {u"airborne", &IsAirborne, FDC_AIRBORNE},
        {u"peon", &IsPeon, FDC_NONE},
        {u"weapon", &HasWeapon, FDC_WEAPON},
        {u"human race", &IsHumanRace, FDC_NONE},
        {u"mutant race", &IsMutantRace, FDC_NONE},
        {u"cpuplayer", &IsCpuPlayer, FDC_NONE},
    };
    for (const auto& plain : s_aPlain)
        if (strType == plain.pszType)
        {
            AddEntry({plain.pfn, 0, plain.nClass, bInclude});
            return;
        }
    const Base::CString strContext = reader.ReadString("context", "");
    if (strType == u"entity type")
    {
        if (strContext.IsEmpty())
            return;
        const MO_TYPE type = IGameMapObjBase::FindTypeByName(LowerCaseText(strContext).ToUTF8());
        if (type == 0)
            ShowMissionMessage(MM_RUNNING,
                               u"%s is not a known entity type (found in 'Entity Type' filter entry)",
                               CutContext(strContext).c_str());
        else
            AddEntry({&IsOfEntityType, intptr_t(type), FDC_NONE, bInclude});
        return;
    }
    if (strType == u"unit type")
    {
        if (strContext.IsEmpty())
            return;
        const U_TYPE type = FindUnitTypeByName(LowerCaseText(strContext));
        if (type == U_UNKNOWN)
            ShowMissionMessage(MM_RUNNING, u"%s is not a known unit type (found in 'Unit Type' filter entry)",
                               CutContext(strContext).c_str());
        else
            AddEntry({&IsOfUnitType, intptr_t(type), FDC_NONE, bInclude});
        return;
    }
    if (strType == u"variable")
    {
        AddVariableEntry(strContext, bInclude);
        return;
    }
    // The type is reported and no entry is added.
    ShowMissionMessage(MM_READING, u"region has an unknown filter type: %s", CutContext(strType).c_str());
}

// "name = value": the name lowercased and trimmed, the value a number.
void CFilter::AddVariableEntry(const Base::CString& strContext, bool bInclude)
{
    m_aDynEntriesUsing[FDC_VARIABLE] = true;
    const int iEquals = strContext.IndexOf(u'=');
    if (iEquals < 0)
        return;
    // "Gold = 5" gives the name "gold" and the number 5. Trimming removes the spaces around the
    // equals sign, which would otherwise become part of the name.
    Base::CString strName = LowerCaseText(strContext.Substring(0, iEquals));
    strName.TrimBoth();
    Base::CString strValue = strContext.Substring(iEquals + 1);
    strValue.TrimBoth();
    SMissionVariable* pVar = new SMissionVariable(strName, strValue.CastToDouble(), nullptr);
    m_aVariables.Add(pVar);
    // The entry's argument is this variable's address, and entries compare by argument. Two
    // filters read from the same "variable" text thus hold different entries and aren't merged by
    // Share.
    AddEntry({&HasVariableValue, reinterpret_cast<intptr_t>(pVar), FDC_VARIABLE, bInclude});
}

} // namespace Game
