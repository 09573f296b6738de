/*
 * Keeps the tables that weight the kinds of grunk areas, runs the life of a pile from creation to
 * destruction, and turns a dropped amount into piles on the map. A drop enters through DropGrunk,
 * which may leave a site instead, hand shares to the neighbouring tiles by calling itself, and
 * then merge the rest into a pile, lay a new one or move on to a near tile. All calls of one drop
 * share a cache of tile verdicts, held in a file-level pointer while a batch lives. The weight and
 * count tables are static too, and ResetGrunkStatics returns them to their unset state.
 */
#include "Game/Structures/Grunk.h"

#include "Game/Economy/ResearchSite.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/SimpleEvents.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/MapObjFinder.h"
#include "Game/World/TileAvailability.h"
#include "Game/Players/Player.h"
#include "Game/World/SceneryStructure.h"
#include "Game/StageData.h"
#include "base/Stream.h"
#include "GameBase/Balance.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Random.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace Game
{

namespace
{

// A weight of -1 marks a kind that is not set. A total of -1 means the table was never filled,
// which differs from 0, a table cleared and ready to fill.
float s_afWeightsGroups[IGameGrunk::TT_TOTAL] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f,
                                                 -1.0f, -1.0f, -1.0f, -1.0f};
float s_fTotalWeightsGroups = -1.0f;
int s_aacLarge[3][IGameGrunk::TT_TOTAL] = {};

bool IsOnlyPiles(CGameTile& tile)
{
    Base::TLinkedList<CMapObj>::Itr it(tile.GetObjs());
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
        if (pObj->GetType() != MO_GRUNK_RESOURCE)
            return false;
    return true;
}

} // namespace

// Picks a kind with a chance in proportion to its weight by walking running sums. With weights 2
// for kind 1 and 3 for kind 4 the total is 5; a draw of 2.5 passes over kind 1, whose sum is 2,
// and stops at kind 4, whose sum is 5.
IGameGrunk::GRUNK_TYPE IGameGrunk::GetRandomAreaGrunkType(Base::CRandomNumberGenerator& rng)
{
    BASE_ASSERT(s_fTotalWeightsGroups != -1.0f);
    if (s_fTotalWeightsGroups == -1.0f)
        return TT_GAMESTART;
    const float r = rng.Random(s_fTotalWeightsGroups);
    float fSum = 0.0f;
    for (int i = 0; i < TT_TOTAL; ++i)
    {
        if (s_afWeightsGroups[i] > 0.0f)
            fSum += s_afWeightsGroups[i];
        // The comparison is strict so that a draw of 0 can't pick an unset kind while the sum is
        // still 0.
        if (fSum > r)
            return GRUNK_TYPE(i);
    }
    return TT_GAMESTART;
}

// Kind -1 clears the table. Otherwise a kind is to be set once after a clear, because its weight
// is added to the total and an earlier weight is not taken off.
void IGameGrunk::SetRandomAreaGrunkTypeWeight(int nKind, float fWeight)
{
    if (nKind == -1)
    {
        for (float& f : s_afWeightsGroups)
            f = -1.0f;
        s_fTotalWeightsGroups = 0.0f;
        return;
    }
    BASE_ASSERT(nKind >= 0 && nKind < TT_TOTAL);
    if (nKind < 0 || nKind >= TT_TOTAL)
        return;
    BASE_ASSERT(s_afWeightsGroups[nKind] == -1.0f);
    if (s_fTotalWeightsGroups == -1.0f)
        s_fTotalWeightsGroups = 0.0f;
    s_afWeightsGroups[nKind] = fWeight;
    s_fTotalWeightsGroups += fWeight;
}

int IGameGrunk::GetLargeCountForGrunkArea(int nKind, int iSize)
{
    BASE_ASSERT(iSize >= 0 && iSize < 3);
    BASE_ASSERT(nKind >= 0 && nKind < TT_TOTAL);
    if (iSize < 0 || iSize >= 3 || nKind < 0 || nKind >= TT_TOTAL)
        return -1;
    // The size comes first in the table and the kind second, the reverse of the parameters.
    return s_aacLarge[iSize][nKind];
}

void IGameGrunk::SetLargeCountForGrunkArea(int nKind, int c0, int c1, int c2)
{
    if (nKind == -1)
    {
        for (auto& ac : s_aacLarge)
            for (int& c : ac)
                c = 0;
        return;
    }
    BASE_ASSERT(nKind >= 0 && nKind < TT_TOTAL);
    if (nKind < 0 || nKind >= TT_TOTAL)
        return;
    s_aacLarge[0][nKind] = c0;
    s_aacLarge[1][nKind] = c1;
    s_aacLarge[2][nKind] = c2;
}

Base::CString IGameGrunk::GetGrunkTypeName(int nKind)
{
    static const char16_t* const s_apszNames[TT_TOTAL] = {
        u"Gamestart", u"Dropped", u"Car", u"Semi", u"Ruins", u"Factory", u"City", u"Military", u"Near Hut"};
    if (nKind < 0 || nKind >= TT_TOTAL)
        return Base::CString(u"Unknown");
    return Base::CString(s_apszNames[nKind]);
}

// The layout's offsets are taken from this pile's tile, and every resulting tile must be on the
// map and hold nothing but piles. An empty tile passes. A kind of -1 accepts a pile of any kind,
// but just this pile's kind is compared, not that of its neighbours.
bool IGameGrunk::DoesLargePileFit(CMapObj* pPile, MO_TYPE typeLarge, int nKind)
{
    IGameGrunk* pGrunk = GetGrunk(pPile);
    if (!pGrunk || !pPile->IsOnMap() || (nKind != -1 && pGrunk->GetGrunkType() != nKind))
        return false;
    const STilePos tpos = pPile->GetTilePos();
    const Base::TStack<SExtensionLayout>& aLayout = g_balance.GetStructure(typeLarge).m_aExtensionLayout;
    for (int i = 0; i < aLayout.Count(); ++i)
    {
        const STilePos t(tpos.x + aLayout[i].dx, tpos.y + aLayout[i].dy);
        if (!t.IsOnMap() || !IsOnlyPiles(*t.GetGameTile()))
            return false;
    }
    return true;
}

// ---- the plain pile ----

void CGrunkImpl::InitPile(const SCreateParams& params)
{
    InitMisEntity(params);
    InitDock(params);
}

void CGrunkImpl::NotifyAmountChanged(bool bRemoved)
{
    if (g_psinkGFX)
        g_psinkGFX->OnGrunkAmountChanged(this, bRemoved ? 1 : 0);
}

// A pile counts as full at 1.25 times the balance amount: if that is 40, a pile of 20 gives 0.4,
// and 50 or more gives 1.
float CGrunkImpl::GetFullness() const
{
    const float f = float(m_nAmount) / (float(g_balance.nGrunkPileAmount) * 1.25f);
    return f > 1.0f ? 1.0f : f;
}

void CGrunkImpl::AddAmount(int nAmount)
{
    m_nAmount += nAmount;
    NotifyAmountChanged(false);
}

// The amount is both request and answer. Asking 50 of a pile of 30 changes it to 30 and returns
// true; a negative request becomes 0. The result says whether the pile is empty now, so it is also
// true for a pile that was empty before. The graphics sink is not told; Take does that.
bool CGrunkImpl::TakeQuietly(int& nAmount)
{
    if (nAmount > m_nAmount)
        nAmount = m_nAmount;
    if (nAmount < 0)
        nAmount = 0;
    m_nAmount -= nAmount;
    return m_nAmount == 0;
}

bool CGrunkImpl::Take(int& nAmount)
{
    const bool bEmptied = TakeQuietly(nAmount);
    NotifyAmountChanged(false);
    return bEmptied;
}

bool CGrunk::Withdraw(RES_TYPE type, int& nAmount)
{
    BASE_ASSERT_TEXT(type == RES_GRUNK, "type == RES_GRUNK");
    if (type != RES_GRUNK)
    {
        // The caller reads back what it got, so a wrong resource must answer 0.
        nAmount = 0;
        return false;
    }
    return TakeFromPile(nAmount);
}

bool CGrunk::RemoveFromLine(IPeon* pPeon)
{
    // An emptied pile goes when a peon leaves its line. Destruction is scheduled by id and not
    // done here, since the base call below still works on this object.
    if (IsDepleted() && !IsDestroyed() && g_pSimpleEvents)
        g_pSimpleEvents->ScheduleDestroy(GetId(), 0);
    return CDock::RemoveFromLine(pPeon);
}

void CGrunk::SetTile(CGameTile* pTile)
{
    // The finder is told of the old tile before the move and of the new one after it, as
    // GetTileIndex answers for the current tile. The on-map tests skip the side that doesn't exist
    // when a pile is first placed or taken off the map.
    IMapObjFinder* pFinder = GetPileFinder();
    if (pFinder && IsOnMap())
        pFinder->OnTileChanged(GetTileIndex());
    MovePile(pTile);
    if (pFinder && IsOnMap())
        pFinder->OnTileChanged(GetTileIndex());
    OnDockTileChanged(pTile);
}

void CGrunkImpl::MovePile(CGameTile* pTile)
{
    // Read before the base call, which replaces the tile.
    const STileIndex tiOld = GetTileIndex();
    CMisEntity::SetTile(pTile);
    OnMisEntityTileChanged(tiOld);
}

Base::CString CGrunkImpl::GetDescription() const
{
    return DescriptionText(*this);
}

void CGrunkImpl::AppendDescription(Base::CTextBuffer& text) const
{
    Base::CTextBuffer::CLimit piece(text, 100);
    text.AppendLiteral(u"Grunk ");
    text.AppendDecimal(m_nAmount);
    text.AppendLiteral(u" at ");
    AppendTileDescription(text, this);
}

void CGrunkImpl::GetMouseOverText(Base::CString& strText) const
{
    // Outside debug mode the kind is empty, which leaves its line in the text blank.
    const Base::CString strKind = CGame::IsDebugMode() ? GetGrunkTypeName(m_nKind) : Base::CString();
    strText = Base::CString(200, u"%s\n\n%s\n\n%d grunk\n", GetMapObjName(MO_GRUNK_RESOURCE, true).c_str(),
                            strKind.c_str(), m_nAmount);
}

void CGrunkImpl::Destroy()
{
    if (IsDestroyed())
        return;
    FlagForDeletion();
    // The sink hears of a removal just once the game has started.
    if (CGame::IsGameStarted())
        NotifyAmountChanged(true);
    TakeDownMisEntity();
    CloseLine();
    OnDestroy();
}

// Load reads the amount and the kind in this same order, so the two must change together.
void CGrunkImpl::Save(Base::COutStream& out)
{
    out.PutCompressedInt(uint32_t(m_nAmount));
    out.PutCompressedInt(uint32_t(m_nKind));
}

void CGrunkImpl::Load(Base::CInStream& in)
{
    m_nAmount = int(in.GetCompressedInt());
    m_nKind = int(in.GetCompressedInt());
    // The values come from a stream, so they are checked before use elsewhere. TT_UNKNOWN itself
    // is accepted as a kind.
    if (m_nAmount < 0 || m_nKind < TT_UNKNOWN || m_nKind >= TT_TOTAL)
        in.SetError();
}

// A negative amount asks for the balance's default pile; 0 stays 0. Amount and kind are set before
// InitPile so that whatever runs during initialisation sees them.
CGrunkImpl* CreateGrunkPile(STileIndex ti, int nAmount, int nKind)
{
    CGrunkImpl* pPile = new CGrunkImpl();
    const SCreateParams params(MO_GRUNK_RESOURCE, ti, g_pNeutralPlayer);
    pPile->m_nAmount = nAmount < 0 ? g_balance.nGrunkPileAmount : nAmount;
    pPile->m_nKind = nKind;
    pPile->InitPile(params);
    pPile->OnFinishMapObjInit(SFinishInitParams{&params, false});
    return pPile;
}

CMapObj* CreateGrunkPileFromStage(const SStageLoadParams& params)
{
    CGrunkImpl* pPile = new CGrunkImpl();
    SCreateParams create(MO_GRUNK_RESOURCE, params.ti, g_pNeutralPlayer);
    // Amount and kind are not set here; the stage's stream travels with the creation parameters
    // instead.
    create.pLoadParams = params.pIn;
    pPile->InitPile(create);
    pPile->OnFinishMapObjInit(SFinishInitParams{&create, false});
    return pPile;
}

IGameGrunk* GetGrunk(CMapObj* pObj)
{
    return pObj ? pObj->CastToGameGrunk() : nullptr;
}

// ---- dropping ----

namespace
{

constexpr int c_nMaxDrop = 1000;

bool IsFreeForSite(CGameTile* pTile, void*)
{
    return IsAvailableForSite(*pTile);
}

} // namespace

// What the drops of one batch learn of the tiles round the first tile asked: whether a pile may
// stand there. A drop's spreads and moves ask overlapping rings, and a dying structure's drops
// the same tiles of its footprint. Meanwhile only the drops change a verdict: a new pile its own
// tile's, a site (rare) any tile's. Tiles beyond the reach are asked every time. Debug builds
// check every verdict kept.
class CDropTileVerdicts
{
public:
    CDropTileVerdicts() { Forget(); }

    // Fits IsFree to the callback form of FindNearestTile, with the cache passed as the data
    // pointer.
    static bool IsFreeForPile(CGameTile* pTile, void* pData)
    {
        return static_cast<CDropTileVerdicts*>(pData)->IsFree(*pTile);
    }

    bool IsFree(CGameTile& tile)
    {
        uint8_t* pn = Slot(tile.GetTilePos());
        if (!pn)
            return IsAvailableForPile(tile);
        if (*pn == c_nUnknown)
            *pn = IsAvailableForPile(tile) ? c_nAllowed : c_nRefused;
#ifndef NDEBUG
        BASE_ASSERT((*pn == c_nAllowed) == IsAvailableForPile(tile));
#endif
        return *pn == c_nAllowed;
    }

    void OnPileLaid(STileIndex ti)
    {
        // The verdict becomes unknown, not refused, so the next question asks the tile itself.
        if (uint8_t* pn = Slot(STilePos(ti)))
            *pn = c_nUnknown;
    }

    // Clears the verdicts but keeps the centre, so slots still mean the same tiles afterwards.
    void Forget() { std::fill(std::begin(m_anVerdicts), std::end(m_anVerdicts), c_nUnknown); }

private:
    static constexpr int c_nReach = 15;
    static constexpr int c_nSide = 2 * c_nReach + 1;
    static constexpr uint8_t c_nUnknown = 0;
    static constexpr uint8_t c_nAllowed = 1;
    static constexpr uint8_t c_nRefused = 2;

    // The tile's verdict, or null beyond the reach; the first tile asked is the centre.
    uint8_t* Slot(const STilePos& tpos)
    {
        if (!m_bCentred)
        {
            m_centre = tpos;
            m_bCentred = true;
        }
        const int dx = tpos.x - m_centre.x, dy = tpos.y - m_centre.y;
        if (dx < -c_nReach || dx > c_nReach || dy < -c_nReach || dy > c_nReach)
            return nullptr;
        // Rows of 31 tiles, shifted so that the centre lies in the middle. With the centre at (50,
        // 50), tile (48, 51) has dx -2 and dy 1, giving 16 * 31 + 13 = 509.
        return &m_anVerdicts[(dy + c_nReach) * c_nSide + dx + c_nReach];
    }

    STilePos m_centre;
    bool m_bCentred = false;
    uint8_t m_anVerdicts[c_nSide * c_nSide];
};

namespace
{

// The verdicts of the batch of drops under way, or null between batches.
CDropTileVerdicts* s_pDropVerdicts = nullptr;

// A unit's drop may leave a site in place of a pile.
bool TryDropSite(STileIndex ti, int nAmount, CMapObj* pSource)
{
    // These tests come before any draw from the game's shared random generator. Moving a draw
    // ahead of them would change the numbers that every later user of the generator gets.
    if (!pSource || !pSource->CastToUnit() || nAmount <= 6 || g_balance.fSiteDropRate <= 0.0f)
        return false;
    const float r = CGame::RandNumGen().Random(1.0f);
    if (r >= g_balance.fSiteDropRate || !IsAvailableForSite(*ti.GetGameTile()))
        return false;
    const MO_TYPE type = CGame::RandNumGen().Random(2) == 0 ? MO_TOXIC_WASTE_SITE : MO_PRECIOUS_METAL_SITE;
    CreateSiteMapObj(type, SCreateParams(type, ti, g_pNeutralPlayer));
    // A site may change the verdict of tiles other than its own, so the whole cache is dropped.
    if (s_pDropVerdicts)
        s_pDropVerdicts->Forget();
    return true;
}

// The kind of pile a source leaves, and whether its drop spreads.
int KindOf(CMapObj* pSource, bool& bSpread)
{
    bSpread = true;
    if (!pSource)
        return IGameGrunk::TT_DROPPED;
    if (pSource->CastToUnit())
    {
        const int nUnitType = pSource->GetUnitType();
        if (nUnitType == 2 || nUnitType == 3)
        {
            // Unit types 2 and 3 leave their whole amount on one tile; type 8 has a kind of its
            // own but still spreads.
            bSpread = false;
            return IGameGrunk::TT_CAR;
        }
        if (nUnitType == 8)
            return IGameGrunk::TT_SEMI;
        return IGameGrunk::TT_DROPPED;
    }
    // A pile used as the source passes its own kind on to what it drops.
    if (IGameGrunk* pGrunk = GetGrunk(pSource); pGrunk && CGrunk::IsGrunkPileType(pSource))
        return pGrunk->GetGrunkType();
    return IGameGrunk::TT_DROPPED;
}

// Each neighbour within its bound gets a sixth, the first three one more while the remainder
// lasts, the fourth what remains of it. Answers what the neighbours were handed.
int SpreadToNeighbours(const STilePos& tpos, int nAmount, CMapObj* pSource)
{
    // With all four neighbours in bounds, 29 gives q = 4 and a remainder of 5: three get 5, the
    // fourth gets 4 + 2 = 6, and 8 of the 29 stay with the caller. At an edge fewer shares are
    // handed out and more stays.
    const int q = nAmount / 6;
    int nRemainder = nAmount % 6;
    const STilePos atpos[4] = {STilePos(tpos.x - 1, tpos.y), STilePos(tpos.x + 1, tpos.y),
                               STilePos(tpos.x, tpos.y - 1), STilePos(tpos.x, tpos.y + 1)};
    // The lower bound is 1, not 0, so row 0 and column 0 get no share.
    const bool abInBounds[4] = {tpos.x - 1 >= 1, tpos.x + 1 < g_nMapTileWidth, tpos.y - 1 >= 1,
                                tpos.y + 1 < g_nMapTileHeight};
    int nHanded = 0;
    int cDropped = 0;
    for (int i = 0; i < 4; ++i)
    {
        if (!abInBounds[i])
            continue;
        int nShare = q;
        if (cDropped < 3)
        {
            if (nRemainder > 0)
            {
                ++nShare;
                --nRemainder;
            }
        }
        else
        {
            nShare += nRemainder;
            nRemainder = 0;
        }
        ++cDropped;
        // The neighbour may spread its share again when it is above 8. This ends because a share
        // is smaller than the amount it came from.
        DropGrunk(STileIndex(atpos[i]), nShare, pSource);
        nHanded += nShare;
    }
    return nHanded;
}

} // namespace

// Just the outermost batch creates the cache and owns it. A batch opened inside another leaves the
// pointer alone, and its destructor then does nothing.
CGrunkDropBatch::CGrunkDropBatch()
{
    if (s_pDropVerdicts)
        return;
    m_pVerdicts = new CDropTileVerdicts();
    s_pDropVerdicts = m_pVerdicts;
}

CGrunkDropBatch::~CGrunkDropBatch()
{
    if (!m_pVerdicts)
        return;
    s_pDropVerdicts = nullptr;
    delete m_pVerdicts;
}

// Returns the pile on the asked tile that took the remainder, or null. Null doesn't mean that
// nothing was laid: a site may stand there, the neighbours may hold shares, or the remainder may
// have gone to a near tile.
CGrunkImpl* DropGrunk(STileIndex ti, int nAmount, CMapObj* pSource)
{
    if (nAmount < 1 || ti == -1 || !ti.IsOnMap() || CGame::IsGameBeingDestroyed())
        return nullptr;
    if (!s_pDropVerdicts)
    {
        // A lone drop opens its own batch and starts over, so that its recursive calls share one
        // cache.
        const CGrunkDropBatch batch;
        return DropGrunk(ti, nAmount, pSource);
    }
    CDropTileVerdicts& verdicts = *s_pDropVerdicts;
    if (nAmount > c_nMaxDrop)
        nAmount = c_nMaxDrop;
    // A site takes the place of the entire amount, so this comes before any share is handed out.
    if (TryDropSite(ti, nAmount, pSource))
        return nullptr;
    bool bSpread = true;
    const int nKind = KindOf(pSource, bSpread);
    // The tile keeps what the neighbours were not handed, so a drop lays exactly its amount.
    if (bSpread && nAmount > 8)
        nAmount -= SpreadToNeighbours(STilePos(ti), nAmount, pSource);
    if (nAmount < 1)
        return nullptr;
    CGameTile* pTile = ti.GetGameTile();
    // Looked up after the spread, because a neighbour spreading in turn may already have laid a
    // pile here. The pile found keeps its own kind, whatever this source would leave.
    if (auto* pPile = dynamic_cast<CGrunkImpl*>(static_cast<CMapObj*>(pTile->FindMapObjInList(MO_GRUNK_RESOURCE, false))))
    {
        pPile->AddAmount(nAmount);
        return pPile;
    }
    if (verdicts.IsFree(*pTile))
    {
        CGrunkImpl* pPile = CreateGrunkPile(ti, nAmount, nKind);
        verdicts.OnPileLaid(ti);
        return pPile;
    }
    // The move is a full drop on the new tile, so a remainder above 8 can spread again there. If
    // no tile is found within the search, the remainder is not laid.
    if (CGameTile* pNear = g_pMap->FindNearestTile(&CDropTileVerdicts::IsFreeForPile, &verdicts, ti, 4))
        DropGrunk(pNear->GetTileIndex(), nAmount, pSource);
    return nullptr;
}

void DropGrunkNearUnit(STileIndex ti, MO_TYPE typeSite)
{
    if (!ti.IsOnMap())
        return;
    CMapObj* pPile = static_cast<CMapObj*>(g_pMap->FindNearestMapObj(
        [](CMapObj* pObj, void*) -> void* { return CGrunk::IsGrunkPileType(pObj) ? pObj : nullptr; }, nullptr, ti,
        1, false));
    if (!pPile)
        return;
    // The site's tile is sought from the given tile, not from the pile's, and before the pile is
    // destroyed, so a failed search leaves the pile standing.
    CGameTile* pSiteTile = g_pMap->FindNearestTile(&IsFreeForSite, nullptr, ti, 1);
    if (!pSiteTile)
        return;
    pPile->Destroy();
    CreateSiteMapObj(typeSite, SCreateParams(typeSite, pSiteTile->GetTileIndex(), g_pNeutralPlayer));
}

void ResetGrunkStatics()
{
    IGameGrunk::SetRandomAreaGrunkTypeWeight(-1, 0.0f);
    // The clear above leaves the total at 0, which counts as filled; -1 must be put back after it.
    s_fTotalWeightsGroups = -1.0f;
    IGameGrunk::SetLargeCountForGrunkArea(-1, 0, 0, 0);
}

} // namespace Game
