// The list readers of the balance record: string and number lists, graph tables, requirements,
// research lists, build-site assignments and build plans. Each list is read as one string value,
// so the binary copy records the text it was built from and rebuilds the list from it.
#include "GameBase/Balance.h"
#include "GameBase/BalanceFile.h"
#include "GameBase/Design.h"
#include "GameBase/LowerCase.h"
#include "GameBase/TechDesign.h"

#include "Game/World/GameMapObjBase.h"
#include "outside/Base/Trace.h"

#include <cmath>

namespace Game
{

namespace
{

// The pieces of a comma-separated value, each trimmed at both ends; empty pieces are kept.
Base::TStack<Base::CAnsiString> SplitAtCommas(const Base::CAnsiString& strValue)
{
    Base::TStack<Base::CAnsiString> aPieces;
    const char* psz = strValue.c_str();
    const int cch = strValue.Length();
    int iStart = 0;
    // The loop runs one step past the last character so that the end of the text closes the final
    // piece as a comma would. "a, b" gives "a" and "b", "a,,b" gives three pieces with an empty
    // one in the middle, and an empty value gives a single empty piece.
    for (int i = 0; i <= cch; ++i)
    {
        if (i < cch && psz[i] != ',')
            continue;
        Base::CAnsiString strPiece = strValue.Substring(iStart, i - iStart);
        strPiece.TrimBoth();
        aPieces.Add(strPiece);
        iStart = i + 1;
    }
    return aPieces;
}

Base::CString Widen(const Base::CAnsiString& str)
{
    Base::CString strWide;
    strWide.SetFromAnsiString(str, true);
    return strWide;
}

Base::CString Widen(const char* psz)
{
    Base::CString strWide;
    strWide.SetFromAnsi(psz, true);
    return strWide;
}

// "%s = %s" with the value cut to 80 characters, as the error boxes show it.
Base::CString KeyValueLine(const char* pszKey, const Base::CAnsiString& strValue)
{
    // The value is cut in a copy, because the caller's string is the one the list is built from.
    Base::CAnsiString strShown = strValue;
    if (strShown.Length() > 80)
        strShown.Truncate(80);
    return Widen(pszKey) + u" = " + Widen(strShown);
}

} // namespace

// A bad list item: the section error box in text mode; in binary mode the copy is refused.
static void ReportListError(SBalance& balance, const Base::CSettingsBlock& block,
                            const Base::CString& strLine, const Base::CString& strKeyValue)
{
    // In binary mode this function returns, so each caller must leave its own loop right after the
    // call. In text mode ExitWithBalanceError does not come back.
    if (balance.IsBinaryMode())
    {
        balance.RefuseBinaryCopy(block.GetName().c_str());
        return;
    }
    Base::CString strText = u"Error in ";
    strText += Widen(block.GetName());
    strText += u"\r\n\r\n";
    strText += strLine;
    strText += strKeyValue;
    ExitWithBalanceError(strText, GetBalanceSettingsErrorCaption());
}

// The format must hold exactly one %s, since the widened item is the only argument passed for it.
static Base::CString ItemLine(const char* pszFormat, const Base::CAnsiString& strItem)
{
    return Base::CString(300, Widen(pszFormat).c_str(), Widen(strItem).c_str());
}

// Appends to aOut without clearing it, so a caller that wants only this key's items must pass an
// empty stack. An empty value adds nothing.
void SBalance::ReadStringList(Base::CSettingsBlock& block, const char* pszKey,
                              Base::TStack<Base::CAnsiString>& aOut, bool bOptional, bool bLower)
{
    Base::CAnsiString strValue = bOptional ? ReadOptionalString(block, pszKey) : ReadString(block, pszKey);
    if (strValue.IsEmpty())
        return;
    CheckBlockError(block);
    const Base::TStack<Base::CAnsiString> aPieces = SplitAtCommas(LowerCaseCopy(strValue));
    // All pieces are checked before the first one is added, so a refused list leaves aOut as it
    // was.
    for (int i = 0; i < aPieces.GetCount(); ++i)
        if (aPieces[i].IsEmpty())
        {
            // "A,,B" or a comma at an end: a name was left out, and an empty one matches nothing.
            ReportListError(*this, block, ItemLine("%s has an empty item.\r\n\r\n", Base::CAnsiString(pszKey)),
                            KeyValueLine(pszKey, strValue));
            return;
        }
    for (int i = 0; i < aPieces.GetCount(); ++i)
        aOut.Add(bLower ? LowerCaseCopy(aPieces[i]) : aPieces[i]);
}

// Clears aOut first, so an absent optional list ends up empty rather than keeping earlier values.
// In binary mode a refused list keeps the items that came before the bad one.
void SBalance::ReadFloatList(Base::CSettingsBlock& block, const char* pszKey, Base::TStack<float>& aOut,
                             bool bOptional, bool bNonDecreasing, bool bNonNegative, bool bRound)
{
    aOut.RemoveAll();
    const Base::CAnsiString strValue =
        bOptional ? ReadOptionalString(block, pszKey) : ReadString(block, pszKey);
    if (strValue.IsEmpty())
        return;
    CheckBlockError(block);
    const Base::TStack<Base::CAnsiString> aPieces = SplitAtCommas(strValue);
    for (int i = 0; i < aPieces.GetCount(); ++i)
    {
        // A cast result of zero is ambiguous: it can come from a written zero or from text that is
        // no number. The piece must contain the digit 0 to count, so "0.0" is kept and "abc" is
        // dropped. A dropped piece takes no place in the list: "1,,3" yields two values, not
        // three.
        float f = aPieces[i].CastToFloat();
        // Blank and non-numeric pieces are skipped.
        if (f == 0.0f && aPieces[i].IndexOf('0') < 0)
            continue;
        // Rounds halves upwards: 2.5 becomes 3 and -2.5 becomes -2. It has to come before the two
        // checks, which judge the value that is stored: with rounding on, -0.4 becomes 0 and
        // passes as non-negative, and "1.4, 1.2" becomes 1, 1 and passes as non-decreasing.
        if (bRound)
            f = std::floor(f + 0.5f);
        if (bNonNegative && f < 0.0f)
        {
            ReportListError(*this, block,
                            ItemLine("%s cannot be negative.\r\n\r\n", Base::CAnsiString(pszKey)),
                            KeyValueLine(pszKey, strValue));
            return;
        }
        // Equal neighbours are allowed. The comparison is with the last value kept, so skipped
        // pieces do not matter.
        if (bNonDecreasing && aOut.GetCount() > 0 && f < aOut.GetLast())
        {
            ReportListError(
                *this, block,
                ItemLine("%s cannot be smaller than the value before it.\r\n\r\n", Base::CAnsiString(pszKey)),
                KeyValueLine(pszKey, strValue));
            return;
        }
        aOut.Add(f);
    }
}

// Reads the numbers through ReadFloatList, with the same checks, and hands them to the table with
// a lower bound of 0 and an upper bound taken from their count. Set is called for an empty list
// too, with an upper bound of -1, or -2 when bCommon is set.
void SBalance::ReadGraphTable(Base::CSettingsBlock& block, const char* pszKey, Util::CGraphTable2d& table,
                              bool bOptional, bool bNonDecreasing, bool bNonNegative, bool bRound,
                              bool bCommon)
{
    Base::TStack<float> aValues;
    ReadFloatList(block, pszKey, aValues, bOptional, bNonDecreasing, bNonNegative, bRound);
    const int n = aValues.GetCount();
    if (bCommon)
    {
        // The upper bound stops one short here: four values give 2, where the plain case below
        // gives 3, the index of the last value. OnSetCommon is called after Set, when the table
        // already has its values.
        table.Set(aValues, 0.0f, float(n - 2));
        table.OnSetCommon();
    }
    else
        table.Set(aValues, 0.0f, float(n - 1));
}

// Sorts each name into the building or the tech list of req, adding to what is already there.
// "none" adds nothing and may stand among other names.
void SBalance::ReadRequires(Base::CSettingsBlock& block, SRequirements& req)
{
    const Base::CAnsiString strValue = ReadOptionalString(block, "Requires");
    if (strValue.IsEmpty())
        return;
    CheckBlockError(block);
    const Base::TStack<Base::CAnsiString> aPieces = SplitAtCommas(strValue);
    for (int i = 0; i < aPieces.GetCount(); ++i)
    {
        const Base::CAnsiString strName = LowerCaseCopy(aPieces[i]);
        if (strName == "none")
            continue;
        // Buildings are looked up first, so a name known both as a building and as a tech becomes
        // a building requirement. An object type that is not a building still gets its chance as a
        // tech.
        const MO_TYPE type = IGameMapObjBase::FindTypeByName(strName);
        if (IsBuildingType(type))
        {
            req.m_aBuildings.Add(type);
            continue;
        }
        const GAME_TECH tech = CGameTechDesign::FindGameTechByName(Widen(strName));
        if (tech != GT_UNKNOWN)
        {
            req.m_aTechs.Add(tech);
            continue;
        }
        ReportListError(*this, block,
                        ItemLine("%s is not a valid name for a building or research tech.\r\n\r\n", strName),
                        KeyValueLine("Requires", strValue));
        return;
    }
}

// Fills two results in step: aResearch gets the techs in the order written, and mapCost gets an
// entry only for those with a full cost override.
void SBalance::ReadResearchList(const char* pszKey, Base::CSettingsBlock& block,
                                Base::TStack<GAME_TECH>& aResearch, std::map<int, SResearchCost>& mapCost)
{
    const Base::CAnsiString strValue = ReadOptionalString(block, pszKey);
    if (strValue.IsEmpty())
        return;
    CheckBlockError(block);
    const Base::TStack<Base::CAnsiString> aPieces = SplitAtCommas(strValue);
    for (int i = 0; i < aPieces.GetCount(); ++i)
    {
        Base::CAnsiString strName = LowerCaseCopy(aPieces[i]);
        // "name(a b)" carries a cost override: a primary, b gas or people by race.
        Base::TStack<int> anCosts;
        const int iOpen = strName.IndexOf('(');
        if (iOpen >= 0 && strName.IndexOf(')', iOpen + 1) > iOpen)
        {
            // The costs are separated by spaces because commas have already split the list. For
            // "name(50 20)" the text here is "50 20)", cut into "50" and "20)", so the cast has to
            // stop at the bracket. The test j > iStart passes over the empty runs that repeated
            // spaces leave.
            const Base::CAnsiString strNumbers = strName.Substring(iOpen + 1);
            int iStart = 0;
            for (int j = 0; j <= strNumbers.Length(); ++j)
            {
                if (j < strNumbers.Length() && strNumbers.c_str()[j] != ' ')
                    continue;
                if (j > iStart)
                    anCosts.Add(strNumbers.Substring(iStart, j - iStart).CastToInt());
                iStart = j + 1;
            }
            // The name is cut at the bracket only after the numbers are taken, and trimmed so that
            // "name (50 20)" is looked up as "name".
            strName.Truncate(iOpen);
            strName.TrimBoth();
        }
        GAME_TECH tech = CGameTechDesign::FindGameTechByName(Widen(strName));
        if (tech == GT_UNKNOWN)
        {
            // Tech names win; only a name that is no tech is tried as an object type and turned
            // into that type's tech.
            const MO_TYPE type = IGameMapObjBase::FindTypeByName(strName);
            if (type != MO_UNKNOWN)
                tech = CGameTechDesign::ToGameTech(type);
        }
        if (tech == GT_UNKNOWN)
        {
            ReportListError(*this, block,
                            ItemLine("%s is not a valid name for a research tech.\r\n\r\n", strName),
                            KeyValueLine("Research", strValue));
            return;
        }
        aResearch.Add(tech);
        // A single number in the brackets is read but sets no override. "(50 20)" stores 50 as
        // primary and 20 as both gas and people. If a tech is listed twice, the later override
        // replaces the earlier one, while aResearch holds the tech twice.
        if (anCosts.GetCount() >= 2)
            mapCost[tech] = SResearchCost{anCosts[0], anCosts[1], anCosts[1]};
    }
}

// The designs must already be in g_aDesigns when this runs, because a name not found there is
// reported as an error.
void SBalance::ReadUnitsList(Base::CSettingsBlock& block, MO_TYPE factoryType)
{
    const Base::CAnsiString strValue = ReadOptionalString(block, "Units");
    if (strValue.IsEmpty())
        return;
    CheckBlockError(block);
    SStructureBalance& structure = GetStructure(factoryType);
    const Base::TStack<Base::CAnsiString> aPieces = SplitAtCommas(strValue);
    for (int i = 0; i < aPieces.GetCount(); ++i)
    {
        const Base::CString strName = Widen(aPieces[i]);
        bool bFound = false;
        for (THashGame<CDesign>::Itr it(g_aDesigns); CDesign* pDesign = it.Current(); it.Next())
        {
            const Base::CString& strDesign = pDesign->GetName();
            // The lengths are compared first so that a name matches only as a whole and not as the
            // beginning of a longer one. The comparison ignores case, which is why the pieces are
            // not lower-cased here.
            if (strDesign.Length() != strName.Length() ||
                strDesign.CompareNI(strName.c_str(), strName.Length()) != 0)
                continue;
            // The link is recorded on both sides, in the design and in the structure, and the two
            // must agree. The search goes on after a match, so every design of that name gets the
            // factory.
            pDesign->AddFactory(factoryType);
            structure.m_aDesigns.Add(pDesign);
            bFound = true;
        }
        if (!bFound)
        {
            ReportListError(*this, block, ItemLine("%s is not a valid name for a unit.\r\n\r\n", aPieces[i]),
                            KeyValueLine("Units", strValue));
            return;
        }
    }
}

// Marks the named building as needing siteType. The result is true when a building was assigned,
// and also for a non-empty name that matches no object type, which assigns nothing; it is false
// for an empty value or for a known type that is not a building.
bool SBalance::ReadSiteBuilding(Base::CSettingsBlock& block, const char* pszKey, MO_TYPE siteType,
                                bool bOptional)
{
    const Base::CAnsiString strValue =
        LowerCaseCopy(bOptional ? ReadOptionalString(block, pszKey) : ReadString(block, pszKey));
    const MO_TYPE type = IGameMapObjBase::FindTypeByName(strValue);
    if (IsBuildingType(type))
    {
        GetStructure(type).moSiteNeeded = siteType;
        return true;
    }
    if (type != MO_UNKNOWN)
    {
        if (bOptional)
            return false;
        ReportListError(*this, block,
                        ItemLine("%s is not a valid option.\r\n\r\n", Base::CAnsiString(pszKey)),
                        KeyValueLine(pszKey, strValue));
        return false;
    }
    return !strValue.IsEmpty();
}

void SBalance::SetBuildSiteFlag(int iIndex, Base::CSettingsBlock& block, const char* pszKey)
{
    // The value is read before iIndex or the type is tested, so the binary copy stays in step even
    // when nothing is set. A name that is no structure type is ignored without an error.
    const Base::CAnsiString strValue = LowerCaseCopy(ReadString(block, pszKey));
    const MO_TYPE type = IGameMapObjBase::FindTypeByName(strValue);
    if (IsStructureType(type) && (iIndex == 0 || iIndex == 1))
        GetStructure(type).m_abBuildSite[iIndex] = true;
}

void SBalance::ReadBuildPlans(const Base::CAnsiString& strFileText, const Base::CString& strSource)
{
    if (IsBinaryMode())
    {
        const int cPlans = m_pBinaryIn->GetCompressedInt();
        // Every block takes at least three bytes: a count beyond that is not a copy we wrote.
        if (cPlans < 0 || cPlans > m_pBinaryIn->GetBytesLeft() / 3)
        {
            RefuseBinaryCopy("build plans");
            return;
        }
        // Plans loaded before a failing block stay in m_aBuildPlans; the refusal is what tells the
        // load to stop.
        for (int i = 0; i < cPlans; ++i)
        {
            Base::CSettingsBlock block;
            if (!block.Load(*m_pBinaryIn))
            {
                RefuseBinaryCopy("build plans");
                return;
            }
            m_aBuildPlans.Add(block);
        }
        return;
    }
    // Only plans added by this call are counted and saved below, so any already in the stack are
    // not written to the copy.
    const int cBefore = m_aBuildPlans.GetCount();
    // Numbering starts at 1 and the first missing number ends the search: with sections 1, 2 and
    // 4, the fourth is not read.
    for (int n = 1;; ++n)
    {
        Base::CSettingsBlock block;
        if (!ReadBlock(block, Base::CAnsiString(100, "BUILD_PLAN_%d", n), strFileText, strSource))
            break;
        m_aBuildPlans.Add(block);
    }
    // The count has to precede the blocks, as the binary branch above reads it first to know how
    // many to load. That is why the plans are all gathered before anything is written here.
    m_binaryOut.PutCompressedInt(uint32_t(m_aBuildPlans.GetCount() - cBefore));
    for (int i = cBefore; i < m_aBuildPlans.GetCount(); ++i)
        m_aBuildPlans[i].Save(m_binaryOut);
}

} // namespace Game
