#include "Game/World/LastSeenObj.h"

#include "Game/GameSinks.h"
#include "Game/World/GameTile.h"
#include "Game/World/MapObj.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "GameBase/Balance.h"
#include "base/Hash.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
constexpr int c_cTeamSlots = 64;

using TSinkMap = Base::THashMap<ILastSeenObjSink*, CLastSeenObj*>;

// Each map, once made: a record's going looks at the maps through these, without asking for
// them, and passes over a map never made.
TSinkMap* s_pGameCodeSinks = nullptr;
TSinkMap* s_pGfxSinks = nullptr;

TSinkMap& GameCodeSinks()
{
    static TSinkMap s_map(0, nullptr, 0.75f);
    s_pGameCodeSinks = &s_map;
    return s_map;
}

TSinkMap& GfxSinks()
{
    static TSinkMap s_map(0, nullptr, 0.75f);
    s_pGfxSinks = &s_map;
    return s_map;
}

// Tells the front end when a record it follows goes.
class CLastSeenObjInfoSink_ForGfx final : public ILastSeenObjSink
{
public:
    void OnLastSeenObjDestroyed(CLastSeenObj* pRecord) override
    {
        if (g_psinkGFX)
            g_psinkGFX->OnLastSeenObjChanged(pRecord, pRecord->GetTileIndex() != -1);
    }
};

CLastSeenObjInfoSink_ForGfx s_sinkForGfx;

// One list per tile for each team index, made on first use.
std::unique_ptr<Base::TLinkedList<CLastSeenObj>[]> s_aaLists[c_cTeamSlots];

[[gnu::noinline]] void TakeOutAndTellSinks(TSinkMap& map, CLastSeenObj* pRecord)
{
    Base::TStack<ILastSeenObjSink*> aSinks;
    ILastSeenObjSink* pSink = nullptr;
    while (map.Remove(pRecord, &pSink))
        aSinks.Add(pSink);
    for (int i = 0; i < aSinks.Count(); ++i)
        aSinks[i]->OnLastSeenObjDestroyed(pRecord);
}

void TakeOutAndTell(TSinkMap* pMap, CLastSeenObj* pRecord)
{
    // Most records go while no sink follows any record: those make no list of sinks.
    if (pMap && pMap->Count() != 0)
        TakeOutAndTellSinks(*pMap, pRecord);
}

template <class TPred> CLastSeenObj* FindInList(STileIndex ti, const IGameTeam* pTeam, TPred pred)
{
    Base::TLinkedList<CLastSeenObj>* pList = GetLastSeenList(pTeam, ti);
    if (!pList)
        return nullptr;
    Base::TLinkedList<CLastSeenObj>::Itr it(*pList);
    for (CLastSeenObj* p = it.Current(); p; p = it.Next())
        if (pred(p))
            return p;
    return nullptr;
}

} // namespace

Base::TLinkedList<CLastSeenObj>* GetLastSeenList(const IGameTeam* pTeam, STileIndex ti)
{
    if (!pTeam || !ti.IsOnMap())
        return nullptr;
    Base::TLinkedList<CLastSeenObj>* aLists = GetLastSeenLists(pTeam);
    return aLists ? aLists + ti.i : nullptr;
}

Base::TLinkedList<CLastSeenObj>* GetLastSeenLists(const IGameTeam* pTeam)
{
    return GetLastSeenListsOfSlot(GetTeamSlot(pTeam));
}

namespace
{

// Out of line: the lists are made once a map, and the lookups that find them made stay short.
[[gnu::noinline, gnu::cold]] Base::TLinkedList<CLastSeenObj>* MakeLastSeenLists(int iSlot)
{
    s_aaLists[iSlot].reset(new Base::TLinkedList<CLastSeenObj>[size_t(std::max(g_cMapTileCount, 0))]);
    return s_aaLists[iSlot].get();
}

} // namespace

Base::TLinkedList<CLastSeenObj>* GetLastSeenListsOfSlot(int iSlot)
{
    if (iSlot < 0 || iSlot >= c_cTeamSlots)
        return nullptr;
    if (Base::TLinkedList<CLastSeenObj>* aLists = s_aaLists[iSlot].get())
        return aLists;
    return MakeLastSeenLists(iSlot);
}

void DestroyAllLastSeenLists()
{
    BASE_ASSERT_TEXT(!CHeldLastSeenObjs::IsHolding(), "no copies are held while the lists go");
    CHeldLastSeenObjs::ForgetAll();
    const int cTiles = g_cMapTileCount; // read once, as in DestroyLastSeenObjsOfPlayer
    for (auto& pLists : s_aaLists)
    {
        Base::TLinkedList<CLastSeenObj>* const aLists = pLists.get();
        if (!aLists)
            continue;
        for (int i = 0; i < cTiles; ++i)
            aLists[i].DestroyAll();
        pLists.reset();
    }
}

void DestroyLastSeenObjsOfPlayer(int idPlayer)
{
    Base::TStack<CLastSeenObj*> aRecords;
    // Read once: the iterators' bookkeeping below writes to list heads, which the compiler cannot
    // tell apart from the lists' owners or the map's size.
    const int cTiles = g_cMapTileCount;
    for (const auto& pLists : s_aaLists)
    {
        Base::TLinkedList<CLastSeenObj>* const aLists = pLists.get();
        if (!aLists)
            continue;
        for (int i = 0; i < cTiles; ++i)
        {
            // Most tiles hold no record: those skip the iterator's bookkeeping.
            if (aLists[i].IsEmpty())
                continue;
            Base::TLinkedList<CLastSeenObj>::Itr it(aLists[i]);
            for (CLastSeenObj* p = it.Current(); p; p = it.Next())
                if (p->GetPlayerId() == idPlayer)
                    aRecords.Add(p);
        }
    }
    for (int i = 0; i < aRecords.Count(); ++i)
        aRecords[i]->Destroy();
}

// ---- lookups ----

CLastSeenObj* IGameLastSeenObj::LookUpGameLastSeenObj(int id, STileIndex ti, const IGameTeam* pTeam)
{
    return FindInList(ti, pTeam, [id](CLastSeenObj* p) { return p->GetId() == id; });
}

CLastSeenObj* IGameLastSeenObj::GetLastSeenStructure(STileIndex ti, const IGameTeam* pTeam)
{
    return FindInList(ti, pTeam, [](CLastSeenObj* p) { return IsStructureType(p->GetType()); });
}

CLastSeenObj* IGameLastSeenObj::GetLastSeenObj(MO_TYPE type, STileIndex ti, const IGameTeam* pTeam)
{
    return FindInList(ti, pTeam, [type](CLastSeenObj* p) { return p->GetType() == type; });
}

void IGameLastSeenObj::GetGameMapObjBaseHere(Base::TList<IGameMapObjBase>& list, STileIndex ti,
                                             const IGameTeam* pTeam)
{
    FindInList(ti, pTeam,
               [&list](CLastSeenObj* p)
               {
                   list.Add(p);
                   return false;
               });
}

// ---- the record ----

namespace
{

// Freed records' memory, each holding the next: the record freed last is reused first. The
// memory is never given back, as a tile that drops out of sight soon makes records again.
void* s_pFreeRecords = nullptr;

// The line a record traces as it is made names its object's type, id, player and tile, and the
// tiles that drop out of sight again and again remember the same objects: most lines repeat one
// written before. The last line of each slot of object ids is kept with what it was written of, and
// a record that matches copies it, without writing its name and numbers again.
class CCreatedLines
{
public:
    // What the line is written of.
    struct SKey
    {
        int idObj;
        int idPlayer;
        int iTile;
        int nType;
        static SKey Of(const SLastSeenCopy& copy) { return {copy.idObj, copy.idPlayer, copy.ti.i, int(copy.type)}; }
        bool operator==(const SKey&) const = default;
    };

    static void Append(Base::CTextBuffer& text, const SKey& key)
    {
        s_aLines[unsigned(key.idObj) & (c_cLines - 1)].Append(text, key,
                                                              [&key](Base::CTextBuffer& out) { Write(out, key); });
    }

private:
    static constexpr int c_cLines = 1024;
    // The longest line kept: a type's name and the numbers of a game fit; a longer line is written
    // anew each time.
    static constexpr int c_cchLineMax = 88;

    static void Write(Base::CTextBuffer& text, const SKey& key)
    {
        text.AppendLiteral(u"CLastSeenObj created type = ");
        text.Append(IGameMapObjBase::GetMapObjName(MO_TYPE(key.nType), false));
        text.AppendLiteral(u", id = ");
        text.AppendDecimal(key.idObj);
        text.AppendLiteral(u", player = ");
        text.AppendDecimal(key.idPlayer);
        text.AppendLiteral(u", at = ");
        text.AppendDecimal(key.iTile);
        text.AppendLiteral(u"\n");
    }

    static Base::TKeptText<SKey, c_cchLineMax> s_aLines[c_cLines];
};

Base::TKeptText<CCreatedLines::SKey, CCreatedLines::c_cchLineMax> CCreatedLines::s_aLines[c_cLines];

// The record's line as a part of a traced line.
struct SCreatedLinePart
{
    CCreatedLines::SKey key;
    void AppendDescription(Base::CTextBuffer& text) const { CCreatedLines::Append(text, key); }
};

void TraceCreatedLine(const SLastSeenCopy& copy)
{
    BASE_TRACE_PARTS(c_nChannel, 3, SCreatedLinePart{CCreatedLines::SKey::Of(copy)});
}

// ---- copies held through a re-plot ----

struct SHeldCopy
{
    Base::TLinkedList<CLastSeenObj>* pList;
    SRecordsBit bit;
    int nBatch; // the tile's remembering that held it
    bool bDead; // a later remembering of the list held copies of its own
    SLastSeenCopy copy;
};

std::vector<SHeldCopy> s_aHeld;

} // namespace

void* CLastSeenObj::operator new(size_t cb)
{
    BASE_ASSERT(cb == sizeof(CLastSeenObj));
    if (cb != sizeof(CLastSeenObj) || !s_pFreeRecords)
        return ::operator new(cb);
    void* p = s_pFreeRecords;
    s_pFreeRecords = *static_cast<void**>(p);
    return p;
}

void CLastSeenObj::operator delete(void* p)
{
    if (!p)
        return;
    *static_cast<void**>(p) = s_pFreeRecords;
    s_pFreeRecords = p;
}

CLastSeenObj::CLastSeenObj() = default;

// Inline in the copies held, most of which go unmade: a call would cost as much as what it copies.
[[gnu::always_inline]] inline SLastSeenCopy SLastSeenCopy::Of(const CMapObj& obj)
{
    BASE_ASSERT_TEXT(obj.GetTile(), "m_pTile");
    SLastSeenCopy copy;
    copy.ti = obj.GetTileIndex();
    copy.pos = obj.CalcPos();
    copy.type = obj.GetType();
    copy.fFacing = obj.GetFacing();
    const IGamePlayer* pPlayer = obj.GetGamePlayer();
    copy.idPlayer = pPlayer ? pPlayer->GetId() : -1;
    copy.nContextGFX = int32_t(intptr_t(obj.GetContextGFX()));
    copy.idObj = obj.GetId();
    return copy;
}

void CLastSeenObj::InitFromMapObj(const CMapObj& obj)
{
    const SLastSeenCopy copy = SLastSeenCopy::Of(obj);
    InitFromCopy(copy);
    if (!obj.GetExtraBlob(m_blobExtra))
        m_blobExtra.SetSize(0);
    TraceCreatedLine(copy);
}

void CLastSeenObj::InitFromCopy(const SLastSeenCopy& copy)
{
    m_ti = copy.ti;
    m_pos = copy.pos;
    m_type = copy.type;
    m_fFacing = copy.fFacing;
    m_idPlayer = copy.idPlayer;
    m_nContextGFX = copy.nContextGFX;
    m_posCalculated = copy.pos;
    m_idObj = copy.idObj;
}

void CLastSeenObj::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    FlagForDeletion();
    TakeOutAndTell(s_pGameCodeSinks, this);
    TakeOutAndTell(s_pGfxSinks, this);
    Base::TLinkedListNode<CLastSeenObj>::Remove();
    m_type = MO_UNKNOWN;
    m_fFacing = 0.0f;
    m_ti = STileIndex();
    m_pos = SPos();
    m_posCalculated = SPos();
    m_idPlayer = -1;
    m_nContextGFX = 0;
    m_idObj = INVALID_MO_ID;
}

void CLastSeenObj::Save(Base::COutStream& out)
{
    BASE_ASSERT_TEXT(m_type != MO_UNKNOWN, "type != MO_UNKNOWN");
    out.PutUChar(unsigned(m_type) & 0xFF);
    out.PutFloat(m_fFacing);
    m_ti.Save(out);
    out.PutFloat(m_posCalculated.x);
    out.PutFloat(m_posCalculated.y);
    BASE_ASSERT(m_idPlayer >= -32768 && m_idPlayer <= 32767);
    out.PutShort(m_idPlayer);
    out.PutInt(m_nContextGFX);
    out.PutInt(m_idObj);
}

void CLastSeenObj::Load(Base::CInStream& in)
{
    m_type = MO_TYPE(in.GetUChar());
    m_fFacing = in.GetFloat();
    m_ti = STileIndex(in);
    m_posCalculated.x = in.GetFloat();
    m_posCalculated.y = in.GetFloat();
    m_idPlayer = in.GetShort();
    m_nContextGFX = in.GetInt();
    m_idObj = in.GetInt();
}

void CLastSeenObj::CalcPosAndDirection(SPos& pos, float& fDirection) const
{
    pos = m_posCalculated;
    fDirection = m_fFacing;
}

bool CLastSeenObj::GetExtraBlob(Base::TBlob<char>& blob) const
{
    if (m_blobExtra.Size() == 0)
        return false;
    blob = m_blobExtra;
    return true;
}

const IGameMapObj* CLastSeenObj::GetRealGameMapObj() const
{
    return IGameMapObj::LookUpGameMapObj(m_idObj);
}

IGameMapObj* CLastSeenObj::GetRealGameMapObj()
{
    return IGameMapObj::LookUpGameMapObj(m_idObj);
}

const IGamePlayer* CLastSeenObj::GetGamePlayer() const
{
    const IGamePlayer* pPlayer = IGamePlayer::LookUpGamePlayer(m_idPlayer);
    BASE_ASSERT(pPlayer);
    return pPlayer;
}

IGamePlayer* CLastSeenObj::GetGamePlayer()
{
    IGamePlayer* pPlayer = IGamePlayer::LookUpGamePlayer(m_idPlayer);
    BASE_ASSERT(pPlayer);
    return pPlayer;
}

const IGameTeam* CLastSeenObj::GetGameTeam() const
{
    const IGamePlayer* pPlayer = GetGamePlayer();
    return pPlayer ? pPlayer->GetTeam() : nullptr;
}

IGameTeam* CLastSeenObj::GetGameTeam()
{
    IGamePlayer* pPlayer = GetGamePlayer();
    return pPlayer ? pPlayer->GetTeam() : nullptr;
}

CGameTile* CLastSeenObj::GetTile() const
{
    return m_ti.IsOnMap() ? m_ti.GetGameTile() : nullptr;
}

float CLastSeenObj::CalcAltitude() const
{
    CGameTile* pTile = GetTile();
    return pTile ? pTile->GetAltitude() : -100000.0f;
}

float CLastSeenObj::GetRadius() const
{
    if (!IsStructureType(m_type))
        return 0.65f;
    const SStructureBalance* pStructure = g_balance.FindStructure(m_type);
    const int cTiles = pStructure ? pStructure->m_aExtensionLayout.Count() + 1 : 1;
    return 0.5f * std::sqrt(float(cTiles)) + 0.15f;
}

bool CLastSeenObj::IsRenderableAndVisible(const IGameTeam* pTeam) const
{
    CGameTile* pTile = GetTile();
    BASE_ASSERT(pTile);
    return pTile && pTile->IsViz(pTeam) && IsRenderable();
}

bool CLastSeenObj::IsVisibleTo(const IGameTeam* pTeam) const
{
    const IGameMapObj* pObj = GetRealGameMapObj();
    return pObj && pObj->IsVisibleTo(pTeam);
}

bool CLastSeenObj::IsGrunkPile() const
{
    return m_type == MO_GRUNK_RESOURCE ||
           (m_type >= MO_GFX_GRUNK_STRUCTURE_SMALL && m_type <= MO_GFX_GRUNK_STRUCTURE_LARGE);
}

bool CLastSeenObj::IsRememberedWhenUnseen() const
{
    return (m_type >= MO_WARP_GATE && m_type <= MO_TECH_DROP) || IsStructureType(m_type);
}

void CLastSeenObj::SetRemembered(bool bRemembered)
{
    if (bRemembered)
        GfxSinks().Add(&s_sinkForGfx, this);
    else
        GfxSinks().RemovePair(&s_sinkForGfx, this);
}

void CLastSeenObj::RegisterLastSeenObjSink(CLastSeenObj* pRecord, ILastSeenObjSink* pSink, bool bAdd)
{
    if (bAdd)
        GameCodeSinks().Add(pSink, pRecord);
    else
        GameCodeSinks().RemovePair(pSink, pRecord);
}

// ---- copies held through a re-plot ----

int CHeldLastSeenObjs::s_cScopes = 0;
int CHeldLastSeenObjs::s_nBatch = 0;

CHeldLastSeenObjs::CHeldLastSeenObjs()
{
    ++s_cScopes;
}

CHeldLastSeenObjs::~CHeldLastSeenObjs()
{
    if (--s_cScopes == 0)
        MakeAll();
}

void CHeldLastSeenObjs::Hold(const CMapObj& obj, Base::TLinkedList<CLastSeenObj>& list, SRecordsBit bit, int nBatch)
{
#ifndef NDEBUG
    // The tile's walk asks once for all its objects.
    BASE_ASSERT(IsHolding() && bit.pnWord);
    Base::TBlob<char> blob;
    BASE_ASSERT_TEXT(!obj.GetExtraBlob(blob), "a held copy keeps no extra data");
#endif
    const SHeldCopy& held =
        s_aHeld.emplace_back(SHeldCopy{&list, bit, nBatch, false, SLastSeenCopy::Of(obj)});
    TraceCreatedLine(held.copy);
    *bit.pnWord |= bit.nBit;
}

void CHeldLastSeenObjs::ForgetAll()
{
    s_aHeld.clear();
}

void CHeldLastSeenObjs::MakeAll()
{
    if (s_aHeld.empty())
        return;
    // Taken out first: a record's making comes back to no hold, but the lists are then left as
    // though the copies had been records all along.
    std::vector<SHeldCopy> aHeld;
    aHeld.swap(s_aHeld);
    // Few copies keep their bit. Of those, a list's latest remembering alone lives: an earlier one
    // was seen again before its tile dropped anew. The copies are sorted by list only to tell each
    // list's latest; the records are made in the order held.
    std::vector<SHeldCopy*> apSet;
    for (SHeldCopy& held : aHeld)
        if (held.bit.IsSet())
            apSet.push_back(&held);
    std::vector<SHeldCopy*> apByList(apSet);
    std::sort(apByList.begin(), apByList.end(),
              [](const SHeldCopy* pA, const SHeldCopy* pB)
              { return pA->pList != pB->pList ? std::less<>()(pA->pList, pB->pList) : pA->nBatch > pB->nBatch; });
    size_t iLatest = 0;
    for (size_t i = 1; i < apByList.size(); ++i)
    {
        if (apByList[i]->pList != apByList[iLatest]->pList)
            iLatest = i;
        else
            apByList[i]->bDead = apByList[i]->nBatch != apByList[iLatest]->nBatch;
    }
    for (const SHeldCopy* pHeld : apSet)
    {
        if (pHeld->bDead)
            continue;
        CLastSeenObj* pRecord = new CLastSeenObj();
        pRecord->InitFromCopy(pHeld->copy);
        pHeld->pList->Add(pRecord);
    }
    // The buffer is kept for the next re-plot.
    aHeld.clear();
    aHeld.swap(s_aHeld);
}

int CLastSeenObj::CountSinks(const CLastSeenObj* pRecord)
{
    int c = 0;
    CLastSeenObj* pKey = const_cast<CLastSeenObj*>(pRecord);
    for (TSinkMap* pMap : {&GameCodeSinks(), &GfxSinks()})
    {
        TSinkMap::Itr it(*pMap);
        for (ILastSeenObjSink** pp = it.Current(); pp; pp = it.Next())
            if (*it.CurrentKey() == pKey)
                ++c;
    }
    return c;
}

} // namespace Game
