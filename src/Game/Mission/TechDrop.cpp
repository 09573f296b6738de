/*
 * Implements technology lying on the ground: making drops, letting units take from them or walk to
 * them, and saving them. Each technology added becomes an entry with its own summary and source,
 * and GiveTo removes what is used up. Two scanners put markers on the tiles around a drop, with
 * the drop's address as context; TakeTechs and SeekTechDrop go from a tile's markers back to the
 * drops. SetTile keeps scanners and tile flag in step with the drop's place, and FindOnTile
 * depends on that flag. Expiry goes through scheduled events that name the drop by its id.
 */
#include "Game/Mission/TechDrop.h"

#include "Game/Economy/ResearchSite.h"
#include "Game/Players/Player.h"
#include "Game/SimpleEvents.h"
#include "Game/StageData.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/Balance.h"
#include "GameBase/TechDesign.h"
#include "GameBase/TechSource.h"
#include "GameBase/TechSummary.h"
#include "base/Stream.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
// Stands in the saved record for an expiry of -1; the same bits taken as a signed int are -1
// again.
constexpr uint32_t c_nNeverExpires = 0xFFFFFFFFu;
// The smallest saved entry: a one-byte tech and two floats.
constexpr int c_cbMinEntry = 9;
// Gives a search block of 7 by 7 tiles around the centre.
constexpr int c_nDropSearchHalfSide = 3;
constexpr int c_nTechChangeDropped = 5;
constexpr int c_nOfferReason = 3;

// Accepts two separate ranges of tech numbers: research from 1 to GT_RESEARCH_LAST, and object
// types shifted up by GT_MO_OFFSET, of which there are MO_TOTAL. Zero and the numbers in a gap
// between the ranges are refused.
bool IsValidEntry(const CTechDrop::SEntry& entry)
{
    const int n = int(entry.tech);
    const bool bTech = (n >= 1 && n <= int(GT_RESEARCH_LAST)) ||
                       (n >= int(GT_MO_OFFSET) && n < int(GT_MO_OFFSET) + int(MO_TOTAL));
    // A NaN fails these comparisons too, so it is refused like zero or a negative number.
    return bTech && entry.fLevel > 0.0f && entry.fAmount > 0.0f;
}

// One decimal from 0.1 on, else two.
Base::CString FormatTechNumber(float f)
{
    return f >= 0.1f ? Base::CString(40, u"%.1f", double(f)) : Base::CString(40, u"%.2f", double(f));
}

// A tech without a design falls back to its game tech name.
Base::CString TechDesignName(GAME_TECH tech)
{
    const CTechDesign* pDesign = CTechDesign::LookUpTechDesign(tech);
    return pDesign ? pDesign->GetName(true) : CGameTechDesign::GetGameTechName(tech, true);
}

class CTechDropImpl final : public CTechDrop
{
public:
    CTechDropImpl()
    {
        m_take.SetRange(c_nTakeRadius);
        m_seek.SetRange(c_nSeekRadius);
    }
    ~CTechDropImpl() override
    {
        // The markers carry this object's address as a plain number, so the scanners lose their
        // centre before anything else is torn down.
        m_take.SetCentreTile(nullptr);
        m_seek.SetCentreTile(nullptr);
        RemoveAllEntries();
    }

    void SetExpiry(int tick) { m_tickExpiry = tick; }

    // ---- CTechDrop ----
    void AddTechEntry(const SEntry& entry) override { AddTech(entry.tech, entry.fLevel, entry.fAmount); }
    // Makes a new entry on each call, even for a tech that is already here, because a source has
    // one level for its credits. The same tech added at level 1 and again at level 3 gives two
    // entries.
    void AddTech(GAME_TECH tech, float fLevel, float fAmount) override
    {
        SDropEntry entry;
        entry.pSummary = new CTechSummary();
        entry.pSource = CDummyTechSource::Create(fLevel, entry.pSummary);
        entry.pSource->AddTech(tech, fAmount);
        m_aEntries.push_back(entry);
    }
    void AddBuildingTech(MO_TYPE type, float fLevel, float fAmount) override
    {
        AddTech(CGameTechDesign::ToGameTech(type), fLevel, fAmount);
    }
    void GetTechSummaries(Base::TList<CTechSummary>& aSummaries) const override
    {
        for (const SDropEntry& entry : m_aEntries)
            aSummaries.Add(entry.pSummary);
    }
    bool IsSpent() const override
    {
        for (const SDropEntry& entry : m_aEntries)
            if (!entry.pSource->IsSpent())
                return false;
        return true;
    }
    // Adds up the best value each entry has for the user, then divides by twice the number of
    // remembered visits: a sum of 6 stays 6 without visits, becomes 3 after one and 1.5 after two.
    // It is not a pure query, since it also forgets old visits.
    float GetValueFor(CTechUser& user) override
    {
        const int tickNow = ITimeLine::s_ticksNow;
        // Counts down so that RemoveAt does not shift the indices still to come. A visit exactly
        // c_ticksVisitMemory ticks old still counts.
        for (int i = m_aticksVisits.Count() - 1; i >= 0; --i)
            if (tickNow - m_aticksVisits[i] > c_ticksVisitMemory)
                m_aticksVisits.RemoveAt(i);
        float fSum = 0.0f;
        for (const SDropEntry& entry : m_aEntries)
        {
            CTechSource* pSource = nullptr;
            GAME_TECH tech = GT_UNKNOWN;
            float fValue = 0.0f;
            if (entry.pSummary->FindBestTechSource(user, true, pSource, tech, fValue))
                fSum += fValue;
        }
        if (!m_aticksVisits.IsEmpty())
            fSum /= float(2 * m_aticksVisits.Count());
        return fSum;
    }
    void RecordVisit() override { m_aticksVisits.Add(ITimeLine::s_ticksNow); }
    int GetExpiryTick() const override { return m_tickExpiry; }
    void GetEntries(Base::TStack<SEntry>& aEntries) const override
    {
        for (const SDropEntry& entry : m_aEntries)
        {
            // One result per credit, so the count can differ from the size of m_aEntries if a
            // source has several credits or none.
            const Base::TStack<CTechSource::SEntry>& aCredits = entry.pSource->GetCredits();
            for (int i = 0; i < aCredits.Count(); ++i)
                aEntries.Add(SEntry{aCredits[i].tech, entry.pSource->GetLevel(), aCredits[i].fCredit});
        }
    }
    void GetMouseOverRows(Base::TStack<SMouseOverRow>& aRows) const override;
    // Computer players read a drop's techs as the least counts they stand for.
    void FillTechSummary(CMiniTechSummary& summary) override
    {
        for (const SDropEntry& entry : m_aEntries)
        {
            const Base::TStack<CTechSource::SEntry>& aCredits = entry.pSource->GetCredits();
            for (int i = 0; i < aCredits.Count(); ++i)
            {
                const GAME_TECH tech = aCredits[i].tech;
                // Numbers below GT_MO_OFFSET are research; the others were made from an object
                // type and are turned back into it to count as buildings.
                if (int(tech) < int(GT_MO_OFFSET))
                    summary.SetMinResearchFlagCount(tech, aCredits[i].fCredit);
                else
                    summary.SetMinBuildingCount(CGameTechDesign::ToMoType(tech), aCredits[i].fCredit);
            }
        }
    }

    // Takes the techs the unit can use; spent entries go, and an empty drop with them.
    void GiveTo(CUnit* pUnit)
    {
        // Also true for a drop without entries, so an empty drop vanishes when the first unit
        // reaches it.
        if (IsSpent())
        {
            Destroy();
            return;
        }
        for (const SDropEntry& entry : m_aEntries)
            entry.pSummary->OfferTechsTo(*pUnit, true, c_nOfferReason);
        // Runs from the back because erase moves the later entries down. An entry with credit left
        // stays for the next unit.
        for (size_t i = m_aEntries.size(); i-- > 0;)
            if (m_aEntries[i].pSource->IsSpent())
            {
                ReleaseEntry(m_aEntries[i]);
                m_aEntries.erase(m_aEntries.begin() + std::ptrdiff_t(i));
            }
        if (m_aEntries.empty())
            Destroy();
    }

    // ---- map object ----
    float CalcRadius() const override { return 0.65f; }
    Base::CString GetDisplayName() const override
    {
        GAME_TECH tech = GT_UNKNOWN;
        float fAmount = 0.0f, fLevel = 0.0f;
        // Only a drop with a single credit is named after its tech; an empty or mixed one keeps
        // the general name.
        if (GetSingleCredit(tech, fAmount, fLevel))
            return CGameTechDesign::GetGameTechName(tech, true);
        return CTechDrop::GetDisplayName();
    }
    // The drop's flag and its scanners move with it.
    void SetTile(CGameTile* pTile) override
    {
        // The old tile loses its flag before the base call, while GetTile still returns it.
        if (CGameTile* pOld = GetTile())
            pOld->ClearTileFlag(TF_TECH_DROP);
        CMisEntity::SetTile(pTile);
        // GetTile is asked again because the base call has changed it. Without a tile the scanners
        // get null and no flag is set; a move to the same tile ends with the flag set again.
        m_take.SetCentreTile(GetTile());
        m_seek.SetCentreTile(GetTile());
        if (GetTile())
            GetTile()->SetTileFlag(TF_TECH_DROP);
    }
    void Destroy() override
    {
        if (IsDestroyed())
            return;
        // Holds the drop until the function returns, so the steps below work on a living object
        // even if the last outside reference goes meanwhile.
        Base::TRef<CMisEntity> rSelf = this;
        FlagForDeletion();
        FireDestroyTrigger();
        OnDestroy();
        // Comes last, so the techs are still there while the destroy trigger and OnDestroy run.
        RemoveAllEntries();
    }
    void Save(Base::COutStream& out) override;
    void Load(Base::CInStream& in) override;

private:
    struct SDropEntry
    {
        CTechSummary* pSummary = nullptr;
        CDummyTechSource* pSource = nullptr;
    };

    // The source goes before the summary it was created with. The entry is left with null
    // pointers, which the other methods do not check for, so the caller must take it out of
    // m_aEntries straight away.
    static void ReleaseEntry(SDropEntry& entry)
    {
        entry.pSource->Destroy();
        delete entry.pSummary;
        entry = SDropEntry();
    }
    void RemoveAllEntries()
    {
        for (SDropEntry& entry : m_aEntries)
            ReleaseEntry(entry);
        m_aEntries.clear();
    }
    bool GetSingleCredit(GAME_TECH& tech, float& fAmount, float& fLevel) const
    {
        // Needs exactly one entry with exactly one credit; otherwise the three outputs keep the
        // caller's values.
        if (m_aEntries.size() != 1 || m_aEntries[0].pSource->GetCredits().Count() != 1)
            return false;
        const CTechSource::SEntry& credit = m_aEntries[0].pSource->GetCredits()[0];
        tech = credit.tech;
        fAmount = credit.fCredit;
        fLevel = m_aEntries[0].pSource->GetLevel();
        return true;
    }

    // Owns the objects behind the pointers, although SDropEntry has no destructor: an entry erased
    // without ReleaseEntry leaks both of them.
    std::vector<SDropEntry> m_aEntries;
    // The tick for display and saving, or -1 for never. Setting it does not end the drop; the
    // event scheduled by Create or Load does that.
    int m_tickExpiry = -1;
    // Grows in RecordVisit and is trimmed only in GetValueFor. Save does not write it, so a loaded
    // drop has its full value again.
    Base::TStack<int> m_aticksVisits;
    // The context must be the address as a CTechDropImpl, the type DropOf casts it back to, since
    // a number carries no pointer adjustment.
    CSimpleScanner m_take{c_nTakeMarkerKind, intptr_t(this)};
    CSimpleScanner m_seek{c_nSeekMarkerKind, intptr_t(this)};
};

// Picks one of three layouts. A single credit gets its own amount row and, if stackable, a level
// row; more than three entries shrink to a count; otherwise there is one row per credit, such as
// "1.5/2.0" for a stackable tech with amount 1.5 at level 2. An empty drop adds no rows.
void CTechDropImpl::GetMouseOverRows(Base::TStack<SMouseOverRow>& aRows) const
{
    GAME_TECH tech = GT_UNKNOWN;
    float fAmount = 0.0f, fLevel = 0.0f;
    if (GetSingleCredit(tech, fAmount, fLevel))
    {
        aRows.Add(SMouseOverRow{u"Amount:", FormatTechNumber(fAmount),
                                u"Shows how much tech is here.  Different units use different amounts of tech."});
        if (CGameTechDesign::IsGameTechStackable(tech))
            aRows.Add(SMouseOverRow{u"Level:", FormatTechNumber(fLevel), u"Level refers to how advanced the tech is."});
        return;
    }
    if (m_aEntries.size() > 3)
    {
        aRows.Add(SMouseOverRow{u"Techs Here:", Base::CString(20, u"%d", int(m_aEntries.size())), Base::CString()});
        return;
    }
    for (const SDropEntry& entry : m_aEntries)
    {
        const Base::TStack<CTechSource::SEntry>& aCredits = entry.pSource->GetCredits();
        const Base::CString strLevel = FormatTechNumber(entry.pSource->GetLevel());
        for (int i = 0; i < aCredits.Count(); ++i)
        {
            const GAME_TECH techRow = aCredits[i].tech;
            const Base::CString strName = CGameTechDesign::GetGameTechName(techRow, true) + u":";
            const Base::CString strAmount = FormatTechNumber(aCredits[i].fCredit);
            const Base::CString strDesign = TechDesignName(techRow);
            if (CGameTechDesign::IsGameTechStackable(techRow))
                aRows.Add(SMouseOverRow{strName, Base::CString(80, u"%s/%s", strAmount.c_str(), strLevel.c_str()),
                                        Base::CString(200, u"%s - %s tech units at level %s", strDesign.c_str(),
                                                      strAmount.c_str(), strLevel.c_str())});
            else
                aRows.Add(SMouseOverRow{strName, strAmount, Base::CString(200, u"%s tech units", strDesign.c_str())});
        }
    }
}

void CTechDropImpl::Save(Base::COutStream& out)
{
    CMisEntity::Save(out);
    out.PutCompressedInt(m_tickExpiry == -1 ? c_nNeverExpires : uint32_t(m_tickExpiry));
    Base::TStack<SEntry> aEntries;
    // Writes the credits as they are now, not the amounts first added, so a partly used drop comes
    // back partly used.
    GetEntries(aEntries);
    out.PutCompressedInt(uint32_t(aEntries.Count()));
    for (int i = 0; i < aEntries.Count(); ++i)
    {
        out.PutCompressedInt(uint32_t(aEntries[i].tech));
        out.PutFloat(aEntries[i].fLevel);
        out.PutFloat(aEntries[i].fAmount);
    }
}

void CTechDropImpl::Load(Base::CInStream& in)
{
    CMisEntity::Load(in);
    // The reads must follow the order of the writes in Save, and the early return below leaves the
    // drop without entries or expiry.
    const int tickExpiry = in.GetCompressedInt();
    const int cEntries = in.GetCompressedInt();
    // A count the bytes left cannot hold comes from a damaged record: nothing of it is made.
    if (in.HasError() || cEntries < 0 || cEntries > in.GetBytesLeft() / c_cbMinEntry)
    {
        BASE_TRACE(c_nChannel, 1, u"Failed to load tech drop data.\n");
        return;
    }
    // The "never" value arrives as -1, and other negative numbers are treated alike. A stored 5000
    // loaded at tick 4800 is scheduled 200 ticks ahead below; loaded at tick 5200 it gets a delay
    // of 0.
    m_tickExpiry = tickExpiry < 0 ? -1 : tickExpiry;
    // From the first invalid entry on nothing is kept; the rest of the record is still read, so
    // that what follows it in the stream stays in step.
    bool bValid = true;
    for (int i = 0; i < cEntries && !in.HasError(); ++i)
    {
        SEntry entry;
        entry.tech = GAME_TECH(in.GetCompressedInt());
        entry.fLevel = in.GetFloat();
        entry.fAmount = in.GetFloat();
        // Testing bValid first keeps the trace to one line per record, however many entries follow
        // the bad one.
        if (bValid && (in.HasError() || !IsValidEntry(entry)))
        {
            BASE_TRACE(c_nChannel, 1, u"Failed to load tech drop data.\n");
            bValid = false;
        }
        if (bValid)
            AddTechEntry(entry);
    }
    // The drop goes at its stored tick, at once when that has passed.
    if (m_tickExpiry != -1 && g_pSimpleEvents)
        g_pSimpleEvents->ScheduleDestroy(GetId(), std::max(0, m_tickExpiry - ITimeLine::s_ticksNow));
}

// Only for markers of the take and seek kinds, whose context is a drop's address; neither cast is
// checked at run time.
CTechDropImpl* DropOf(CMarker* pMarker)
{
    return reinterpret_cast<CTechDropImpl*>(static_cast<CMarkerWithContext*>(pMarker)->GetContext());
}

// The drops whose markers of the kind lie on the tile, in marker order, each held for the caller.
void CollectDrops(CGameTile* pTile, int nKind, std::vector<Base::TRef<CTechDropImpl>>& aDrops)
{
    Base::TLinkedList<CMarker>::Itr it(pTile->GetMarkers(nKind));
    for (CMarker* p = it.Current(); p; p = it.Next())
        aDrops.emplace_back(DropOf(p));
}

// Lower is better, and the result can be negative: the centre tile, if empty and otherwise plain,
// costs 0 - 1 = -1. The farthest corner of the search is about 4.2 away, so the 10 for steep
// ground outweighs distance, while three planned paths cost as much as one tile of distance.
float DropTileCost(CGameTile* pTile, int dx, int dy)
{
    float fCost = std::sqrt(float(dx * dx + dy * dy));
    if (pTile->IsSteepForObj())
        fCost += 10.0f;
    if (pTile->FindMapObjInList(MO_GRUNK_RESOURCE, false))
        fCost += 3.0f;
    if (pTile->CheckTileFlag(TF_PIPE))
        fCost += 2.0f;
    fCost += float(pTile->GetPlannedPathCount()) / 3.0f;
    if (pTile->IsEmpty())
        fCost -= 1.0f;
    return fCost;
}

// The techs the unit holds that a drop can carry, in tech order.
void CollectDroppableTechs(CUnit* pUnit, std::vector<CTechUser::SEntry>& aTechs)
{
    for (Base::THashMap<CTechUser::SEntry, GAME_TECH>::Itr it(pUnit->GetTechs()); CTechUser::SEntry* p = it.Current();
         it.Next())
        if (p->fUnits != 0.0f && CGameTechDesign::IsGameTechDroppable(p->tech))
            aTechs.push_back(*p);
    // The hash map gives no useful order; sorting makes the order of the drop's entries depend
    // only on the techs.
    std::sort(aTechs.begin(), aTechs.end(),
              [](const CTechUser::SEntry& a, const CTechUser::SEntry& b) { return a.tech < b.tech; });
}

} // namespace

CTechDrop* CTechDrop::Create(STileIndex ti, bool bExpires)
{
    CTechDropImpl* pDrop = new CTechDropImpl();
    const SCreateParams params(MO_TECH_DROP, ti, g_pNeutralPlayer);
    pDrop->InitMisEntity(params);
    // A lifetime of zero or less in the balance turns expiry off, even for a caller that asks for
    // it.
    const int ticksLife = g_balance.ticksTechDropExpire;
    if (bExpires && ticksLife > 0)
    {
        pDrop->SetExpiry(ITimeLine::s_ticksNow + ticksLife);
        // The event gets the id and not the pointer, so it does not hold an address that could go
        // stale.
        if (g_pSimpleEvents)
            g_pSimpleEvents->ScheduleDestroy(pDrop->GetId(), ticksLife);
    }
    pDrop->OnFinishMapObjInit({&params, false});
    return pDrop;
}

CTechDrop* CTechDrop::CreateFromRecord(const SCreateParams& params)
{
    CTechDropImpl* pDrop = new CTechDropImpl();
    SCreateParams create = params;
    // The record's own type is overridden, and a missing player becomes the neutral one. No expiry
    // is set here.
    create.type = MO_TECH_DROP;
    if (!create.pPlayer)
        create.pPlayer = g_pNeutralPlayer;
    pDrop->InitMisEntity(create);
    pDrop->OnFinishMapObjInit({&create, false});
    return pDrop;
}

CMapObj* CTechDrop::CreateFromStage(const SStageLoadParams& params)
{
    SCreateParams create(MO_TECH_DROP, params.ti, g_pNeutralPlayer);
    // Hands the stage's input on with the creation parameters; everything else is as for a record.
    create.pLoadParams = params.pIn;
    return CreateFromRecord(create);
}

CTechDrop* CTechDrop::FindOnTile(CGameTile* pTile)
{
    // The flag test spares the object list search on tiles without a drop. It works because
    // SetTile sets and clears the flag with each move.
    if (!pTile || !pTile->CheckTileFlag(TF_TECH_DROP))
        return nullptr;
    return dynamic_cast<CTechDrop*>(pTile->FindMapObjInList(MO_TECH_DROP, false));
}

void CTechDrop::TakeTechs(CUnit* pUnit, CGameTile* pTile)
{
    if (!pUnit || !pTile)
        return;
    // The drops are collected with references before any of them gives, because GiveTo may destroy
    // a drop while this function still works through the list.
    std::vector<Base::TRef<CTechDropImpl>> aDrops;
    CollectDrops(pTile, c_nTakeMarkerKind, aDrops);
    // Tested anew for each drop, since an earlier one in the list may have changed things.
    for (Base::TRef<CTechDropImpl>& rDrop : aDrops)
        if (!rDrop->IsDestroyed() && !pUnit->IsDestroyed())
            rDrop->GiveTo(pUnit);
}

// Ranks the drops in range by value over distance, so a near drop can beat a richer one: value 4
// at distance 2 scores 2, value 6 at distance 4 only 1.5. On equal scores the first in marker
// order wins.
bool CTechDrop::SeekTechDrop(CUnit* pUnit)
{
    if (!pUnit || !pUnit->GetTile())
        return false;
    std::vector<Base::TRef<CTechDropImpl>> aDrops;
    CollectDrops(pUnit->GetTile(), c_nSeekMarkerKind, aDrops);
    CTechDropImpl* pBest = nullptr;
    float fBest = 0.0f;
    for (Base::TRef<CTechDropImpl>& rDrop : aDrops)
    {
        if (rDrop->IsDestroyed() || !rDrop->GetTile())
            continue;
        const float fValue = rDrop->GetValueFor(*pUnit);
        // A drop with nothing for this unit is passed over, so the unit is not sent to it.
        if (fValue <= 0.0f)
            continue;
        const float fScore = fValue / rDrop->GetPos().Dist(pUnit->GetPos());
        if (!pBest || fScore > fBest)
        {
            pBest = rDrop.Get();
            fBest = fScore;
        }
    }
    if (!pBest)
        return false;
    // Counted when the unit sets out, not when it arrives. From now on GetValueFor gives less for
    // this drop, which steers the next idle units elsewhere.
    pBest->RecordVisit();
    pUnit->MoveToPos(SMoveParams(pBest->GetTileIndex(), 1.5f), true);
    return true;
}

CGameTile* CTechDrop::FindDropTile(STileIndex ti, bool bExcludeNear)
{
    if (!ti.IsOnMap())
        return nullptr;
    const STilePos centre(ti);
    CGameTile* pBest = nullptr;
    float fBest = 0.0f;
    for (int dy = -c_nDropSearchHalfSide; dy <= c_nDropSearchHalfSide; ++dy)
        for (int dx = -c_nDropSearchHalfSide; dx <= c_nDropSearchHalfSide; ++dx)
        {
            // Skips the whole cross of rows and columns within 1 of the centre, not just the
            // nearest block. Offsets of 2 or 3 on both axes remain, 16 tiles in all, each outside
            // the take radius of 1 around the unit's tile.
            if (bExcludeNear && (std::abs(dx) <= 1 || std::abs(dy) <= 1))
                continue;
            const STilePos tpos(centre.x + dx, centre.y + dy);
            if (!tpos.IsOnMap())
                continue;
            CGameTile* pTile = g_pMap->GetGameTile(tpos);
            if (!pTile->IsClearForTechDrop())
                continue;
            const float fCost = DropTileCost(pTile, dx, dy);
            // The strict comparison keeps the first of equally cheap tiles, in order of rising dy
            // and then dx. pBest is tested as well because a cost may be negative and fBest starts
            // at 0.
            if (!pBest || fCost < fBest)
            {
                pBest = pTile;
                fBest = fCost;
            }
        }
    return pBest;
}

bool CTechDrop::DropTech(CUnit* pUnit, GAME_TECH tech)
{
    if (!pUnit || !pUnit->GetTile() || !CGameTechDesign::IsGameTechDroppable(tech))
        return false;
    CTechUser::SEntry* pEntry = pUnit->FindEntry(tech);
    if (!pEntry || pEntry->fUnits <= 0.0f)
        return false;
    // The tile first: without one the unit keeps its tech.
    CGameTile* pTile = FindDropTile(pUnit->GetTileIndex(), true);
    if (!pTile)
        return false;
    // Copied because pEntry points to the unit's own record, which RemoveTechCredit may change or
    // remove.
    const CTechUser::SEntry held = *pEntry;
    pUnit->RemoveTechCredit(tech, c_nTechChangeDropped);
    CTechDrop* pDrop = Create(pTile->GetTileIndex(), false);
    // The level is rounded up, so a tech held at level 1.3 lies in the drop at level 2.
    pDrop->AddTech(tech, std::ceil(held.fLevel), held.fUnits);
    return true;
}

void CTechDrop::DropAllTechs(CUnit* pUnit, STileIndex ti)
{
    if (!pUnit || !ti.IsOnMap())
        return;
    std::vector<CTechUser::SEntry> aTechs;
    CollectDroppableTechs(pUnit, aTechs);
    // The tile search passes over tiles that hold a drop, so the tile is chosen once: the techs
    // after the first join the drop made for it.
    CGameTile* pTile = aTechs.empty() ? nullptr : FindDropTile(ti, false);
    if (!pTile)
        return;
    for (const CTechUser::SEntry& held : aTechs)
    {
        // The first pass usually finds nothing and creates the drop; later passes find that one
        // through the tile flag.
        CTechDrop* pDrop = FindOnTile(pTile);
        if (!pDrop)
            pDrop = Create(pTile->GetTileIndex(), true);
        // The level goes over as held, without the rounding of DropTech.
        pDrop->AddTech(held.tech, held.fLevel, held.fUnits);
    }
}

void CTechDrop::ReplaceResearchSitesAtGameStart()
{
    const Base::TList<IGameResearchSite> aSites = IGameResearchSite::GetAvailResearchSites();
    Base::TList<CTechDrop> aDrops;
    for (int i = 0; i < aSites.Count(); ++i)
    {
        CMapObj* pSite = dynamic_cast<CMapObj*>(aSites[i]);
        // Sites that are no map objects, are already destroyed or lie outside this inclusive type
        // range stay as they are and get no drop.
        if (!pSite || pSite->IsDestroyed() || pSite->GetType() < MO_GAS_SITE || pSite->GetType() > MO_HUT)
            continue;
        // Read before Destroy, which may take the site off its tile.
        const STileIndex ti = pSite->GetTileIndex();
        pSite->Destroy();
        if (ti.IsOnMap())
            aDrops.Add(Create(ti, false));
    }
    // Also guards the modulo below against a division by zero.
    if (aDrops.IsEmpty())
        return;
    constexpr float c_fLevel = 2.0f;
    constexpr float c_fAmount = 2.0f;
    const MO_TYPE aBuildingTechs[] = {MO_TYPE(62), MO_TYPE(50), MO_TYPE(51), MO_TYPE(53), MO_TYPE(52)};
    int iDrop = 0;
    // Deals six techs out in turn, starting over when the drops run out. With four drops the first
    // two get two techs each and the others one; with more than six, the rest stay empty.
    aDrops[iDrop++ % aDrops.Count()]->AddTech(GT_ENHANCED_SPEED, c_fLevel, c_fAmount);
    for (MO_TYPE type : aBuildingTechs)
        aDrops[iDrop++ % aDrops.Count()]->AddBuildingTech(type, c_fLevel, c_fAmount);
}

} // namespace Game
