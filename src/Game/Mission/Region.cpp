/*
 * Reads the mission's regions, ties them to map tiles and runs their action lists when something
 * happens to an entity. Regions with tiles are found through markers on those tiles, global ones
 * through shared lists that Activate fills and ReleaseRegion clears. Tile changes and filter
 * changes update the member lists, from which enter and exit follow. Triggers first gather the
 * regions concerned, then hold a reference to each, and only then run scripts, because a script
 * may end the mission. The end of the file serves the regions that expressions make up.
 */
#include "Game/Mission/Region.h"

#include "Bedrox/XmlRead.h"
#include "Game/Game.h"
#include "Game/Mission/ActionList.h"
#include "Game/Mission/IMission.h"
#include "Game/Mission/MisEntity.h"
#include "Game/Mission/MissionMessage.h"
#include "Game/Mission/MissionText.h"
#include "Game/Players/Player.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/Vision.h"
#include "GameBase/TechSource.h"
#include "outside/Base/Assert.h"

#include <cstdint>

namespace Game
{

namespace
{

// A mission file's bitmap covers at most the editor map; more is not read.
constexpr int c_cMaxBlocks = 4096;

// Lets CurrentRegionName name the region a reading message is about. ReadFromXml sets it and
// clears it at its end; when reading throws, ReleaseWhatIsOwned clears it.
CRegion* s_pRegionBeingRead = nullptr;

// Registers the global regions, which have no markers to be found by: by trigger kind, by the
// dynamic classes their filters use, and all together for membership. No reference is taken for an
// entry, so ReleaseRegion has to remove a region before giving it up.
struct SGlobalLists
{
    Base::TList<CRegion> aByTrigger[RT_COUNT];
    Base::TList<CRegion::SFilterGroup> aGroupsByClass[c_cFilterDynamicClasses];
    Base::TList<CRegion> aTracking;
};

SGlobalLists& Globals()
{
    // Built at the first call, so no other static object can meet the lists before they exist.
    static SGlobalLists s_lists;
    return s_lists;
}

// Regions gathered for a run, each held until the run is over: a script may end the mission.
class CHeldRegions
{
public:
    CHeldRegions() = default;
    // A copy would release the same regions a second time.
    CHeldRegions(const CHeldRegions&) = delete;
    CHeldRegions& operator=(const CHeldRegions&) = delete;
    ~CHeldRegions()
    {
        for (int i = 0; i < m_a.Count(); ++i)
            m_a[i]->Release();
    }
    void Add(CRegion* p)
    {
        // Each entry stands for one reference, given back by the destructor; a region added twice
        // is also released twice.
        p->AddRef();
        m_a.Add(p);
    }
    Base::TList<CRegion>& List() { return m_a; }

private:
    Base::TList<CRegion> m_a;
};

void Hold(const Base::TList<CRegion>& aFrom, CHeldRegions& held)
{
    for (int i = 0; i < aFrom.Count(); ++i)
        held.Add(aFrom[i]);
}

SMissionVariable EntityVariable(CMisEntity* pEntity, const char16_t* pszName)
{
    SMissionVariable var(pEntity, Base::CString(pszName), nullptr);
    return var;
}

} // namespace

// ---- IRegion defaults ----

Base::TRef<TRegionTiles> IRegion::GetTiles()
{
    // The default is a new empty list, so callers get an object and never null.
    return Base::TRef<TRegionTiles>(new TRegionTiles);
}

void IRegion::CopyEntities(Base::TList<CMisEntity>& list)
{
    for (int i = 0; i < CountEntities(); ++i)
        list.Add(GetEntity(i));
}

// ---- markers ----

class CRegion::CRegionMarker final : public CMarker
{
public:
    explicit CRegionMarker(CRegion* pRegion) : m_pRegion(pRegion) {}
    int GetKind() const override { return c_nRegionMarkerKind; }
    CRegion* GetRegion() const { return m_pRegion; }

private:
    // No reference is held. The region owns its markers and deletes them in RemoveMarkers before
    // it goes.
    CRegion* m_pRegion;
};

void CRegion::CollectRegionsOnTile(CGameTile* pTile, Base::TList<CRegion>& aRegions)
{
    // An entity off the map has no tile; for it the list is left as it was.
    if (!pTile)
        return;
    Base::TLinkedList<CMarker>& markers = pTile->GetMarkers(c_nRegionMarkerKind);
    // The iterator count stays raised for the whole walk. It must be lowered on every way out, so
    // no return may be put between the two lines.
    ++markers.m_cIterators;
    // The kind is checked for each marker because the cast to CRegionMarker is valid for that kind
    // only.
    for (CMarker* p = markers.GetFirst(); p; p = p->GetNext())
        if (p->GetKind() == c_nRegionMarkerKind)
            aRegions.Add(static_cast<CRegionMarker*>(p)->GetRegion());
    --markers.m_cIterators;
}

// Null gives false. OnEntityTileChanged relies on this: with no new tile every region on the old
// one counts as left, and with no old tile every region on the new one counts as entered.
bool CRegion::HasMarkerOn(const CGameTile* pTile) const
{
    if (!pTile)
        return false;
    Base::TLinkedList<CMarker>& markers = const_cast<CGameTile*>(pTile)->GetMarkers(c_nRegionMarkerKind);
    for (CMarker* p = markers.GetFirst(); p; p = p->GetNext())
        if (p->GetKind() == c_nRegionMarkerKind && static_cast<CRegionMarker*>(p)->GetRegion() == this)
            return true;
    return false;
}

// The tiles come from the positions read; the map exists from the game's creation on.
void CRegion::LayMarkers()
{
    // Callable at any time and effective once. Before the map exists it returns without setting
    // the flag, so a later call from Activate or one of the queries does the work.
    if (m_bTilesIndexed || m_bGlobal || !g_pMap)
        return;
    m_bTilesIndexed = true;
    for (int i = 0; i < m_aTilePos.Count(); ++i)
    {
        const STilePos& tpos = m_aTilePos[i];
        if (!tpos.IsOnMap())
            continue;
        CGameTile* pTile = g_pMap->GetGameTile(tpos);
        if (!pTile)
            continue;
        // The tile list and the marker list grow together, one entry each for a tile that exists.
        m_rTiles->Add(pTile);
        CRegionMarker* pMarker = new CRegionMarker(this);
        pMarker->AddToTile(c_nRegionMarkerKind, pTile);
        m_aMarkers.Add(pMarker);
    }
}

// The positions read stay in m_aTilePos, so LayMarkers can lay everything again later. The tile
// list is emptied in place, and whoever shares it sees it empty too.
void CRegion::RemoveMarkers()
{
    for (int i = 0; i < m_aMarkers.Count(); ++i)
        delete m_aMarkers[i]; // unlinks itself
    m_aMarkers.RemoveAll();
    m_rTiles->RemoveAll();
    m_bTilesIndexed = false;
}

// ---- reading ----

void CRegion::ReadRegions(Bedrox::IXmlRead& reader, Base::TList<CRegion>& aRegions)
{
    if (!reader.Begin("regions"))
        return;
    while (reader.Begin("region"))
    {
        // Numbers start at 1 and follow the file's order; they appear in the display name of a
        // region without a name, as in "Region 3".
        CRegion* pRegion = new CRegion(reader, aRegions.Count() + 1);
        // This reference belongs to the mission's list and is the one that ReleaseRegion gives
        // back.
        pRegion->AddRef();
        aRegions.Add(pRegion);
        reader.End("region");
    }
    reader.End("regions");
}

CRegion::CRegion(Bedrox::IXmlRead& reader, int nIndex) : m_rTiles(new TRegionTiles), m_nIndex(nIndex)
{
    // A reader whose sink throws ends the construction midway, where no destructor runs: what
    // was read so far goes with the exception.
    try
    {
        ReadFromXml(reader);
    }
    catch (...)
    {
        ReleaseWhatIsOwned();
        throw;
    }
}

void CRegion::ReadFromXml(Bedrox::IXmlRead& reader)
{
    s_pRegionBeingRead = this;
    // The name is read first so that messages about the rest of the region can use it.
    SetName(LowerCaseText(reader.ReadString("name", "")));
    m_bGlobal = reader.ReadString("global", "") == u"true";
    // A global region has no tiles to average, so its centre is the map's: (64, 32) on a 128 x 64
    // map.
    if (m_bGlobal)
        m_posCenter = SPos(float(g_nMapTileWidth) / 2.0f, float(g_nMapTileHeight) / 2.0f);
    else
        ReadTiles(reader);
    ReadTriggers(reader);
    InitFilterGroup(CFilter::CreateFromXml(reader, Base::CString()));

    const Base::CString strListName = GetName().IsEmpty() ? Base::CString(u"Region Action List") : GetName();
    m_pActionList = new CActionList(reader, strListName);
    // An empty list is dropped, and RunActionList then returns at once without starting a thread.
    if (m_pActionList->Count() == 0)
    {
        delete m_pActionList;
        m_pActionList = nullptr;
    }
    else
    {
        // The variable "this" refers back to the region and holds it, so region and list keep each
        // other alive until ReleaseRegion deletes the list.
        m_pActionList->SetListVariable(
            SMissionVariable(static_cast<IRegion*>(this), Base::CString(u"this"), nullptr));
        if (!m_bGlobal)
            m_pActionList->SetPos(m_posCenter.x, m_posCenter.y);
    }
    // Does nothing when the mission is read before the map is made; the markers then come with a
    // later call.
    LayMarkers();
    s_pRegionBeingRead = nullptr;
}

// Makes a region from filter entries instead of a file. It gets no tile positions, triggers or
// action list, so it serves for its filter and its members.
CRegion::CRegion(int nIndex, const Base::CString& strName, bool bGlobal,
                 const Base::TStack<SMissionFilterEntryEx>& aEntries)
    : m_rTiles(new TRegionTiles), m_bGlobal(bGlobal), m_nIndex(nIndex)
{
    SetName(strName);
    if (bGlobal)
        m_posCenter = SPos(float(g_nMapTileWidth) / 2.0f, float(g_nMapTileHeight) / 2.0f);
    CFilter* pFilter = CFilter::Create();
    for (int i = 0; i < aEntries.Count(); ++i)
        pFilter->AddEntry(aEntries[i]);
    // What Share returns is kept, not pFilter, since filters are pooled and the two need not be
    // the same object.
    InitFilterGroup(pFilter->Share());
}

CRegion::~CRegion()
{
    ReleaseWhatIsOwned();
}

// Shared by the destructor and the failed construction. Each pointer is cleared after its release,
// so a second run finds nothing left to free.
void CRegion::ReleaseWhatIsOwned()
{
    RemoveMarkers();
    delete m_pActionList;
    m_pActionList = nullptr;
    if (m_group.pFilter)
        m_group.pFilter->Release();
    m_group.pFilter = nullptr;
    if (s_pRegionBeingRead == this)
        s_pRegionBeingRead = nullptr;
}

// Takes over the caller's reference without adding one. The owner is stored because the global
// lists hold groups, and ReevaluateFilters has to get from a group back to its region.
void CRegion::InitFilterGroup(CFilter* pFilter)
{
    m_group.pOwner = this;
    m_group.pFilter = pFilter;
}

// The bitmap runs from "first", most significant bit first, over the editor map's tiles.
void CRegion::ReadTiles(Bedrox::IXmlRead& reader)
{
    const int nFirst = reader.ReadInt("first");
    const int cBlocks = reader.ReadInt("blocks", 1);
    Base::TStack<uint8_t> aBits;
    for (int i = 0; i < cBlocks && i < c_cMaxBlocks; ++i)
    {
        // The elements are named block0, block1 and so on, and their bytes are joined into one run
        // of bits.
        const Base::CAnsiString strBlock = (Base::CString(u"block") + Base::CString::IntToStr(i)).ToUTF8();
        // Each announced block is required: the reader's sink names the missing one, and the
        // blocks after it are not looked for.
        if (!reader.Begin(strBlock.c_str()))
        {
            reader.BeginRequired(strBlock.c_str());
            break;
        }
        Base::CInBuffer data;
        reader.ReadBytes(data, "data");
        const uint8_t* pb = reinterpret_cast<const uint8_t*>(data.Peek());
        for (int j = 0; j < data.GetBytesLeft(); ++j)
            aBits.Add(pb[j]);
        reader.End(strBlock.c_str());
    }
    // Tested only after the blocks have been read, so their elements are opened and closed as
    // usual. A negative start would give negative remainders and positions below.
    if (nFirst < 0)
    {
        ShowMissionMessage(MM_READING, u"%s has a negative first tile (%d); it has no tiles.",
                           GetDisplayName().c_str(), nFirst);
        return;
    }
    // Without a mission the side is 0 and so is the tile limit. The loop then does not run, which
    // keeps the division by nSide and the use of g_pMission below from being reached.
    const int nSide = g_pMission ? g_pMission->GetEditorMapSize() : 0;
    // Multiplied in 64 bits, because the square of a large side can exceed an int.
    const int64_t cEditorTiles = int64_t(nSide) * nSide;
    int64_t iTile = nFirst;
    int64_t xSum = 0, ySum = 0;
    // A byte covers eight tiles, highest bit first. With first = 10 and the byte 0xA0, bits 7 and
    // 5 are set, which are tiles 10 and 12.
    for (int i = 0; i < aBits.Count() && iTile < cEditorTiles; ++i)
        for (int nBit = 7; nBit >= 0; --nBit, ++iTile)
        {
            // The limit is tested again for each bit, as the last byte may reach beyond the map.
            // Continue still advances iTile, so clear bits keep their place.
            if (iTile >= cEditorTiles || !(aBits[i] & (1 << nBit)))
                continue;
            // Tiles are counted row by row: with a side of 64, tile 130 is x = 2, y = 2.
            // EditorToStagePos then changes the pair in place.
            int pos[2] = {int(iTile % nSide), int(iTile / nSide)};
            g_pMission->EditorToStagePos(pos, true, Base::CString(u"region"));
            // A position the conversion leaves off the game map has no tile of the map.
            const Base::TVector2D<int> size = g_gsGameSettings.GetMapSize();
            if (pos[0] < 0 || pos[1] < 0 || pos[0] >= size.x || pos[1] >= size.y)
                continue;
            m_aTilePos.Add(STilePos(pos[0], pos[1]));
            xSum += pos[0];
            ySum += pos[1];
        }
    // The centre is the mean of the positions kept: (2, 4) and (3, 4) give (2.5, 4). It need not
    // lie on a tile of the region, for instance when the region is a ring.
    if (!m_aTilePos.IsEmpty())
        m_posCenter =
            SPos(float(double(xSum) / m_aTilePos.Count()), float(double(ySum) / m_aTilePos.Count()));
}

void CRegion::ReadTriggers(Bedrox::IXmlRead& reader)
{
    // Several triggers add up, each setting its own flag. The mark that there are triggers is set
    // for each element, even of type "none".
    while (reader.Begin("trigger"))
    {
        const Base::CString strType = LowerCaseText(reader.ReadString("type"));
        const Base::CString strContext = LowerCaseText(reader.ReadString("context", ""));
        SetTriggerFrom(strType, strContext);
        m_bHasTriggers = true;
        reader.End("trigger");
    }
}

void CRegion::SetTriggerFrom(const Base::CString& strType, const Base::CString& strContext)
{
    // These four ignore the context.
    static const struct
    {
        const char16_t* pszType;
        int nKind;
    } s_aPlain[] = {
        {u"enter", RT_ENTER}, {u"exit", RT_EXIT}, {u"create", RT_CREATE}, {u"destroy", RT_DESTROY}};
    for (const auto& plain : s_aPlain)
        if (strType == plain.pszType)
        {
            m_abTriggers[plain.nKind] = true;
            return;
        }
    if (strType == u"damage")
    {
        m_abTriggers[RT_DAMAGE] = true;
        // 1 limits the list to damage by friends and 2 to damage by others; 0 takes both. There is
        // one context for the region, so a later damage trigger replaces that of an earlier one.
        m_nDamageContext = strContext == u"friend" ? 1 : strContext == u"enemy" ? 2 : 0;
    }
    else if (strType == u"researchreceived")
        m_abTriggers[strContext == u"techcompleted" ? RT_TECH_COMPLETED
                     : strContext == u"techuser"    ? RT_TECH_USER
                                                    : RT_RESEARCH_OTHER] = true;
    else if (strType == u"resources")
    {
        static const struct
        {
            const char16_t* pszContext;
            int nKind;
        } s_aResources[] = {{u"grunkload", RT_GRUNK_LOAD},
                            {u"peopleload", RT_PEOPLE_LOAD},
                            {u"grunkdep", RT_GRUNK_DEPOSIT},
                            {u"peopledep", RT_PEOPLE_DEPOSIT},
                            {u"gasrefined", RT_GAS_REFINED}};
        // A context that is not in the table sets no trigger.
        for (const auto& res : s_aResources)
            if (strContext == res.pszContext)
                m_abTriggers[res.nKind] = true;
    }
    else if (strType == u"idle")
        m_abTriggers[strContext == u"nolonger" ? RT_NO_LONGER_IDLE : RT_IDLE] = true;
    else if (strType != u"none")
        ShowMissionMessage(MM_READING, u"%s is not a supported region trigger type", strType.c_str());
}

void CRegion::SetName(const Base::CString& strName)
{
    CMisObject::SetName(strName);
    // Keeps the list's name in step when a region is renamed. While reading there is no list yet,
    // and it gets the name from its constructor.
    if (m_pActionList)
        m_pActionList->SetName(GetName());
}

Base::CString CRegion::GetDisplayName() const
{
    if (!GetName().IsEmpty())
        return GetName();
    return Base::CString(40, m_bGlobal ? u"Global Region %d" : u"Region %d", m_nIndex);
}

Base::CString CRegion::CurrentRegionName()
{
    // Empty whenever no region is being read.
    if (!s_pRegionBeingRead)
        return Base::CString();
    if (!s_pRegionBeingRead->GetName().IsEmpty())
        return s_pRegionBeingRead->GetName();
    return Base::CString(40, u"Region %d", s_pRegionBeingRead->m_nIndex);
}

// ---- life ----

void CRegion::Activate(bool bLast)
{
    SGlobalLists& lists = Globals();
    // The flag makes registration happen once, however often the region is activated; a second
    // entry would run its lists twice. With bLast set the region is not registered at all.
    if (m_bGlobal && !bLast && !m_bGlobalRegistered)
    {
        for (int nKind = 0; nKind < RT_COUNT; ++nKind)
            if (m_abTriggers[nKind])
                lists.aByTrigger[nKind].Add(this);
        // Tracking does not depend on triggers, since the members are also asked for by others, as
        // through CopyEntities.
        lists.aTracking.Add(this);
        // The region is listed only under the classes its filter reads, so a change in another
        // class does not cost a test of it.
        for (int nClass = 0; nClass < c_cFilterDynamicClasses; ++nClass)
            if (GetFilter()->UsesDynamicClass(nClass))
                lists.aGroupsByClass[nClass].Add(&m_group);
        m_bGlobalRegistered = true;
    }
    m_bActivated = true;
    if (m_bGlobal)
        return;
    LayMarkers();
    // What stands on the tiles comes in as if it had just been put there.
    Base::TRef<TRegionTiles> rTiles = m_rTiles;
    // Entities are gathered first and entered afterwards, because entering runs scripts, and these
    // may move or destroy objects in the very lists being walked.
    Base::TList<CMisEntity> aEntities;
    Base::TList<CGameTile> aTileOf;
    for (int i = 0; i < rTiles->Count(); ++i)
    {
        CGameTile* pTile = (*rTiles)[i];
        Base::TLinkedList<CMapObj>& objs = pTile->GetObjs();
        ++objs.m_cIterators;
        for (CMapObj* p = objs.GetFirst(); p; p = p->GetNext())
        {
            CMisEntity* pEntity = p->CastToMisEntity();
            if (pEntity && pEntity->IsMissionRegistered() && GetFilter()->Matches(pEntity))
            {
                aEntities.Add(pEntity);
                aTileOf.Add(pTile);
            }
        }
        --objs.m_cIterators;
    }
    for (int i = 0; i < aEntities.Count(); ++i)
    {
        Base::TRef<CMisEntity> rEntity = aEntities[i];
        // The script of an entity before this one may have destroyed or moved it. It then no
        // longer stands on the tile recorded and is passed over. The null old tile marks it as
        // newly arrived.
        if (!rEntity->IsDestroyed() && rEntity->GetTile() == aTileOf[i])
            OnEntityTileChanged(rEntity.Get(), aTileOf[i], nullptr);
    }
}

// Takes the region out of everything that points to it, then gives up the reference from reading.
// That may delete the object, so nothing may follow Release.
void CRegion::ReleaseRegion()
{
    SGlobalLists& lists = Globals();
    RemoveMarkers();
    m_group.aMembers.RemoveAll();
    for (int nKind = 0; nKind < RT_COUNT; ++nKind)
        lists.aByTrigger[nKind].Remove(this);
    lists.aTracking.Remove(this);
    for (int nClass = 0; nClass < c_cFilterDynamicClasses; ++nClass)
        lists.aGroupsByClass[nClass].Remove(&m_group);
    m_bGlobalRegistered = false;
    // The list's "this" holds the region; it goes first.
    delete m_pActionList;
    m_pActionList = nullptr;
    Release();
}

void CRegion::ResetGlobalLists()
{
    // The entries carry no references, so emptying the lists releases nothing.
    SGlobalLists& lists = Globals();
    for (auto& list : lists.aByTrigger)
        list.RemoveAll();
    for (auto& list : lists.aGroupsByClass)
        list.RemoveAll();
    lists.aTracking.RemoveAll();
}

// ---- membership ----

void CRegion::AddMember(CMisEntity* pEntity)
{
    // An entity without a tile cannot be a member, and one already in the list is not added again,
    // so a single removal is enough.
    if (pEntity->GetTile() && !IsMember(pEntity))
        m_group.aMembers.Add(pEntity);
}

bool CRegion::RemoveMember(CMisEntity* pEntity)
{
    // Tells whether the entity was a member, which OnEntityTileChanged uses to fire exit only for
    // those that had entered.
    return m_group.aMembers.Remove(pEntity);
}

void CRegion::CopyEntities(Base::TList<CMisEntity>& list)
{
    m_group.aMembers.CopyToList(list);
}

// ---- triggers ----

Base::TRef<CActionListThread> CRegion::RunActionList(CMisEntity* pEntity, CActionListThread* pParent,
                                                     const Base::TStack<SMissionVariable>* paExtra,
                                                     CWaitableAction* pWaiting)
{
    if (!m_pActionList)
        return Base::TRef<CActionListThread>();
    // The thread's own variables: the entity as "trigger" if there is one, followed by the
    // caller's extras.
    Base::TStack<SMissionVariable> aLocals;
    if (pEntity)
        aLocals.Add(EntityVariable(pEntity, u"trigger"));
    if (paExtra)
        for (int i = 0; i < paExtra->Count(); ++i)
            aLocals.Add((*paExtra)[i]);
    return m_pActionList->StartThread(pParent, 0, &aLocals, pWaiting);
}

void CRegion::CollectOnTile(int nKind, CMisEntity* pEntity, Base::TList<CRegion>& aRegions)
{
    Base::TList<CRegion> aOnTile;
    CollectRegionsOnTile(pEntity->GetTile(), aOnTile);
    // Trigger and filter are judged while collecting. A script run later in the same round does
    // not change which regions were chosen.
    for (int i = 0; i < aOnTile.Count(); ++i)
        if (aOnTile[i]->HasTrigger(nKind) && aOnTile[i]->GetFilter()->Matches(pEntity))
            aRegions.Add(aOnTile[i]);
}

void CRegion::CollectGlobal(int nKind, CMisEntity* pEntity, Base::TList<CRegion>& aRegions)
{
    Base::TList<CRegion>& aGlobal = Globals().aByTrigger[nKind];
    for (Base::TList<CRegion>::Itr it(aGlobal); CRegion* p = it.Current(); it.Next())
        if (p->GetFilter()->Matches(pEntity))
            aRegions.Add(p);
}

void CRegion::FireGlobal(int nKind, CMisEntity* pEntity)
{
    // The matches are copied out before any script runs, since a script may change the shared list
    // that CollectGlobal walks.
    Base::TList<CRegion> aFound;
    CollectGlobal(nKind, pEntity, aFound);
    CHeldRegions held;
    Hold(aFound, held);
    // Holds the entity for the whole round; one list may remove it while the next still needs it
    // as "trigger".
    Base::TRef<CMisEntity> rEntity = pEntity;
    for (int i = 0; i < held.List().Count(); ++i)
        held.List()[i]->RunActionList(pEntity, nullptr);
}

bool CRegion::Hears(const CMisEntity* pEntity)
{
    // Events count only for entities known to the mission, and only while there is one. Null is
    // refused too, which OnTechGiven relies on.
    return pEntity && pEntity->IsMissionRegistered() && g_pMission;
}

void CRegion::FireTrigger(int nKind, CMisEntity* pEntity)
{
    BASE_ASSERT_TEXT(unsigned(nKind) < unsigned(RT_COUNT), "(unsigned) type < SizeOfArray(m_abTriggers)");
    // The assertion only reports; this test is what keeps a bad kind from indexing the arrays.
    if (unsigned(nKind) >= unsigned(RT_COUNT) || !Hears(pEntity))
        return;
    Base::TRef<CMisEntity> rEntity = pEntity;
    {
        Base::TList<CRegion> aFound;
        CollectOnTile(nKind, pEntity, aFound);
        CHeldRegions held;
        Hold(aFound, held);
        for (int i = 0; i < held.List().Count(); ++i)
            held.List()[i]->RunActionList(pEntity, nullptr);
    }
    // Membership changes between the tile regions' lists and the global ones. A global "create"
    // list therefore finds the entity already a member, and a global "destroy" list finds it gone.
    Base::TList<CRegion>& aTracking = Globals().aTracking;
    if (nKind == RT_CREATE)
    {
        for (Base::TList<CRegion>::Itr it(aTracking); CRegion* p = it.Current(); it.Next())
            if (p->GetFilter()->Matches(pEntity))
                p->AddMember(pEntity);
    }
    else if (nKind == RT_DESTROY)
        for (Base::TList<CRegion>::Itr it(aTracking); CRegion* p = it.Current(); it.Next())
            p->RemoveMember(pEntity);
    FireGlobal(nKind, pEntity);
}

void CRegion::CollectTriggerActionLists(int nKind, CMisEntity* pEntity, Base::TList<CRegion>& aRegions)
{
    if (unsigned(nKind) >= unsigned(RT_COUNT) || !pEntity)
        return;
    // Regions on the tile come before the global ones. A global region lays no markers, so it
    // cannot turn up in both parts.
    CollectOnTile(nKind, pEntity, aRegions);
    CollectGlobal(nKind, pEntity, aRegions);
}

void CRegion::FireTriggerWithEntity(int nKind, CMisEntity* pEntity, const Base::CString& strName,
                                    CMisEntity* pOther)
{
    if (!Hears(pEntity))
        return;
    Base::TStack<SMissionVariable> aExtra;
    // The other entity reaches the lists as a variable under the caller's name, beside "trigger".
    // Unlike FireTrigger, this function leaves membership alone.
    aExtra.Add(SMissionVariable(pOther, strName, nullptr));
    Base::TList<CRegion> aFound;
    CollectTriggerActionLists(nKind, pEntity, aFound);
    CHeldRegions held;
    Hold(aFound, held);
    for (int i = 0; i < held.List().Count(); ++i)
        held.List()[i]->RunActionList(pEntity, nullptr, &aExtra);
}

void CRegion::FireTriggerWithNumber(int nKind, CMisEntity* pEntity, const Base::CString& strName,
                                    double dValue)
{
    if (!Hears(pEntity))
        return;
    Base::TStack<SMissionVariable> aExtra;
    aExtra.Add(SMissionVariable(strName, dValue, nullptr));
    Base::TList<CRegion> aFound;
    CollectTriggerActionLists(nKind, pEntity, aFound);
    CHeldRegions held;
    Hold(aFound, held);
    for (int i = 0; i < held.List().Count(); ++i)
        held.List()[i]->RunActionList(pEntity, nullptr, &aExtra);
}

void CRegion::OnTechGiven(CGameTechUser& user, const STechChange& change)
{
    // Research techs reach "techuser" lists with their number, building techs "researchother"
    // lists with the type of the building they stand for.
    auto* pEntity = dynamic_cast<CMisEntity*>(&user);
    const int tech = int(change.tech);
    // Building techs lie from GT_MO_OFFSET upwards, so the tech GT_MO_OFFSET + 5 is reported as
    // type 5.
    if (tech >= int(GT_MO_OFFSET))
        FireTriggerWithNumber(RT_RESEARCH_OTHER, pEntity, Base::CString(u"type"), double(tech - int(GT_MO_OFFSET)));
    else
        FireTriggerWithNumber(RT_TECH_USER, pEntity, Base::CString(u"type"), double(tech));
}

// A script may change the damage: each thread's "amount", once its start returns, is the damage
// the next list sees and the entity takes.
void CRegion::RunDamageTriggers(CMisEntity* pEntity, CMisEntity* pAttacker, const IGameTeam* pAttackerTeam,
                                float& fDamage)
{
    Base::TList<CRegion> aFound;
    CollectTriggerActionLists(RT_DAMAGE, pEntity, aFound);
    if (aFound.IsEmpty())
        return;
    // An attacker without a known team is no friend, so its damage runs the "enemy" lists and
    // those without a context.
    const bool bFriend = pAttackerTeam && pAttackerTeam == pEntity->GetGameTeam();
    CHeldRegions held;
    Hold(aFound, held);
    Base::TRef<CMisEntity> rEntity = pEntity;
    const Base::CString strAmount(u"amount");
    for (int i = 0; i < held.List().Count(); ++i)
    {
        CRegion* pRegion = held.List()[i];
        const int nContext = pRegion->GetDamageContext();
        if ((nContext == 1 && !bFriend) || (nContext == 2 && bFriend))
            continue;
        Base::TStack<SMissionVariable> aLocals;
        // Built anew for each region from the damage as it now stands, which is how one list's
        // change reaches the next.
        aLocals.Add(SMissionVariable(strAmount, double(fDamage), nullptr));
        aLocals.Add(EntityVariable(pEntity, u"trigger"));
        SMissionVariable varAttacker(pAttacker, Base::CString(u"attacker"), nullptr);
        aLocals.Add(varAttacker);
        if (!pRegion->GetActionList())
            continue;
        Base::TRef<CActionListThread> rThread = pRegion->GetActionList()->StartThread(nullptr, 0, &aLocals);
        if (!rThread)
            continue;
        // If the first list halves 10 to 5 and the second adds 2, the entity takes 7. When the
        // thread has no number of that name any more, the damage stays as it was.
        if (SMissionVariable* pAmount = rThread->FindLocal(strAmount, MV_NUMBER))
            fDamage = float(pAmount->dValue);
    }
}

void CRegion::OnEntityTileChanged(CMisEntity* pEntity, CGameTile* pNew, CGameTile* pOld)
{
    if (!pEntity || pNew == pOld)
        return;
    Base::TRef<CMisEntity> rEntity = pEntity;
    if (pOld)
    {
        // A global region covers the whole map, so it is left only when the entity goes off the
        // map, not on a step from tile to tile.
        if (!pNew)
            FireGlobal(RT_EXIT, pEntity);
        Base::TList<CRegion> aOnOld;
        CollectRegionsOnTile(pOld, aOnOld);
        CHeldRegions held;
        // A region that also covers the new tile is not left, so walking about inside it fires
        // nothing.
        for (int i = 0; i < aOnOld.Count(); ++i)
            if (!aOnOld[i]->HasMarkerOn(pNew))
                held.Add(aOnOld[i]);
        for (int i = 0; i < held.List().Count(); ++i)
        {
            CRegion* pRegion = held.List()[i];
            // Removal stands first in the condition, because it must happen even where there is no
            // exit trigger. The filter is not asked: whoever was a member leaves, even if it would
            // no longer match.
            if (pRegion->RemoveMember(pEntity) && pRegion->HasTrigger(RT_EXIT))
                pRegion->RunActionList(pEntity, nullptr);
        }
    }
    if (pNew)
    {
        if (!pOld)
            FireGlobal(RT_ENTER, pEntity);
        Base::TList<CRegion> aOnNew;
        CollectRegionsOnTile(pNew, aOnNew);
        CHeldRegions held;
        for (int i = 0; i < aOnNew.Count(); ++i)
            if (!aOnNew[i]->HasMarkerOn(pOld))
                held.Add(aOnNew[i]);
        for (int i = 0; i < held.List().Count(); ++i)
        {
            CRegion* pRegion = held.List()[i];
            // Tested here and not while gathering, because scripts run earlier in this loop may
            // have changed the entity or already made it a member.
            if (!pRegion->GetFilter()->Matches(pEntity) || pRegion->IsMember(pEntity))
                continue;
            // Added before the list runs, so the script already finds the entity in the region.
            pRegion->AddMember(pEntity);
            if (pRegion->HasTrigger(RT_ENTER))
                pRegion->RunActionList(pEntity, nullptr);
        }
    }
}

// Compares what the filter says now with the membership so far. Only a difference acts: newly
// accepted enters, no longer accepted leaves, and the other two cases do nothing.
void CRegion::Reevaluate(SFilterGroup& group, CMisEntity* pEntity)
{
    CRegion* pOwner = group.pOwner;
    const bool bAccepts = group.pFilter->Matches(pEntity);
    const bool bMember = pOwner->IsMember(pEntity);
    if (bAccepts && !bMember && pEntity->GetTile())
    {
        pOwner->AddMember(pEntity);
        if (pOwner->HasTrigger(RT_ENTER))
            pOwner->RunActionList(pEntity, nullptr);
    }
    else if (!bAccepts && bMember)
    {
        pOwner->RemoveMember(pEntity);
        if (pOwner->HasTrigger(RT_EXIT))
            pOwner->RunActionList(pEntity, nullptr);
    }
}

// To be called after the entity's property has changed, since Matches judges its present state.
// Both the regions on its tile and the global ones are taken, each only if its filter uses the
// class.
void CRegion::ReevaluateFilters(int nClass, CMisEntity* pEntity)
{
    BASE_ASSERT_TEXT(unsigned(nClass) < unsigned(c_cFilterDynamicClasses),
                     "unsigned(type) < SizeOfArray(s_aGlobalRegionFilterGroups)");
    if (unsigned(nClass) >= unsigned(c_cFilterDynamicClasses) || !Hears(pEntity))
        return;
    Base::TRef<CMisEntity> rEntity = pEntity;
    CHeldRegions held;
    {
        Base::TList<CRegion> aOnTile;
        CollectRegionsOnTile(pEntity->GetTile(), aOnTile);
        for (int i = 0; i < aOnTile.Count(); ++i)
            if (aOnTile[i]->GetFilter()->UsesDynamicClass(nClass))
                held.Add(aOnTile[i]);
        Base::TList<SFilterGroup>& aGroups = Globals().aGroupsByClass[nClass];
        for (Base::TList<SFilterGroup>::Itr it(aGroups); SFilterGroup* p = it.Current(); it.Next())
            held.Add(p->pOwner);
    }
    for (int i = 0; i < held.List().Count(); ++i)
        Reevaluate(held.List()[i]->m_group, pEntity);
}

// ---- queries ----

STileIndex CRegion::GetCenterTile() const
{
    // The fractions are cut off, so a centre of (2.5, 4) gives tile (2, 4). A centre outside the
    // map gives the default index.
    const STilePos tpos(int(m_posCenter.x), int(m_posCenter.y));
    return tpos.IsOnMap() ? STileIndex::Unchecked(tpos.TileIndex()) : STileIndex();
}

STileIndex CRegion::GetRandomTile()
{
    // A global region has no tile list, so the draw goes over the whole map. An empty map or an
    // empty region returns the default index without using up a random number.
    if (m_bGlobal)
        return g_cMapTileCount > 0 ? STileIndex::Unchecked(int(CGame::RandNumGen().Random(g_cMapTileCount)))
                                   : STileIndex();
    LayMarkers();
    if (m_rTiles->IsEmpty())
        return STileIndex();
    CGameTile* pTile = (*m_rTiles)[int(CGame::RandNumGen().Random(m_rTiles->Count()))];
    return pTile->GetTileIndex();
}

bool CRegion::ContainsTile(const CGameTile* pTile)
{
    if (m_bGlobal)
        return pTile != nullptr;
    // A query may come before activation, so the markers are laid here if that is still to be
    // done.
    LayMarkers();
    return HasMarkerOn(pTile);
}

void CRegion::SetVisibleToPlayer(IGamePlayer* pPlayer, bool bAdd)
{
    const IGameTeam* pTeam = pPlayer ? pPlayer->GetTeam() : nullptr;
    if (pTeam)
    {
        // Vision is added or removed tile by tile, so a subtraction has to cover the same tiles as
        // the add it undoes. That holds because the region's tiles stay the same between the two.
        if (m_bGlobal)
            for (int i = 0; i < g_cMapTileCount; ++i)
                bAdd ? AddTileVision(pTeam, STileIndex::Unchecked(i))
                     : RemoveTileVision(pTeam, STileIndex::Unchecked(i));
        else
        {
            LayMarkers();
            Base::TRef<TRegionTiles> rTiles = m_rTiles;
            for (int i = 0; i < rTiles->Count(); ++i)
                bAdd ? AddTileVision(pTeam, (*rTiles)[i]->GetTileIndex())
                     : RemoveTileVision(pTeam, (*rTiles)[i]->GetTileIndex());
        }
    }
    // The count moves even when the player has no team, and it does not fall below zero.
    // VisibilityInRegion reads it to refuse a subtraction without an add.
    if (bAdd)
        ++m_cVisibility;
    else if (m_cVisibility > 0)
        --m_cVisibility;
}

// ---- the made-up regions of expressions ----

CMissionCollection::~CMissionCollection()
{
    // The list is emptied before the first release. Releasing may destroy an entity, and anything
    // that comes back to this collection then finds it empty.
    Base::TList<CMisEntity> aHeld;
    m_aEntities.CopyToList(aHeld);
    m_aEntities.RemoveAll();
    for (int i = 0; i < aHeld.Count(); ++i)
        aHeld[i]->Release();
}

void CMissionCollection::Add(CMisEntity* pEntity)
{
    // Null and duplicates are ignored, so each entity has one entry and one reference, matching
    // the single release in the destructor.
    if (!pEntity || m_aEntities.Find(pEntity))
        return;
    pEntity->AddRef();
    m_aEntities.Add(pEntity);
}

SPos CRegionPoint::GetCenter() const
{
    const STilePos tpos(m_ti);
    // The half moves the point from the tile's corner to its middle: tile (3, 7) gives (3.5, 7.5).
    return SPos(float(tpos.x) + 0.5f, float(tpos.y) + 0.5f);
}

bool CRegionPoint::ContainsTile(const CGameTile* pTile)
{
    return pTile && pTile->GetTileIndex() == m_ti;
}

Base::TRef<TRegionTiles> CRegionPoint::GetTiles()
{
    // Each call makes a new list, so the caller may keep or change it. A point off the map gives
    // an empty one.
    Base::TRef<TRegionTiles> rTiles(new TRegionTiles);
    if (m_ti.IsOnMap())
        rTiles->Add(m_ti.GetGameTile());
    return rTiles;
}

} // namespace Game
