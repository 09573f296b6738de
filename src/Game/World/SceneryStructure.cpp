/*
 * Builds, saves and rebuilds the map's neutral scenery and the ruins that hold a harvestable
 * amount. A preset fills a parameter record. The create functions then run InitGFXStructure, for a
 * ruin InitPile, and FinishInit, in that order, and last let the front end's hook settle variant
 * and blocking. Stage data takes another path: CreateGFXStructureFromStage reads the head of the
 * record and picks the class, and Load reads the rest in the order Save wrote it. Damage works on
 * the record's own hit points, while harvesting works on the pile's separate amounts.
 */
#include "Game/World/SceneryStructure.h"

#include "Game/Game.h"
#include "Game/World/GameTile.h"
#include "Game/Players/Player.h"
#include "Game/StageData.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Assert.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace Game
{

namespace
{

SPileHooks s_pileHooks;

// Leaves bBlocking as the caller set it when no hook is installed or the hook leaves nBlocking at
// -1. The variant has no such test: once a hook is there, its answer is stored even if it is still
// -1.
void AskFrontEndForSize(CGFXStructure* pObj, E_GFX_OBJ_TYPE kind, int nSizeHint, bool& bBlocking)
{
    if (!s_pileHooks.pfnGetGFXStructureSize)
        return;
    int nVariant = -1;
    int nBlocking = -1;
    s_pileHooks.pfnGetGFXStructureSize(pObj, kind, nSizeHint, nVariant, nBlocking);
    pObj->SetVariant(nVariant);
    if (nBlocking != -1)
        bBlocking = nBlocking == 0;
}

// Scenery belongs to the neutral player whoever the record names.
SCreateParams ToCreateParams(const SGFXStructCreateParams& params, Base::CInStream* pLoad)
{
    SCreateParams create(params.type, params.ti, g_pNeutralPlayer);
    create.pLoadParams = pLoad;
    return create;
}

void FinishInit(CGFXStructure* pObj, const SGFXStructCreateParams& params, Base::CInStream* pLoad = nullptr)
{
    // The finish parameters hold only a pointer to this local record, so it has to stay alive
    // until OnFinishMapObjInit returns.
    const SCreateParams create = ToCreateParams(params, pLoad);
    pObj->OnFinishMapObjInit(SFinishInitParams{&create, false});
}

} // namespace

// Hands out the single static record by reference, so a function assigned through it takes effect
// for the next structure created.
SPileHooks& PileHooks()
{
    return s_pileHooks;
}

Base::CString GetGFXKindName(E_GFX_OBJ_TYPE kind, bool)
{
    // The flag for translation is ignored, and the three ruin sizes share one name. A kind outside
    // the enum can arrive through Load, which does not check the byte it reads, and ends at the
    // empty string below.
    switch (kind)
    {
    case GFX_DEAD_TREE:
        return Base::CString(u"Dead Tree");
    case GFX_GRUNK_RUIN_SMALL:
    case GFX_GRUNK_RUIN_MED:
    case GFX_GRUNK_RUIN_LARGE:
        return Base::CString(u"Grunk Ruin");
    case GFX_ROCK:
        return Base::CString(u"Rock");
    case GFX_SCRUB:
        return Base::CString(u"Scrub");
    case GFX_GRASS:
        return Base::CString(u"Grass");
    }
    return Base::CString();
}

void CGFXStructure::InitGFXStructure(const SGFXStructCreateParams& params, Base::CInStream* pLoad)
{
    // The fields are set before InitStructure, which is handed the load stream: Load measures the
    // hit points it reads against m_fFullHitPoints.
    m_fSightBlockHeight = params.fSightBlockHeight;
    m_fFullHitPoints = params.fHitPoints;
    m_bBlocking = params.bBlocking;
    m_bRemembered = params.bRemembered;
    m_strName = params.strName;
    m_kind = params.kind;
    InitStructure(ToCreateParams(params, pLoad));
    if (!IsAttackable())
        MakeIndestructible();
}

float CGFXStructure::GetMaxHitPoints() const
{
    if (!IsAttackable())
        return 1.0f;
    // With 100 full hit points and 30 lost for good the maximum is 70; with 120 lost it stops at
    // 0.
    const float f = m_fFullHitPoints - GetLostHitPoints();
    return f > 0.0f ? f : 0.0f;
}

bool CGFXStructure::IsBlockingFor(const CMapObj*) const
{
    return m_bBlocking;
}
bool CGFXStructure::IsBlockingForPathing(const SGamePathingParams*) const
{
    return m_bBlocking;
}

float CGFXStructure::GetFacing() const
{
    // The last decimal digit of the variant picks the rule: 0 gives a fixed quarter turn, 1 a turn
    // by position, and the others a value from position and id. An unset variant of -1 leaves the
    // remainder -1 and so takes the last rule.
    const int nDigit = m_nVariant % 10;
    const STilePos tpos = GetTilePos();
    if (nDigit == 0)
        return 1.5707963f;
    if (nDigit == 1)
    {
        // Neighbours along an axis differ by one step here: tile (5, 7) sums to 12 and faces 0,
        // tile (5, 8) sums to 13 and faces a quarter turn.
        switch ((tpos.x + tpos.y) % 4)
        {
        case 1:
            return 1.5707963f;
        case 2:
            return -1.5707963f;
        case 3:
            return 3.1415927f;
        default:
            return 0.0f;
        }
    }
    // Each object keeps its own fixed turn.
    return float(uint32_t(tpos.x ^ tpos.y ^ GetId())) / 25.13274f;
}

SPos CGFXStructure::CalcPos() const
{
    const SPos p = CMapObj::CalcPos();
    // The shift off the base position is computed from tile index and context value alone, so it
    // comes out the same on each call and after a reload, as Save keeps the context. For a sum of
    // 0 or more it lies within about 0.18 either way: index 1 with context 0 gives about -0.09 in
    // x and 0.09 in y.
    const float i = float(GetTileIndex().i);
    const float c = float(int(reinterpret_cast<intptr_t>(GetContextGFX())));
    SPos out = p;
    out.x = p.x + std::fmod(i * 0.09090909f + c, 0.36363637f) - 0.18181819f;
    out.y = p.y + std::fmod(i + c, 0.36363637f) - 0.18181819f;
    return out;
}

Base::CString CGFXStructure::GetName(bool bTranslated) const
{
    // A name from the record wins over the kind's name and is never translated. Each byte goes
    // through uint8_t first, since a signed char above 127 would otherwise widen to a wrong 16-bit
    // character.
    if (m_strName.Length() > 0)
    {
        Base::CString str;
        for (int i = 0; i < m_strName.Length(); ++i)
            str += Base::CString(2, u"%c", char16_t(uint8_t(m_strName.c_str()[i])));
        return str;
    }
    return GetGFXKindName(m_kind, bTranslated);
}

namespace
{

// The kind and the variant are stored one above their value, in a byte each.
void PutSmallValue(Base::COutStream& out, int n)
{
    // The one added by the caller lets -1 be stored as 0, so values from -1 to 254 survive.
    // Anything beyond trips the assert, and only its low byte is written.
    const int c = int(uint8_t(n));
    BASE_ASSERT_TEXT(c == n, "c == n");
    out.PutUChar(uint8_t(n));
}

Base::CDualInBuffer* AsDualIn(Base::CInStream& in)
{
    return dynamic_cast<Base::CDualInBuffer*>(&in);
}

} // namespace

void CGFXStructure::Save(Base::COutStream& out)
{
    // The cast is unchecked, so the caller must pass a dual buffer; Load tests for its counterpart
    // at run time instead.
    Base::CDualOutBuffer& dual = static_cast<Base::CDualOutBuffer&>(out);
    // This flag comes first because the reader needs it to choose the class before anything else.
    // A change of order or width here must be matched in CreateGFXStructureFromStage for the
    // fields up to the two floats, and in Load for those after.
    dual.GetBits().PutBit(IsGrunkPile());
    out.PutCompressedInt(uint32_t(GetType()));
    GetTileIndex().Save(out);
    out.PutFloat(m_fSightBlockHeight);
    out.PutFloat(m_fFullHitPoints);
    PutSmallValue(out, int(m_kind) + 1);
    PutSmallValue(out, m_nVariant + 1);
    dual.GetBits().PutBit(m_bBlocking);
    dual.GetBits().PutBit(m_bRemembered);
    out.PutInt(int32_t(intptr_t(GetContextGFX())));
    out.PutAnsiString(m_strName);
    CAttackee::Save(out);
    SavePileRecord(dual);
}

void CGFXStructure::Load(Base::CInStream& in)
{
    Base::CDualInBuffer* pDual = AsDualIn(in);
    if (!pDual)
    {
        in.SetError();
        return;
    }
    m_kind = E_GFX_OBJ_TYPE(int(in.GetUChar()) - 1);
    m_nVariant = int(in.GetUChar()) - 1;
    m_bBlocking = pDual->GetBits().GetBit() != 0;
    m_bRemembered = pDual->GetBits().GetBit() != 0;
    SetContextGFX(reinterpret_cast<void*>(intptr_t(in.GetInt())));
    m_strName = in.GetAnsiString();
    CAttackee::Load(in);
    // Never more than the full hit points; an indestructible object keeps its own.
    const float fMax = GetMaxHitPoints();
    // With a maximum of 50, a stored 80 has 30 subtracted. For an indestructible object the
    // maximum is 1, so the difference may be negative.
    if (GetHitPoints() > fMax || !IsAttackable())
        SubtractHitPoints(GetHitPoints() - fMax);
    // Virtual, so a plain structure reads nothing here and a ruin reads its three numbers,
    // matching SavePileRecord.
    LoadPileRecord(*pDual);
}

void CGFXGrunkStructure::SavePileRecord(Base::CDualOutBuffer& out)
{
    out.PutCompressedInt(uint32_t(m_nAmount));
    out.PutCompressedInt(uint32_t(m_nInitialAmount));
    out.PutCompressedInt(uint32_t(m_nValue));
}

void CGFXGrunkStructure::LoadPileRecord(Base::CDualInBuffer& in)
{
    m_nAmount = in.GetCompressedInt();
    m_nInitialAmount = in.GetCompressedInt();
    m_nValue = in.GetCompressedInt();
    if (m_nAmount < 0 || m_nInitialAmount < 0)
        in.SetError();
}

CMapObj* CreateGFXStructureFromStage(const SStageLoadParams& params)
{
    Base::CDualInBuffer& in = *params.pIn;
    const bool bPile = in.GetBits().GetBit() != 0;
    SGFXStructCreateParams create;
    create.type = MO_TYPE(in.GetCompressedInt());
    // A pile record must carry a pile type, while a plain record may carry any type of the whole
    // range. The test relies on the enum keeping these types in one run, plain ones first.
    const MO_TYPE typeFirst = bPile ? MO_GFX_GRUNK_STRUCTURE_SMALL : MO_GFX_STRUCTURE_SMALL;
    if (create.type < typeFirst || create.type > MO_GFX_GRUNK_STRUCTURE_LARGE)
    {
        create.type = bPile ? MO_GFX_GRUNK_STRUCTURE_SMALL : MO_GFX_STRUCTURE_SMALL;
        in.SetError();
    }
    // The object stands where its frame says; the tile it carries repeats it. A footprint that
    // would leave the map shrinks to one tile.
    (void)STileIndex(in);
    create.ti = params.ti;
    // Bad values are replaced and the stream marked failed, but reading goes on, so an object is
    // returned in any case and the caller has to look at the stream's error state.
    if (create.ti.IsOnMap() && !IGameStructure::FitsOnMap(create.type, create.ti))
    {
        create.type = bPile ? MO_GFX_GRUNK_STRUCTURE_SMALL : MO_GFX_STRUCTURE_SMALL;
        in.SetError();
    }
    create.fSightBlockHeight = in.GetFloat();
    create.fHitPoints = in.GetFloat();
    // Hit points below 0 other than the -1 marker would make a structure born dead.
    if (!std::isfinite(create.fSightBlockHeight) || !std::isfinite(create.fHitPoints) ||
        (create.fHitPoints < 0.0f && create.fHitPoints != -1.0f))
    {
        create.fSightBlockHeight = 0.0f;
        create.fHitPoints = -1.0f;
        in.SetError();
    }
    CGFXStructure* pObj = bPile ? new CGFXGrunkStructure() : new CGFXStructure();
    // Neither InitPile nor the front end is called on this path: amounts, variant and blocking
    // come from the record.
    pObj->InitGFXStructure(create, &in);
    FinishInit(pObj, create, &in);
    return pObj;
}

void CGFXGrunkStructure::InitPile(int nAmount, int nValue)
{
    m_nValue = nValue;
    m_nAmount = nAmount;
    m_nInitialAmount = nAmount;
    // The capacity depends on the type, so InitGFXStructure has to run before this.
    SetStationCount(GetDockCapacity());
}

bool CGFXGrunkStructure::TakeResource(int& nAmount)
{
    // The request is cut to what is left, not to the harvestable half, and nAmount returns what
    // was really taken. From 10 of 10, taking 4 leaves 6 and answers false; taking 3 more leaves 3
    // and answers true.
    if (nAmount > m_nAmount)
        nAmount = m_nAmount;
    if (nAmount < 0)
        nAmount = 0;
    m_nAmount -= nAmount;
    return m_nAmount <= m_nInitialAmount / 2;
}

int CGFXGrunkStructure::GetAmount() const
{
    // Of an initial 10, 6 left reads as 6 but 5 left reads as 0, although m_nAmount still holds
    // the 5.
    return m_nAmount > m_nInitialAmount / 2 ? m_nAmount : 0;
}

float CGFXGrunkStructure::GetFullness() const
{
    return m_nInitialAmount > 0 ? float(GetAmount()) / float(m_nInitialAmount) : 0.0f;
}

int CGFXGrunkStructure::GetDockCapacity() const
{
    switch (GetType())
    {
    case MO_GFX_GRUNK_STRUCTURE_MED:
        return 4;
    case MO_GFX_GRUNK_STRUCTURE_LARGE:
        return 9;
    default:
        return 1;
    }
}

void CGFXGrunkStructure::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    // Tile and amount are taken before the structure is removed, because the drop at the end needs
    // both. The amount comes from m_nAmount, as GetAmount would answer 0 past the half and lose
    // the rest.
    const STileIndex ti = GetTileIndex();
    const int nLeft = std::exchange(m_nAmount, 0);
    FlagForDeletion();
    RemoveStructure(false);
    CloseLine();
    OnDestroy();
    // Dropped last, when the ruin has already been removed from the map.
    if (nLeft > 0 && ti.IsOnMap())
        DropGrunk(ti, nLeft, nullptr);
}

CGFXStructure* CreateGFXStructure(SGFXStructCreateParams& params)
{
    BASE_ASSERT(g_bInGameLoop || CGame::IsDebugMode());
    BASE_ASSERT(params.type >= MO_GFX_STRUCTURE_SMALL && params.type <= MO_GFX_GRUNK_STRUCTURE_LARGE);
    auto* pObj = new CGFXStructure();
    pObj->InitGFXStructure(params, nullptr);
    FinishInit(pObj, params);
    bool bBlocking = pObj->IsBlocking();
    AskFrontEndForSize(pObj, params.kind, -1, bBlocking);
    // The settled blocking state is also written back to the caller's record.
    params.bBlocking = bBlocking;
    pObj->SetBlocking(bBlocking);
    return pObj;
}

namespace
{

// Absorbs the plain piles under the footprint of the type placed on the tile.
int AbsorbPiles(MO_TYPE type, STileIndex ti)
{
    int nAmount = 0;
    const STilePos tpos(ti);
    Base::TStack<STilePos> aTiles;
    aTiles.Add(tpos);
    if (const SStructureBalance* pBalance = g_balance.FindStructure(type))
        for (int i = 0; i < pBalance->m_aExtensionLayout.Count(); ++i)
            aTiles.Add(STilePos(tpos.x + pBalance->m_aExtensionLayout[i].dx,
                                tpos.y + pBalance->m_aExtensionLayout[i].dy));
    // Takes at most one pile from each tile and reads its amount before destroying it. Tiles off
    // the map are skipped, and a type without a balance entry covers just its own tile.
    for (int i = 0; i < aTiles.Count(); ++i)
    {
        if (!aTiles[i].IsOnMap())
            continue;
        CMapObj* pPile = aTiles[i].GetGameTile()->FindMapObjInList(MO_GRUNK_RESOURCE, false);
        if (!pPile)
            continue;
        if (IGameGrunk* pGrunk = GetGrunk(pPile))
            nAmount += pGrunk->GetAmount();
        pPile->Destroy();
    }
    return nAmount;
}

} // namespace

CGFXGrunkStructure* CreateGFXGrunkStructure(SGFXStructCreateParams& params, int nValue, int nSizeHint,
                                            int nMinimumAmount, bool bAbsorbPiles)
{
    BASE_ASSERT(g_bInGameLoop || CGame::IsDebugMode());
    BASE_ASSERT(params.type >= MO_GFX_GRUNK_STRUCTURE_SMALL && params.type <= MO_GFX_GRUNK_STRUCTURE_LARGE);
    // Loose piles are gathered before the ruin is placed. The minimum is a floor, not an addition:
    // with a minimum of 10, absorbing 4 gives 10 and absorbing 25 gives 25.
    int nAmount = bAbsorbPiles ? AbsorbPiles(params.type, params.ti) : 0;
    if (nAmount < nMinimumAmount)
        nAmount = nMinimumAmount;
    auto* pObj = new CGFXGrunkStructure();
    pObj->InitGFXStructure(params, nullptr);
    // Set between the two init steps, so the amounts and stations are in place when
    // OnFinishMapObjInit runs.
    pObj->InitPile(nAmount, nValue);
    FinishInit(pObj, params);
    bool bBlocking = pObj->IsBlocking();
    AskFrontEndForSize(pObj, params.kind, nSizeHint, bBlocking);
    params.bBlocking = bBlocking;
    pObj->SetBlocking(bBlocking);
    return pObj;
}

namespace
{

CGFXStructure* MakeScenery(STileIndex ti, E_GFX_OBJ_TYPE kind, bool bBlocking, bool bRemembered,
                           float fHitPoints)
{
    // Name and sight block height keep their defaults, so these objects are named by kind and have
    // a sight block height of 0.
    SGFXStructCreateParams params;
    params.type = MO_GFX_STRUCTURE_SMALL;
    params.ti = ti;
    params.kind = kind;
    params.bBlocking = bBlocking;
    params.bRemembered = bRemembered;
    params.fHitPoints = fHitPoints;
    return CreateGFXStructure(params);
}

} // namespace

CGFXStructure* CreateDeadTree(STileIndex ti)
{
    // The draw advances the game's shared generator, so adding, dropping or reordering such calls
    // changes later draws. CreateRock makes none.
    return MakeScenery(ti, GFX_DEAD_TREE, true, true, 100.0f + g_rng.Random(100.0f));
}

CGFXStructure* CreateRock(STileIndex ti)
{
    return MakeScenery(ti, GFX_ROCK, true, false, -1.0f);
}

CGFXStructure* CreateScrub(STileIndex ti)
{
    return MakeScenery(ti, GFX_SCRUB, false, false, 4.0f + g_rng.Random(4.0f));
}

CGFXStructure* CreateGrass(STileIndex ti)
{
    return MakeScenery(ti, GFX_GRASS, false, false, 4.0f + g_rng.Random(4.0f));
}

CGFXGrunkStructure* CreateRuinPile(MO_TYPE type, STileIndex ti, int nValue, int nSizeHint)
{
    SGFXStructCreateParams params;
    params.type = type;
    params.ti = ti;
    params.bBlocking = true;
    params.bRemembered = true;
    params.fSightBlockHeight = 1.25f;
    switch (type)
    {
    case MO_GFX_GRUNK_STRUCTURE_MED:
        params.kind = GFX_GRUNK_RUIN_MED;
        params.fHitPoints = 100.0f + g_rng.Random(50.0f);
        break;
    case MO_GFX_GRUNK_STRUCTURE_LARGE:
        params.kind = GFX_GRUNK_RUIN_LARGE;
        params.fHitPoints = 200.0f + g_rng.Random(100.0f);
        break;
    // Any type other than the medium and large ruins gets the small ruin's kind and hit points,
    // but params.type stays as given and is checked by the assert in CreateGFXGrunkStructure.
    default:
        params.kind = GFX_GRUNK_RUIN_SMALL;
        params.fHitPoints = 50.0f + g_rng.Random(25.0f);
        break;
    }
    return CreateGFXGrunkStructure(params, nValue, nSizeHint, 10, true);
}

} // namespace Game
