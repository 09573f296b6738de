/*
 * Writes a stage's objects and players to a buffer with separate byte and bit streams, and reads
 * them back. Save and LoadStream must walk the same sequence: version header, mission bounds,
 * tagged groups of world objects, player blocks, asset networks and a closing tag. Object and
 * player records carry byte and bit counts, so that loading can pass over what has no place in the
 * current mission. Blocks of players who are not in the mission are kept whole and written out
 * again by the next Save. One shared CSerializerImpl holds the state, and hooks supply the parts
 * that belong to other code.
 */
#include "Game/StageData.h"

#include "Bedrox/Application.h"
#include "Game/Game.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/World/MapObj.h"
#include "Game/Players/Player.h"
#include "Game/World/TileAvailability.h"
#include "GameBase/Design.h"
#include "GameBase/Worker.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
// The bit pattern 101, written to the bit stream beside each tag byte. Finding it again shows that
// the bit stream is still in step, which the byte alone could not tell.
constexpr uint32_t c_nTagBits = 5;

// The world lists between their tags, in stream order; 0 closes a group.
const MO_TYPE c_aWorldLists[] = {
    MO_TYPE(3), MO_TYPE(18), MO_UNKNOWN,  MO_TYPE(16), MO_TYPE(15), MO_TYPE(4),  MO_UNKNOWN,
    MO_TYPE(9), MO_TYPE(10), MO_TYPE(11), MO_TYPE(12), MO_UNKNOWN,  MO_TYPE(13), MO_TYPE(5),
    MO_TYPE(6), MO_TYPE(19), MO_TYPE(20), MO_TYPE(21), MO_TYPE(22), MO_TYPE(23), MO_TYPE(24),
};
// The first tag precedes the lists, and each MO_UNKNOWN entry of c_aWorldLists uses up the next.
// Three separators need these four tags; a further separator without a tag would read past the
// array.
const char c_achGroupTags[] = {'J', 'M', 'Q', 'S'};

bool IsStructureType(MO_TYPE t)
{
    return t >= MO_STRUCTURE_START && t <= MO_STRUCTURE_END;
}

// The block of a player number that has no live player here, or that belongs to the neutral one.
// Its bytes and bits stay undecoded, since their layout is known only to the hooks that save and
// load a player.
struct SPlayerOffMapEntryBuffer
{
    int nPlayer = 0;
    std::vector<char> abBytes;
    Base::CBitStream bits;
};

// Keeps the registered hooks and creators, and the results of the latest load: the version read
// and the kept blocks. The two flags are up while Load or Save runs.
class CSerializerImpl final : public CSerializer
{
public:
    bool Load(Base::CDualInBuffer& in) override;
    bool Save(Base::CDualOutBuffer& out) override;
    bool IsLoading() const override { return m_bLoading; }
    bool IsSaving() const override { return m_bSaving; }
    void SaveObjectList(const Base::TList<CMapObj>& aObjs, Base::CDualOutBuffer& out,
                        bool bWithType) override;
    bool LoadObjectsWithType(SStageLoadParams& params) override;
    bool LoadPlayerUnits(Base::CDualInBuffer& in, IGamePlayer* pPlayer) override;
    int GetLoadedVersion() const override { return m_iLoadedVersion; }
    int GetKeptBlockCount() const override { return int(m_aOffMapPlayers.size()); }
    void ResetLoadedState() override
    {
        // After this, Save writes live players only, and the version reads -1 as it does before
        // the first load.
        m_aOffMapPlayers.clear();
        m_iLoadedVersion = -1;
    }

    // A hook may be null: each use tests for it first.
    SStageDataHooks m_hooks;
    // Indexed by type. FindCreator turns to it only while the pfnCreateObject hook is empty.
    PFN_CREATE_STAGE_OBJECT m_apfnCreate[MO_TOTAL] = {};

private:
    bool LoadStream(Base::CDualInBuffer& in);
    bool LoadObjectList(SStageLoadParams& params, bool bWithType);
    // 1 created, 0 skipped, -1 the load must stop.
    int LoadObjectRecord(SStageLoadParams& params, bool bWithType);
    bool ShouldCreate(const SStageLoadParams& params, const STilePos& tpos);
    PFN_CREATE_STAGE_OBJECT FindCreator(const SStageLoadParams& params) const;
    CMapObj* CreateUnit(SStageLoadParams& params);
    CMapObj* CreateObject(SStageLoadParams& params, PFN_CREATE_STAGE_OBJECT pfnCreate, bool bWithType);
    bool LoadPlayerBlocks(Base::CDualInBuffer& in);
    bool SavePlayerBlock(IGamePlayer* pPlayer, Base::CDualOutBuffer& out);

    bool m_bLoading = false;
    bool m_bSaving = false;
    int m_iLoadedVersion = -1;
    std::vector<SPlayerOffMapEntryBuffer> m_aOffMapPlayers;
};

void PutTag(Base::CDualOutBuffer& out, char ch)
{
    out.PutUChar(uint8_t(ch));
    out.GetBits().PutBits(c_nTagBits, 3);
}

bool CheckTag(Base::CDualInBuffer& in, char ch)
{
    // Both parts are read before either is judged, so the trace can tell which stream went out of
    // step. The step it names is the tag's character code, for example 87 for 'W'.
    const int b = in.GetUChar();
    const uint32_t n = in.GetBits().GetBits(3);
    const bool bBytesFailed = b != uint8_t(ch) || in.HasError();
    const bool bBitsFailed = n != c_nTagBits || in.GetBits().IsOverRead();
    if (!bBytesFailed && !bBitsFailed)
        return true;
    BASE_TRACE(
        c_nChannel, 1,
        u"Failed to load stage. Stage data is not compatible with current version. Failure detected at step "
        u"%d (bytes failed=%d, bits failed=%d).\n",
        int(uint8_t(ch)), int(bBytesFailed), int(bBitsFailed));
    return false;
}

// The byte and bit streams record their failures separately; testing only one would miss a read
// past the end of the other.
bool StreamFailed(Base::CDualInBuffer& in)
{
    return in.HasError() || in.GetBits().IsOverRead();
}

// Every registered object of the type, by identifier so that the order does not depend on the
// registry's buckets.
void CollectObjectsOfType(MO_TYPE type, Base::TList<CMapObj>& aObjs)
{
    std::vector<CMapObj*> a;
    // Objects already destroyed can still be registered. They are left out so that a load does not
    // bring them back.
    for (Base::THashMap<CMapObj*, int>::Itr it(g_aMapObjs); CMapObj** pp = it.Current(); it.Next())
        if ((*pp)->GetType() == type && !(*pp)->IsDestroyed())
            a.push_back(*pp);
    std::sort(a.begin(), a.end(), [](const CMapObj* p, const CMapObj* q) { return p->GetId() < q->GetId(); });
    for (CMapObj* p : a)
        aObjs.Add(p);
}

void PutTile(Base::CDualOutBuffer& out, STileIndex ti)
{
    // An object off the map still writes two values where a position is expected, so that its
    // record keeps the common layout.
    if (!ti.IsOnMap())
    {
        out.PutCompressedInt(uint32_t(-1));
        out.PutCompressedInt(0);
        return;
    }
    ti.Save(out); // shifted into the whole mission map's coordinates
}

void PatchUShort(Base::CDualOutBuffer& out, int iPos, uint16_t n)
{
    // The place is given as an offset because a pointer taken earlier would be wrong if the buffer
    // moved while growing. memcpy also copes with an odd position.
    std::memcpy(out.GetFront() + iPos, &n, 2);
}

// Writes a count and then one record per object: the type if asked for, position, byte count,
// content and bit count. LoadObjectList must be given the same bWithType, because nothing in the
// stream tells the two forms apart.
void CSerializerImpl::SaveObjectList(const Base::TList<CMapObj>& aObjs, Base::CDualOutBuffer& out,
                                     bool bWithType)
{
    out.PutCompressedInt(uint32_t(aObjs.Count()));
    for (int i = 0; i < aObjs.Count(); ++i)
    {
        CMapObj* pObj = aObjs[i];
        if (bWithType)
            out.PutCompressedInt(uint32_t(pObj->GetType()));
        PutTile(out, pObj->GetTileIndex());
        out.EnsureSpace(c_cbMaxUnitSize);
        // Placeholder for the byte count, which is known only after the object has been written.
        // Measuring starts behind it: with iStart at 120, the two bytes to patch sit at 118 and
        // 119.
        out.PutUShort(0);
        const int iStart = out.GetWrittenSize();
        const int cBitsBefore = out.GetBits().GetBitCount();
        // The design identifier counts as part of the unit's bytes, because CreateUnit reads it
        // inside the measured frame.
        if (const CUnit* pUnit = pObj->CastToUnit())
            out.PutCompressedInt(uint32_t(pUnit->GetDesign() ? pUnit->GetDesign()->GetId() : INVALID_DESIGN_ID));
        pObj->Save(out);
        const int cbUsed = out.GetWrittenSize() - iStart;
        BASE_ASSERT(cbUsed < c_cbMaxUnitSize);
        // The cap keeps the number from wrapping in 16 bits: 65540 becomes 65535, not 4.
        PatchUShort(out, iStart - 2, uint16_t(std::min(cbUsed, 0xFFFF)));
        // The bit count goes into the byte stream behind the object, where the loader finds it
        // once the frame's bytes have been read or skipped.
        out.PutCompressedInt(uint32_t(out.GetBits().GetBitCount() - cBitsBefore));
    }
}

bool CSerializerImpl::SavePlayerBlock(IGamePlayer* pPlayer, Base::CDualOutBuffer& out)
{
    PutTag(out, 'W');
    // The loading mission finds the player by its number in the mission, not by its id.
    const CPlayer* pCPlayer = pPlayer->CastToPlayer();
    // The loading side counts from 1: LoadPlayerBlocks asks for mission player nPlayer - 1, so
    // number 3 means index 2.
    out.PutUChar(uint8_t(pCPlayer ? pCPlayer->GetMissionSlot() : pPlayer->GetId()));
    out.PutUShort(0);
    const int iStart = out.GetWrittenSize();
    const int cBitsBefore = out.GetBits().GetBitCount();
    if (m_hooks.pfnSavePlayer)
        m_hooks.pfnSavePlayer(pPlayer, out);
    const int cbUsed = out.GetWrittenSize() - iStart;
    // A block the loader would refuse is not written at all.
    if (cbUsed > c_cbMaxPlayerBlock)
    {
        BASE_TRACE(c_nChannel, 1, u"Player id=%d writes %d bytes of stage data, more than %d.\n",
                   pPlayer->GetId(), cbUsed, c_cbMaxPlayerBlock);
        return false;
    }
    PatchUShort(out, iStart - 2, uint16_t(cbUsed));
    out.PutCompressedInt(uint32_t(out.GetBits().GetBitCount() - cBitsBefore));
    return true;
}

// Tile indices are shifted by the stage's window for as long as it lives, however the stream ends.
class CStageOffsetScope
{
public:
    // The hook is told whether this is a load or a save, as the offset may differ. Without a hook,
    // or when it answers false, tile indices stay unshifted.
    CStageOffsetScope(const SStageDataHooks& hooks, bool bLoading)
    {
        int nLeft = 0, nTop = 0;
        if (hooks.pfnGetStageOffset && hooks.pfnGetStageOffset(bLoading, nLeft, nTop))
            SetTileIndexStageOffset(true, nLeft, nTop);
    }
    // Switches the shift off without restoring an earlier one, so two of these scopes must not
    // overlap.
    ~CStageOffsetScope() { SetTileIndexStageOffset(false); }
    CStageOffsetScope(const CStageOffsetScope&) = delete;
    CStageOffsetScope& operator=(const CStageOffsetScope&) = delete;
};

bool CSerializerImpl::Save(Base::CDualOutBuffer& out)
{
    m_bSaving = true;
    CStageOffsetScope offset(m_hooks, false);
    out.PutAnsiString(GetVersionString());
    out.PutCompressedInt(c_iStageDataVersion);
    // Without the hook four zeros are written, since LoadStream reads four numbers in any case.
    int anBounds[4] = {0, 0, 0, 0};
    if (m_hooks.pfnGetMissionBounds)
        m_hooks.pfnGetMissionBounds(anBounds);
    for (int n : anBounds)
        out.PutCompressedInt(uint32_t(n));

    int iGroup = 0;
    PutTag(out, c_achGroupTags[iGroup++]);
    for (MO_TYPE type : c_aWorldLists)
    {
        if (type == MO_UNKNOWN)
        {
            PutTag(out, c_achGroupTags[iGroup++]);
            continue;
        }
        Base::TList<CMapObj> aObjs;
        CollectObjectsOfType(type, aObjs);
        SaveObjectList(aObjs, out, false);
    }

    bool bOk = true;
    // The count covers live and kept players together; the loader sees them as one run of blocks.
    out.PutCompressedInt(uint32_t(g_aPlayers.Count() + int(m_aOffMapPlayers.size())));
    for (int i = 0; i < g_aPlayers.Count() && bOk; ++i)
        bOk = SavePlayerBlock(g_aPlayers[i], out);
    for (const SPlayerOffMapEntryBuffer& kept : m_aOffMapPlayers)
    {
        // Same layout as in SavePlayerBlock, but the sizes are already known, so no placeholder is
        // needed.
        PutTag(out, 'W');
        out.PutUChar(uint8_t(kept.nPlayer));
        out.PutUShort(uint16_t(kept.abBytes.size()));
        out.PutBytes(kept.abBytes.data(), int(kept.abBytes.size()));
        out.PutCompressedInt(uint32_t(kept.bits.GetBitCount()));
        // Reading moves a position inside the stream, so a copy is read from its start and the
        // kept bits stay fit for another save.
        Base::CBitStream copy(kept.bits);
        copy.ResetRead();
        for (int b = 0; b < kept.bits.GetBitCount(); ++b)
            out.GetBits().PutBit(copy.GetBit());
    }
    // One more 'W' closes the run. With two blocks the stream holds W, block, W, block, W, and
    // LoadPlayerBlocks checks the last one when i reaches the count.
    PutTag(out, 'W');
    if (m_hooks.pfnSaveAssetNetworks)
        m_hooks.pfnSaveAssetNetworks(out);
    PutTag(out, '_');
    m_bSaving = false;
    return bOk && !out.HasError();
}

// Decides whether a saved structure still fits the map; other types pass at once. A tile that
// already holds the same type is refused. A tile that is not available is accepted only near the
// player's start and with no building on it. The position must be on the map, because its tile is
// used without a test.
bool CSerializerImpl::ShouldCreate(const SStageLoadParams& params, const STilePos& tpos)
{
    if (!IsStructureType(params.type))
        return true;
    CGameTile& tile = *tpos.GetGameTile();
    if (tile.FindMapObjInList(params.type, false))
        return false;
    if (IsAvailableForType_(tile, SMapTypeAndPlayer{params.type, params.pPlayer}))
        return true;
    const STileIndex tiStart =
        m_hooks.pfnGetStartTile ? m_hooks.pfnGetStartTile(params.pPlayer) : STileIndex();
    if (!tiStart.IsOnMap())
        return false;
    const SPos start = STilePos(tiStart).ToPos();
    const SPos centre = tpos.ToPos();
    const float dx = centre.x - start.x;
    const float dy = centre.y - start.y;
    // Comparing with 7 squared spares the square root: offsets of 5 and 4 give 41 and pass, 5 and
    // 5 give 50 and are refused.
    if (dx * dx + dy * dy > 49.0f)
        return false;
    Base::TLinkedList<CMapObj>::Itr it(tile.GetObjs());
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
        if (pObj->GetType() >= MO_BUILDING_START && pObj->GetType() <= MO_BUILDING_END)
            return false;
    return true;
}

PFN_CREATE_STAGE_OBJECT CSerializerImpl::FindCreator(const SStageLoadParams& params) const
{
    // The hook, when set, replaces the whole table. Otherwise the type is checked against the
    // table's range before indexing, and a null result makes LoadObjectRecord skip the record
    // unless it is a unit.
    if (m_hooks.pfnCreateObject)
        return m_hooks.pfnCreateObject;
    return params.type >= 0 && params.type < MO_TOTAL ? m_apfnCreate[params.type] : nullptr;
}

CMapObj* CSerializerImpl::CreateObject(SStageLoadParams& params, PFN_CREATE_STAGE_OBJECT pfnCreate,
                                       bool bWithType)
{
    // Units are built from a design, not by a registered creator, so LoadObjectRecord lets them
    // through even when pfnCreate is null.
    if (params.type == MO_UNIT)
        return CreateUnit(params);
    // A player's structure is made by its owner.
    CPlayer* pPlayer = params.pPlayer ? params.pPlayer->CastToPlayer() : nullptr;
    // Applies only to typed lists while no creation hook is set. A creator must still be
    // registered for the type, or LoadObjectRecord has skipped the record before this point.
    if (bWithType && !m_hooks.pfnCreateObject && pPlayer)
        return pPlayer->CreateStructure(params);
    return pfnCreate(params);
}

CMapObj* CSerializerImpl::CreateUnit(SStageLoadParams& params)
{
    Base::CDualInBuffer& in = *params.pIn;
    const int idDesign = in.GetCompressedInt();
    // The stream is tested before the lookup, so that a number from a failed read is not taken for
    // a design.
    CDesign* pDesign = StreamFailed(in) ? nullptr : CDesign::LookUpDesign(idDesign);
    CPlayer* pPlayer = params.pPlayer ? params.pPlayer->CastToPlayer() : nullptr;
    // Null makes LoadObjectRecord answer -1, so one unknown design stops the whole load rather
    // than losing a single unit.
    if (!pDesign || !pPlayer)
    {
        BASE_TRACE(c_nChannel, 1, u"A saved unit names design %d, which this game does not have.\n", idDesign);
        return nullptr;
    }
    return pPlayer->CreateUnit(pDesign, nullptr, params.ti, false, nullptr, &in);
}

int CSerializerImpl::LoadObjectRecord(SStageLoadParams& params, bool bWithType)
{
    Base::CDualInBuffer& in = *params.pIn;
    const STilePos tposStored = ReadStoredTilePos(in);
    const int x = tposStored.x;
    const int y = tposStored.y;
    const int cb = in.GetUShort();
    // A frame this large cannot come from a writer; reading on would be misaligned.
    if (cb >= c_cbMaxUnitSize || StreamFailed(in))
        return -1;
    const STilePos tpos(x, y);
    const PFN_CREATE_STAGE_OBJECT pfnCreate = FindCreator(params);
    const bool bUnit = params.type == MO_UNIT;
    // The tests run from left to right, so ShouldCreate sees only positions on the map. A rejected
    // record is stepped over in both streams: first cb bytes, then the bit count, then that many
    // bits.
    if (!tpos.IsOnMap() || (!bUnit && !pfnCreate) || !ShouldCreate(params, tpos))
    {
        if (!in.Skip(cb))
            return -1;
        const int cBits = in.GetCompressedInt();
        if (cBits < 0 || cBits > in.GetBits().GetBitsLeft())
            return -1;
        in.GetBits().SkipBits(cBits);
        return 0;
    }
    params.ti = STileIndex(tpos);
    const int cbLeftBefore = in.GetBytesLeft();
    CMapObj* pObj = CreateObject(params, pfnCreate, bWithType);
    // The object must have read exactly cb bytes. If it took 38 of 40, the next record would be
    // read from two bytes too early, so the load stops instead.
    if (!pObj || StreamFailed(in) || cbLeftBefore - in.GetBytesLeft() != cb)
        return -1;
    in.GetCompressedInt(); // the object has consumed its own bits
    return 1;
}

bool CSerializerImpl::LoadObjectList(SStageLoadParams& params, bool bWithType)
{
    const Base::CString strName =
        bWithType ? Base::CString(u"structure") : IGameMapObjBase::GetMapObjName(params.type, false);
    BASE_TRACE(c_nChannel, 3, u"Loading %ss\n", strName.c_str());
    Base::CDualInBuffer& in = *params.pIn;
    const int c = in.GetCompressedInt();
    // Each record takes at least four bytes: a count beyond that is not real.
    bool bOk = c >= 0 && c <= in.GetBytesLeft() / 4 && !StreamFailed(in);
    for (int i = 0; i < c && bOk; ++i)
    {
        if (bWithType)
        {
            // In a typed list each record brings its own type and overwrites params.type; anything
            // but a structure ends the load.
            params.type = MO_TYPE(in.GetCompressedInt());
            if (!IsStructureType(params.type))
                bOk = false;
        }
        // A skipped record answers 0 and counts as success. Once bOk is false, the rest of the
        // record is not read.
        bOk = bOk && LoadObjectRecord(params, bWithType) >= 0 && !StreamFailed(in);
    }
    if (!bOk)
        BASE_TRACE(c_nChannel, 1, u"Error while loading %ss\n", strName.c_str());
    return bOk;
}

// The caller must have set pIn and pPlayer in params.
bool CSerializerImpl::LoadObjectsWithType(SStageLoadParams& params)
{
    return LoadObjectList(params, true);
}

// The stream holds no types here, so it must come from SaveObjectList called with bWithType false.
bool CSerializerImpl::LoadPlayerUnits(Base::CDualInBuffer& in, IGamePlayer* pPlayer)
{
    SStageLoadParams params;
    params.type = MO_UNIT;
    params.pPlayer = pPlayer;
    params.pIn = &in;
    return LoadObjectList(params, false);
}

// Hands each block to the live player with its number, or keeps it for the next Save.
bool CSerializerImpl::LoadPlayerBlocks(Base::CDualInBuffer& in)
{
    const int c = in.GetCompressedInt();
    if (c < 0 || c > 255 || StreamFailed(in))
        return false;
    // The live player whose block was read last, for the trace of a failure after it.
    int nLastPlayer = -1, cbLast = 0, cBitsLast = 0;
    // Misread data often shows only at the next tag, so the message names the live player read
    // just before. It stays silent when the last block was a kept one or none has been read.
    auto FailAfterPlayer = [&]() {
        if (nLastPlayer >= 0)
            BASE_TRACE(c_nChannel, 1, u"Failed to load player id=%d (bytes=%d, bits=%d)\n", nLastPlayer, cbLast,
                       cBitsLast);
        return false;
    };
    for (int i = 0;; ++i)
    {
        if (!CheckTag(in, 'W'))
            return FailAfterPlayer();
        // The count is compared only after the tag check, so that the tag behind the last block is
        // consumed as well.
        if (i == c)
            return true;
        nLastPlayer = -1;
        const int nPlayer = in.GetUChar();
        const int cb = in.GetUShort();
        // Checked before the bytes are skipped or copied, so that a wrong size cannot ask for more
        // than the buffer holds.
        if (cb > c_cbMaxPlayerBlock || cb > in.GetBytesLeft())
            return false;
        IGamePlayer* pPlayer =
            m_hooks.pfnGetMissionPlayer ? m_hooks.pfnGetMissionPlayer(nPlayer - 1) : nullptr;
        if (pPlayer && pPlayer != g_pNeutralPlayer)
        {
            bool bOk = true;
            if (m_hooks.pfnLoadPlayer)
                bOk = m_hooks.pfnLoadPlayer(pPlayer, in);
            else
                in.Skip(cb); // nobody reads the block: it is passed over whole
            // A load hook has read its bits itself, and then the count serves only the trace.
            // Without a hook it tells how many bits to skip.
            const int cBits = in.GetCompressedInt();
            nLastPlayer = nPlayer;
            cbLast = cb;
            cBitsLast = cBits;
            if (!m_hooks.pfnLoadPlayer && cBits >= 0 && cBits <= in.GetBits().GetBitsLeft())
                in.GetBits().SkipBits(cBits);
            if (!bOk || StreamFailed(in))
                return FailAfterPlayer();
            continue;
        }
        SPlayerOffMapEntryBuffer kept;
        kept.nPlayer = nPlayer;
        kept.abBytes.resize(size_t(cb));
        in.GetBytes(kept.abBytes.data(), cb);
        const int cBits = in.GetCompressedInt();
        // Limits the loop below to bits that are really in the stream.
        if (cBits < 0 || cBits > in.GetBits().GetBitsLeft() || StreamFailed(in))
            return false;
        for (int b = 0; b < cBits; ++b)
            kept.bits.PutBit(in.GetBits().GetBit());
        m_aOffMapPlayers.push_back(std::move(kept));
    }
}

bool CSerializerImpl::LoadStream(Base::CDualInBuffer& in)
{
    const Base::CAnsiString strVersion = in.GetAnsiString();
    const Base::CAnsiString strOwnVersion = GetVersionString();
    if (!(strVersion == strOwnVersion))
        BASE_TRACE(c_nChannel, 1,
                   u"Stage data was saved with a different version (Grunk EXE = %S; File = %S)\n",
                   strOwnVersion.c_str(), strVersion.c_str());
    m_iLoadedVersion = in.GetCompressedInt();
    // A different program version is only traced above; this number alone decides whether the
    // stream can be read. It is stored even when the load is refused, so GetLoadedVersion can
    // report it.
    if (m_iLoadedVersion != c_iStageDataVersion)
    {
        if (m_hooks.pfnShowError)
            m_hooks.pfnShowError(Base::CString(u"The save data needed this mission was saved in an old file "
                                               u"format, and this format is no longer "
                                               u"supported.  Try loading a previous mission.  It might be "
                                               u"the case you will need to restart the "
                                               u"campaign starting with the first mission."));
        return false;
    }
    int anBounds[4];
    for (int& n : anBounds)
        n = in.GetCompressedInt();
    if (m_hooks.pfnSetMissionBounds)
        m_hooks.pfnSetMissionBounds(anBounds);

    int iGroup = 0;
    if (!CheckTag(in, c_achGroupTags[iGroup++]))
        return false;
    SStageLoadParams params;
    // World lists are loaded for the neutral player; objects of other players come later, in their
    // own blocks.
    params.pPlayer = g_pNeutralPlayer;
    params.pIn = &in;
    for (MO_TYPE type : c_aWorldLists)
    {
        if (type == MO_UNKNOWN)
        {
            if (!CheckTag(in, c_achGroupTags[iGroup++]))
                return false;
            continue;
        }
        params.type = type;
        if (!LoadObjectList(params, false))
            return false;
    }
    if (!LoadPlayerBlocks(in))
        return false;
    // Runs once all world lists and player blocks are in, and before the asset networks are read.
    if (m_hooks.pfnOnObjectListsLoaded)
        m_hooks.pfnOnObjectListsLoaded();
    // This section has no length of its own and so cannot be skipped: a stream saved with networks
    // needs this hook to reach the closing tag.
    if (m_hooks.pfnLoadAssetNetworks && !m_hooks.pfnLoadAssetNetworks(in))
        return false;
    return CheckTag(in, '_');
}

bool CSerializerImpl::Load(Base::CDualInBuffer& in)
{
    m_bLoading = true;
    // The stream read holds again every block kept before it was written, so the blocks of an
    // earlier load are replaced rather than duplicated.
    m_aOffMapPlayers.clear();
    CStageOffsetScope offset(m_hooks, true);
    // The units of a stage that fails part way stay, idle: the loaded tasks go, so the game's
    // start cannot run them on half-read units.
    bool bOk = false;
    try
    {
        bOk = LoadStream(in);
    }
    catch (...)
    {
        // The exception leaves the function here, so the cleanup of the normal path is repeated. A
        // loading flag left up would make LoadedObjectId answer 0 from then on.
        CWorker::DiscardLoadedWorkers();
        m_bLoading = false;
        throw;
    }
    if (!bOk)
        CWorker::DiscardLoadedWorkers();
    m_bLoading = false;
    return bOk;
}

CSerializerImpl& TheImpl()
{
    // Built on first use, so creators can be registered from static initialisers elsewhere,
    // whatever order they run in.
    static CSerializerImpl s_serializer;
    return s_serializer;
}

} // namespace

CSerializer& CSerializer::TheSerializer()
{
    return TheImpl();
}
SStageDataHooks& CSerializer::Hooks()
{
    return TheImpl().m_hooks;
}

int CSerializer::LoadedObjectId(int id)
{
    // While Load runs, any identifier is answered with 0; at other times it passes through
    // unchanged.
    return TheImpl().IsLoading() ? 0 : id;
}

void CSerializer::SetObjectCreator(MO_TYPE type, PFN_CREATE_STAGE_OBJECT pfnCreate)
{
    // A type out of range is ignored. A null creator withdraws the type, and its records are then
    // skipped unless the creation hook is set.
    if (type >= 0 && type < MO_TOTAL)
        TheImpl().m_apfnCreate[type] = pfnCreate;
}

PFN_CREATE_STAGE_OBJECT CSerializer::GetObjectCreator(MO_TYPE type)
{
    // Looks at the table only; a creation hook that takes precedence over it is not reported.
    return type >= 0 && type < MO_TOTAL ? TheImpl().m_apfnCreate[type] : nullptr;
}

Base::CAnsiString CSerializer::GetVersionString()
{
    // Without an application object the result is an empty string, and LoadStream merely traces a
    // difference between versions.
    return Bedrox::g_pApp ? Bedrox::g_pApp->GetVersionString().ToUTF8() : Base::CAnsiString();
}

} // namespace Game
