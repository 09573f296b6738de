// Scenery on the map: dead trees, rocks, scrub, grass (plain scenery structures) and ruins that
// hold the primary resource (pile structures of one, four or nine tiles). Map generation makes
// them through the presets; stage data rebuilds them.
//
//   CGFXStructure* p = CreateRock(STileIndex(STilePos(5, 7)));
//
// Both kinds are structures: they cover the tiles of their type's layout (extension objects on the
// layout tiles), sit in the structure table and take damage as attackees, their own hit points in
// place of the balance's; hit points -1 make one indestructible. Until docks have their own class
// the pile keeps its own amount.
#pragma once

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
    float GetSightBlockHeight() const override { return m_fSightBlockHeight; }
    float GetFacing() const override;
    SPos CalcPos() const override;
    bool IsRememberedWhenUnseen() const override { return m_bRemembered; }
    Base::CString GetName(bool bTranslated) const override;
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

class CGFXGrunkStructure final : public CGFXStructure
{
public:
    void InitPile(int nAmount, int nValue);

    // Takes at most what is left; true when what is left is at most half the initial amount.
    bool TakeResource(int& nAmount);
    // The amount left while more than half the initial amount is left, else 0.
    int GetAmount() const;
    int GetAmountLeft() const { return m_nAmount; }
    int GetInitialAmount() const { return m_nInitialAmount; }
    int GetDockCapacity() const;
    float GetHarvestReach() const { return 2.9f; }
    int GetValue() const { return m_nValue; }
    // A harvester leaves: a depleted pile goes, dropping what is left as a plain pile.
    void OnHarvesterReleased();

    bool IsGrunkPile() const override { return true; }
    void Destroy() override;

protected:
    // The amount left and the initial amount, then the creator's value.
    void SavePileRecord(Base::CDualOutBuffer& out) override;
    void LoadPileRecord(Base::CDualInBuffer& in) override;

private:
    int m_nAmount = 0;
    int m_nValue = 0;
    int m_nInitialAmount = 0;
};

// What the pile layer answers; set by the owner of plain resource piles (type 4).
struct SPileHooks
{
    int (*pfnGetPileAmount)(CMapObj* pPile) = nullptr;
    // Drops a plain pile of that amount on the tile.
    void (*pfnDropGrunk)(STileIndex ti, int nAmount) = nullptr;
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
