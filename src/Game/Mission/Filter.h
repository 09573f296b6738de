// CFilter: the predicate of a region or a Filter parameter over mission entities. Include entries
// must all answer true, exclude entries none; a filter without entries accepts everything.
// Filters are pooled: equal filters (the same entries both ways, order and repetition aside) are
// one shared object.
//
//   CFilter* pFilter = CFilter::CreateFromXml(reader, Base::CString());  // "filter" children, shared
//   if (pFilter->Matches(pEntity)) ...
//   pFilter->Release();
//
// Dynamic classes name what may change an entry's answer while the entity stands still: 0 its
// airborne state, 1 its weapon, 2 its mission variables; regions re-test the entity on such a change.
#pragma once

#include "Game/Mission/MissionVariable.h"
#include "base/List.h"
#include "base/Smart.h"
#include "base/Stack.h"

#include <cstdint>

namespace Bedrox
{
class IXmlRead;
}

namespace Game
{

class CMisEntity;

constexpr int c_cFilterDynamicClasses = 3;
enum EFilterDynamicClass
{
    FDC_NONE = -1,
    FDC_AIRBORNE = 0,
    FDC_WEAPON = 1,
    FDC_VARIABLE = 2,
};

using PFN_FILTER_PREDICATE = bool (*)(const CMisEntity* pEntity, intptr_t arg);

struct SMissionFilterEntry
{
    PFN_FILTER_PREDICATE pfn = nullptr;
    intptr_t arg = 0;

    bool operator==(const SMissionFilterEntry& other) const { return pfn == other.pfn && arg == other.arg; }
};

struct SMissionFilterEntryEx
{
    PFN_FILTER_PREDICATE pfn = nullptr;
    intptr_t arg = 0;
    int nDynamicClass = FDC_NONE;
    bool bInclude = true;
};

// The predicate that accepts no entity (the loader's region "global").
bool FilterAcceptsNothing(const CMisEntity* pEntity, intptr_t arg);

class CFilter : public Base::CRefCounted
{
public:
    // A new empty filter with one reference, not pooled.
    static CFilter* Create();
    // The "filter" elements under the current element (strParent empty) or under its child
    // strParent (none when absent), shared through the pool.
    static CFilter* CreateFromXml(Bedrox::IXmlRead& reader, const Base::CString& strParent);

    // Only before sharing (the filter has exactly one reference).
    void AddEntry(const SMissionFilterEntryEx& entry);
    // The pooled filter equal to this one, which this one's reference goes to; else this one, pooled.
    CFilter* Share();
    bool Matches(const CMisEntity* pEntity) const;
    bool UsesDynamicClass(int nClass) const;
    bool Equals(const CFilter& other) const;
    int CountEntries() const { return m_aInclude.Count() + m_aExclude.Count(); }

    // The pooled filters, for tests.
    static int CountPooled();

protected:
    ~CFilter() override;

private:
    CFilter() = default;
    void ReadEntry(Bedrox::IXmlRead& reader);
    void ReadTypedEntry(Bedrox::IXmlRead& reader, const Base::CString& strType, bool bInclude);
    void AddVariableEntry(const Base::CString& strContext, bool bInclude);

    Base::TStack<SMissionFilterEntry> m_aInclude;
    Base::TStack<SMissionFilterEntry> m_aExclude;
    Base::TList<SMissionVariable> m_aVariables; // owned; the "variable" entries point at them
    bool m_aDynEntriesUsing[c_cFilterDynamicClasses] = {};
    bool m_bPooled = false;
};

} // namespace Game
