// Scenery on the map: dead trees, rocks, scrub, grass (plain scenery structures) and ruins that
// hold the primary resource (pile structures of one, four or nine tiles). Map generation makes
// them through the presets; stage data rebuilds them.
//
//   CGFXStructure* p = CreateRock(STileIndex(STilePos(5, 7)));
//
// Both kinds are structures: they cover the tiles of their type's layout (extension objects on the
// layout tiles), sit in the structure table and take damage as attackees, their own hit points in
// place of the balance's; hit points -1 make one indestructible.
#pragma once

#include "Game/Structures/Grunk.h"
#include "Game/Structures/Structure.h"
#include "base/CString.h"
#include "base/Stream.h"

namespace Game
{

enum E_GFX_OBJ_TYPE : int32_t
{
    GFX_DEAD_TREE = 0,
    GFX_GRUNK_RUIN_SMALL = 1,
    GFX_GRUNK_RUIN_MED = 2,
    GFX_GRUNK_RUIN_LARGE = 3,
    GFX_ROCK = 4,
    GFX_SCRUB = 5,
    GFX_GRASS = 6,
};

// The kind's name; the empty text for an unknown kind.
Base::CString GetGFXKindName(E_GFX_OBJ_TYPE kind, bool bTranslated);

struct SGFXStructCreateParams
{
    MO_TYPE type = MO_GFX_STRUCTURE_SMALL;
    STileIndex ti;
    IGamePlayer* pPlayer = nullptr;
    float fVulnerabilityRadius = -1.0f;
    E_GFX_OBJ_TYPE kind = GFX_DEAD_TREE;
    Base::CAnsiString strName;
    int nUnused = 0;
    bool bBlocking = true;
    bool bRemembered = true;
    // -1: the object cannot be attacked or damaged.
    float fHitPoints = -1.0f;
    float fSightBlockHeight = 0.0f;
};

class CGFXStructure : public CStructure
{
public:
    // Copies the record's own fields, then initialises the structure part (the neutral player's;
    // with pLoad the object is rebuilt from stage data); hit points -1 make it indestructible.
    void InitGFXStructure(const SGFXStructCreateParams& params, Base::CInStream* pLoad);

    E_GFX_OBJ_TYPE GetGFXKind() const { return m_kind; }
    int GetVariant() const { return m_nVariant; }
    void SetVariant(int n) { m_nVariant = n; }
    bool IsBlocking() const { return m_bBlocking; }
    void SetBlocking(bool b) { m_bBlocking = b; }
    bool IsAttackable() const { return m_fFullHitPoints != -1.0f; }

    // ---- attackee ----
    // The record's hit points less what the structure lost for good, never below 0; 1.0 for an
    // indestructible one.
    float GetMaxHitPoints() const override;

    // ---- map object ----
    bool IsBlockingFor(const CMapObj* pMover) const override;
    bool IsBlockingForPathing(const SGamePathingParams* pParams) const override;
    bool MayBlockMovers() const override { return true; }
    float GetSightBlockHeight() const override { return m_fSightBlockHeight; }
    float GetFacing() const override;
    SPos CalcPos() const override;
    bool IsRememberedWhenUnseen() const override { return m_bRemembered; }
    Base::CString GetName(bool bTranslated) const override;
    void AppendName(Base::CTextBuffer& text, bool bTranslated) const override { text.Append(GetName(bTranslated)); }
    MO_TYPE GetBuildType() const override { return MO_TYPE(m_kind); }

    // Stage data: the pile flag, type, tile and the two floats lead the record and are read by
    // CreateGFXStructureFromStage; Load reads the rest, the kind onwards, the attackee's record
    // (the hit points) among it.
    void Save(Base::COutStream& out) override;
    void Load(Base::CInStream& in) override;

protected:
    virtual void SavePileRecord(Base::CDualOutBuffer&) {}
    virtual void LoadPileRecord(Base::CDualInBuffer&) {}

    bool m_bBlocking = true;
    bool m_bRemembered = true;
    int m_nVariant = -1;
    Base::CAnsiString m_strName;
    E_GFX_OBJ_TYPE m_kind = GFX_DEAD_TREE;
    float m_fSightBlockHeight = 0.0f;
    // The full hit points of the record; -1: indestructible.
    float m_fFullHitPoints = -1.0f;
};

// A ruin that holds the primary resource: a scenery structure that is also a pile (a harvest dock
// with 1, 4 or 9 stations by its size). Only the first half of what it held can be harvested:
// past that it answers 0, and once a harvester leaves it goes, leaving the rest as a plain pile.
class CGFXGrunkStructure final : public CGFXStructure, public CGrunk
{
public:
    // The amount as made, the creator's value, and the stations for the size.
    void InitPile(int nAmount, int nValue);

    // Takes at most what is left; true when what is left is at most half the initial amount.
    bool TakeResource(int& nAmount);
    int GetAmountLeft() const { return m_nAmount; }
    int GetInitialAmount() const { return m_nInitialAmount; }
    int GetDockCapacity() const;
    int GetValue() const { return m_nValue; }

    // ---- IGameGrunk ----
    int GetGrunkType() const override { return m_nKind; }
    void SetGrunkType(int nKind) override { m_nKind = nKind; }
    // The amount left while more than half the initial amount is left, else 0.
    int GetAmount() const override;
    // The share of the initial amount that can still be harvested.
    float GetFullness() const override;

    // ---- dock ----
    int GetAvailable(RES_TYPE, const IGamePlayer*) const override { return GetAmount(); }
    STileIndex GetDockTile() const override { return GetTileIndex(); }
    float GetDockingDistance() const override { return 2.9f; }

    // ---- map object ----
    using CGFXStructure::GetName;
    bool IsGrunkPile() const override { return true; }
    bool IsRememberedWhenUnseen() const override { return m_bRemembered; }
    Base::CString GetDescription() const override { return CGFXStructure::GetDescription(); }
    void SetTile(CGameTile* pTile) override { CGrunk::SetTile(pTile); }
    // The structure goes, its line closes and what is left lies on its tile as a plain pile.
    void Destroy() override;

protected:
    bool TakeFromPile(int& nAmount) override { return TakeResource(nAmount); }
    // Past half of what it held nothing more is harvested.
    bool IsDepleted() const override { return m_nAmount <= m_nInitialAmount / 2; }
    void MovePile(CGameTile* pTile) override { CGFXStructure::SetTile(pTile); }
    // The amount left and the initial amount, then the creator's value.
    void SavePileRecord(Base::CDualOutBuffer& out) override;
    void LoadPileRecord(Base::CDualInBuffer& in) override;

private:
    int m_nAmount = 0;
    int m_nValue = 0;
    int m_nInitialAmount = 0;
    int m_nKind = IGameGrunk::TT_UNKNOWN;
};

// What the front end answers for scenery.
struct SPileHooks
{
    // The front end's size answer: variant and blocking (-1 when it has no opinion).
    void (*pfnGetGFXStructureSize)(CMapObj* pObj, E_GFX_OBJ_TYPE kind, int nSizeHint, int& nVariant,
                                   int& nBlocking) = nullptr;
};
SPileHooks& PileHooks();

CGFXStructure* CreateGFXStructure(SGFXStructCreateParams& params);
CGFXGrunkStructure* CreateGFXGrunkStructure(SGFXStructCreateParams& params, int nValue, int nSizeHint,
                                            int nMinimumAmount, bool bAbsorbPiles);

struct SStageLoadParams;
// Rebuilds a scenery or pile structure from its stage-data record; a type outside the scenery
// types becomes a small scenery structure and marks the stream failed.
CMapObj* CreateGFXStructureFromStage(const SStageLoadParams& params);

// The map generation's presets, one tile each; draws come from the game's generator.
CGFXStructure* CreateDeadTree(STileIndex ti);
CGFXStructure* CreateRock(STileIndex ti);
CGFXStructure* CreateScrub(STileIndex ti);
CGFXStructure* CreateGrass(STileIndex ti);
CGFXGrunkStructure* CreateRuinPile(MO_TYPE type, STileIndex ti, int nValue, int nSizeHint);

} // namespace Game
