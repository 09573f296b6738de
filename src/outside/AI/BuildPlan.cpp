/*
 * Turns the plan sections of the loaded balance into an SBuildPlan for one race. ChooseBuildPlan
 * gathers the sections, ReadBuildPlan picks the race's own, and CPlanReader fills a scratch plan
 * that is handed out only when the whole reading succeeds. The first fault ends the reading and
 * leaves its text in strWhy; a false result with strWhy empty means there is no such plan, and
 * either way the built-in plan is played. Names are looked up in the balance and the design table,
 * so both must be loaded before a plan is read.
 */
#include "outside/AI/BuildPlan.h"

#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/RaceType.h"
#include "GameBase/TechDesign.h"
#include "Game/World/GameMapObjBase.h"
#include "outside/Base/SettingsBlock.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace Ai
{

namespace
{

// The refusal texts in ReadStructures and ReadUnits spell out 20 and 100, so a change to this
// limit or to c_nMaxShare has to be made there too.
constexpr int c_cMaxOfOneStructure = 20;
// Counts distinct structure types over the whole Then chain, requirements included, since
// AddWithRequirements merges repeats.
constexpr int c_cMaxStructureEntries = 40;
constexpr int c_nMaxShare = 100;

// One item of a comma-separated list. A malformed count is kept as n = 0 with bCountValid false,
// so that the caller can refuse it and name the item.
struct SNamedCount
{
    std::string strName;
    int n = 1;
    bool bCountValid = true;
};

// A string of blanks only ends with i == j and gives an empty string. The casts are needed because
// std::isspace is undefined for negative char values.
std::string Trimmed(const std::string& s)
{
    size_t i = 0, j = s.size();
    while (i < j && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    while (j > i && std::isspace(static_cast<unsigned char>(s[j - 1])))
        --j;
    return s.substr(i, j - i);
}

std::string Lower(std::string s)
{
    for (char& ch : s)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// Plain digits only, without a sign. The limit of six digits keeps the value at 999999 or less, so
// the std::stoi calls that follow cannot overflow and throw.
bool IsNumber(const std::string& s)
{
    return !s.empty() && s.size() <= 6 && std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// "Salvage Yard 2" is the name "salvage yard" and the count 2; a last word that is a number but
// not a plain one ("-1", "2x") is a count out of range.
std::vector<SNamedCount> ReadNamedCounts(const std::string& strValue)
{
    std::vector<SNamedCount> a;
    size_t iStart = 0;
    // With <= an empty value still gets one pass, whose empty item is skipped. After the last item
    // iStart becomes size() + 1, which ends the loop.
    while (iStart <= strValue.size())
    {
        size_t iComma = strValue.find(',', iStart);
        if (iComma == std::string::npos)
            iComma = strValue.size();
        std::string strItem = Trimmed(strValue.substr(iStart, iComma - iStart));
        iStart = iComma + 1;
        if (strItem.empty())
            continue;
        SNamedCount item;
        // Only the last word can be a count, and only when a name stands before it: "garage -1"
        // gives "garage" with an invalid count, while a lone "2" stays a name.
        const size_t iBlank = strItem.find_last_of(" \t");
        const std::string strLast = iBlank == std::string::npos ? strItem : strItem.substr(iBlank + 1);
        const bool bLooksNumeric = !strLast.empty() && (std::isdigit(static_cast<unsigned char>(strLast[0])) || strLast[0] == '-');
        if (bLooksNumeric && iBlank != std::string::npos)
        {
            item.bCountValid = IsNumber(strLast);
            item.n = item.bCountValid ? std::stoi(strLast) : 0;
            // Trimmed again because several blanks may stand between the name and its count.
            strItem = Trimmed(strItem.substr(0, iBlank));
        }
        item.strName = Lower(strItem);
        a.push_back(item);
    }
    return a;
}

// An absent key and an empty value both come back as an empty string, so the callers treat them
// alike.
std::string ReadValue(const Base::CSettingsBlock& block, const char* pszKey)
{
    Base::CAnsiString str;
    if (!block.GetSettingAsString(str, pszKey))
        return std::string();
    return std::string(str.c_str());
}

Base::CString Wide(const std::string& s)
{
    Base::CString str;
    str.SetFromAnsi(s.c_str(), true);
    return str;
}

// The whole number of the key within its range; an absent key keeps n.
bool ReadRangedInt(const Base::CSettingsBlock& block, const char* pszKey, int nMin, int nMax, int& n,
                   Base::CString& strWhy)
{
    const std::string strValue = Trimmed(ReadValue(block, pszKey));
    if (strValue.empty())
        return true;
    // The sign is split off only to be refused: "-5" leaves the digits "5" but fails on bNegative,
    // and so does "-0". No range with a negative minimum can be read here.
    const bool bNegative = strValue[0] == '-';
    const std::string strDigits = bNegative ? strValue.substr(1) : strValue;
    // IsNumber has to come first, since std::stoi throws on text that is not a number.
    if (!IsNumber(strDigits) || bNegative || std::stoi(strDigits) < nMin || std::stoi(strDigits) > nMax)
    {
        strWhy = Base::CString(300, u"%S = %S is not a number from %d to %d", pszKey, strValue.c_str(), nMin, nMax);
        return false;
    }
    n = std::stoi(strDigits);
    return true;
}

// Compares without regard to case, as the plan's names arrive in lower case. The lengths must
// match first, because CompareNI looks at a given number of characters only and "gatling" would
// otherwise match "Gatling Car".
Game::CDesign* FindDesign(const std::string& strLowerName)
{
    const Base::CString strName = Wide(strLowerName);
    for (Game::THashGame<Game::CDesign>::Itr it(Game::g_aDesigns); Game::CDesign* pDesign = it.Current(); it.Next())
    {
        const Base::CString& strDesign = pDesign->GetName();
        if (strDesign.Length() == strName.Length() && strDesign.CompareNI(strName.c_str(), strName.Length()) == 0)
            return pDesign;
    }
    return nullptr;
}

// Reads one plan into the caller's objects. It keeps references to the list, the plan and the
// fault text, so all three must outlive it.
class CPlanReader
{
public:
    CPlanReader(const std::vector<const Base::CSettingsBlock*>& aPlans, SBuildPlan& plan, Base::CString& strWhy)
        : m_aPlans(aPlans), m_plan(plan), m_strWhy(strWhy)
    {
    }

    // nPlan counts from 1 and must lie within the list; ReadBuildPlan checks that before the call.
    bool Read(int nPlan)
    {
        const Base::CSettingsBlock& block = *m_aPlans[size_t(nPlan - 1)];
        // Starting from the defaults is what gives an absent key its value: without "Workers" the
        // plan keeps 5.
        m_plan = SBuildPlan();
        // Only the structures follow the Then chain; units, research, sites and numbers come from
        // this first block. ReadSiteStructures runs after the chain, so the requirements it adds
        // land behind the plan's own structures.
        if (!ReadStructureChain(nPlan) || !ReadUnits(block) || !ReadResearch(block) || !ReadMetalSite(block) ||
            !ReadSiteStructures(block))
            return false;
        return ReadRangedInt(block, "Workers", 1, 30, m_plan.cWorkers, m_strWhy) &&
               ReadRangedInt(block, "ResearchFrom", 0, 100, m_plan.cResearchFrom, m_strWhy) &&
               ReadRangedInt(block, "AttackSize", 1, 100, m_plan.cAttackSize, m_strWhy) &&
               ReadRangedInt(block, "PowerReserve", 0, 1000, m_plan.nPowerReserve, m_strWhy) &&
               ReadRangedInt(block, "StorageReserve", 0, 10000, m_plan.nStorageReserve, m_strWhy) &&
               ReadRangedInt(block, "MetalSiteRange", 1, 64, m_plan.nMetalSiteRange, m_strWhy);
    }

private:
    // The structures of the plan and of each plan its "Then" names, in turn.
    bool ReadStructureChain(int nPlan)
    {
        // Plans already read. If plan 1 names 3 and plan 3 names 1, the third pass finds 1 in {1,
        // 3} and refuses; without this the loop would never end.
        std::vector<int> aVisited;
        while (nPlan != 0)
        {
            if (std::find(aVisited.begin(), aVisited.end(), nPlan) != aVisited.end())
            {
                m_strWhy = Base::CString(200, u"its Then chain comes back to BUILD_PLAN_%d", nPlan);
                return false;
            }
            aVisited.push_back(nPlan);
            const Base::CSettingsBlock& block = *m_aPlans[size_t(nPlan - 1)];
            if (!ReadStructures(block))
                return false;
            // 0 stands for no next plan: "Then" accepts 1 or more, so only an absent key leaves it
            // at 0 and ends the loop. The upper bound keeps the index into m_aPlans valid.
            int nNext = 0;
            if (!ReadRangedInt(block, "Then", 1, int(m_aPlans.size()), nNext, m_strWhy))
                return false;
            nPlan = nNext;
        }
        if (m_plan.aStructures.size() > size_t(c_cMaxStructureEntries))
        {
            m_strWhy = Base::CString(200, u"it names more than %d structures", c_cMaxStructureEntries);
            return false;
        }
        return true;
    }

    bool ReadStructures(const Base::CSettingsBlock& block)
    {
        for (const SNamedCount& item : ReadNamedCounts(ReadValue(block, "Structures")))
        {
            const Game::MO_TYPE type = Game::IGameMapObjBase::FindTypeByName(Base::CAnsiString(item.strName.c_str()));
            if (!Game::IsBuildingType(type))
                return Refuse(u"%S is not a structure", item.strName);
            if (!item.bCountValid || item.n < 1 || item.n > c_cMaxOfOneStructure)
                return Refuse(u"the count of %S is not from 1 to 20", item.strName);
            std::vector<Game::MO_TYPE> aPath;
            if (!AddWithRequirements(type, item.n, aPath))
                return false;
        }
        return true;
    }

    // Requirements go in before the structure that needs them; a requirement that leads back to
    // itself could never be met.
    bool AddWithRequirements(Game::MO_TYPE type, int cWanted, std::vector<Game::MO_TYPE>& aPath)
    {
        // aPath holds only the structures whose requirements are being followed right now. Each is
        // popped once its requirements are in, so two structures may share a requirement without
        // it being taken for a cycle.
        if (std::find(aPath.begin(), aPath.end(), type) != aPath.end())
        {
            m_strWhy = Base::CString(300, u"the requirements of %s come back to it",
                                     Game::IGameMapObjBase::GetMapObjName(type, false).c_str());
            return false;
        }
        aPath.push_back(type);
        const Game::SStructureBalance* pBalance = Game::g_balance.FindStructure(type);
        const Base::TStack<Game::MO_TYPE>& aNeeded = pBalance->m_requirements.m_aBuildings;
        // A requirement without a balance entry is skipped, which also means the recursive call
        // finds an entry for its type.
        for (int i = 0; i < aNeeded.Count(); ++i)
            if (Game::g_balance.FindStructure(aNeeded[i]) && !AddWithRequirements(aNeeded[i], 1, aPath))
                return false;
        aPath.pop_back();
        for (SPlanStructure& entry : m_plan.aStructures)
            if (entry.type == type)
            {
                // The larger count wins, not the sum, and the entry keeps its earlier place. If A
                // needs B, "A 2, B 3" first puts in B 1 and A 2, then raises B to 3, giving B 3, A
                // 2.
                entry.cWanted = std::max(entry.cWanted, cWanted);
                return true;
            }
        m_plan.aStructures.push_back({type, cWanted});
        return true;
    }

    bool ReadUnits(const Base::CSettingsBlock& block)
    {
        for (const SNamedCount& item : ReadNamedCounts(ReadValue(block, "Units")))
        {
            Game::CDesign* pDesign = FindDesign(item.strName);
            if (!pDesign)
                return Refuse(u"%S is not a unit", item.strName);
            if (!item.bCountValid || item.n < 1 || item.n > c_nMaxShare)
                return Refuse(u"the share of %S is not from 1 to 100", item.strName);
            // Stores the design's own spelling instead of the lower-case name from the list. A
            // design named twice gets two entries.
            m_plan.aUnits.push_back({pDesign->GetName(), item.n});
        }
        return true;
    }

    bool ReadResearch(const Base::CSettingsBlock& block)
    {
        for (const SNamedCount& item : ReadNamedCounts(ReadValue(block, "Research")))
        {
            const Game::GAME_TECH tech = Game::CGameTechDesign::FindGameTechByName(Wide(item.strName));
            if (!Game::CGameTechDesign::IsResearchTech(tech))
                return Refuse(u"%S is not a research tech", item.strName);
            m_plan.aResearch.push_back(tech);
        }
        return true;
    }

    bool ReadMetalSite(const Base::CSettingsBlock& block)
    {
        // The whole value is one name, not a list, so a count or a comma would be taken as part of
        // it.
        const std::string strName = Lower(Trimmed(ReadValue(block, "MetalSite")));
        if (strName.empty())
            return true;
        const Game::MO_TYPE type = Game::IGameMapObjBase::FindTypeByName(Base::CAnsiString(strName.c_str()));
        // A name that is no building leaves pBalance null, so one test below refuses it together
        // with structures of another site.
        const Game::SStructureBalance* pBalance = Game::IsBuildingType(type) ? Game::g_balance.FindStructure(type) : nullptr;
        if (!pBalance || pBalance->moSiteNeeded != Game::MO_PRECIOUS_METAL_SITE)
            return Refuse(u"%S is not a structure built on a precious-metal site", strName);
        m_plan.typeMetalSite = type;
        return true;
    }

    bool ReadSiteStructures(const Base::CSettingsBlock& block)
    {
        for (const SNamedCount& item : ReadNamedCounts(ReadValue(block, "SiteStructures")))
        {
            const Game::MO_TYPE type = Game::IGameMapObjBase::FindTypeByName(Base::CAnsiString(item.strName.c_str()));
            const Game::SStructureBalance* pBalance = Game::IsBuildingType(type) ? Game::g_balance.FindStructure(type) : nullptr;
            if (!pBalance || pBalance->moSiteNeeded == Game::MO_UNKNOWN)
                return Refuse(u"%S is not a structure built on a site", item.strName);
            if (!item.bCountValid || item.n != 1)
                return Refuse(u"the count of %S is not 1", item.strName);
            // Its requirements stand among the other structures.
            std::vector<Game::MO_TYPE> aPath = {type};
            // The path starts with the structure itself, so a requirement that leads back to it is
            // refused as a cycle, though the structure is not added to aStructures.
            const Base::TStack<Game::MO_TYPE>& aNeeded = pBalance->m_requirements.m_aBuildings;
            for (int i = 0; i < aNeeded.Count(); ++i)
            {
                const Game::SStructureBalance* pNeeded = Game::g_balance.FindStructure(aNeeded[i]);
                // A requirement bound to a site is named among the site structures itself.
                if (pNeeded && pNeeded->moSiteNeeded == Game::MO_UNKNOWN && !AddWithRequirements(aNeeded[i], 1, aPath))
                    return false;
            }
            // A repeated name is dropped and keeps its first place.
            if (std::find(m_plan.aSiteStructures.begin(), m_plan.aSiteStructures.end(), type) == m_plan.aSiteStructures.end())
                m_plan.aSiteStructures.push_back(type);
        }
        return true;
    }

    // Returns false so that a caller can report and leave in one statement. The format needs
    // exactly one %S, which takes the narrow name.
    bool Refuse(const char16_t* pszFormat, const std::string& strName)
    {
        m_strWhy = Base::CString(300, pszFormat, strName.c_str());
        return false;
    }

    const std::vector<const Base::CSettingsBlock*>& m_aPlans;
    SBuildPlan& m_plan;
    Base::CString& m_strWhy;
};

} // namespace

// Sets only what differs from the defaults of SBuildPlan, so the attack size, for one, stays 8.
// Nothing adds requirements here: the structures are taken in the order written.
SBuildPlan DefaultBuildPlan(int race)
{
    SBuildPlan plan;
    if (race == Game::RT_MUTANT)
    {
        plan.aStructures = {{Game::MO_CHAMBER, 2}};
        plan.aUnits = {{Base::CString(u"Brawler"), 1}};
        plan.aResearch = {Game::GT_BRAWLER_SKIN};
        plan.cWorkers = 6;
    }
    else
    {
        plan.aStructures = {{Game::MO_GARAGE, 2}, {Game::MO_WINDMILL, 3}, {Game::MO_REPAIR_STATION, 1}};
        plan.aUnits = {{Base::CString(u"Gatling Car"), 3}, {Base::CString(u"Flame Bike"), 1}};
        plan.cWorkers = 5;
    }
    return plan;
}

bool ReadBuildPlan(const std::vector<const Base::CSettingsBlock*>& aPlans, int race, SBuildPlan& plan,
                   Base::CString& strWhy)
{
    strWhy = Base::CString();
    // Race 0 reads aPlans[0] as plan 1. With a single plan in the list, race 1 needs plan 2 and
    // returns false with strWhy still empty.
    const int nPlan = race + 1;
    if (race < 0 || nPlan > int(aPlans.size()))
        return false;
    // A scratch plan, so that the caller's plan is untouched when the reading fails halfway.
    SBuildPlan read;
    if (!CPlanReader(aPlans, read, strWhy).Read(nPlan))
        return false;
    // Tested only after the whole reading, because a plan with no "Structures" of its own may get
    // them through its Then chain.
    if (read.aStructures.empty() || read.aUnits.empty())
    {
        strWhy = Base::CString(u"it names no structures or no units");
        return false;
    }
    plan = read;
    return true;
}

SBuildPlan ChooseBuildPlan(int race)
{
    std::vector<const Base::CSettingsBlock*> aPlans;
    // The pointers lead into the balance's own array and serve only during this call; the plan
    // returned keeps none of them.
    for (int i = 0; i < Game::g_balance.m_aBuildPlans.Count(); ++i)
        aPlans.push_back(&Game::g_balance.m_aBuildPlans[i]);
    SBuildPlan plan;
    Base::CString strWhy;
    if (ReadBuildPlan(aPlans, race, plan, strWhy))
        return plan;
    if (strWhy.IsEmpty())
        BASE_TRACE(c_nAiChannel, 1, u"The balance has no BUILD_PLAN_%d: race %d plays the built-in plan.\n", race + 1,
                   race);
    else
        BASE_TRACE(c_nAiChannel, 1, u"BUILD_PLAN_%d is refused because %s: race %d plays the built-in plan.\n",
                   race + 1, strWhy.c_str(), race);
    return DefaultBuildPlan(race);
}

} // namespace Ai
