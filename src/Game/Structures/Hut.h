// IGameHut and CHut: the neutral hut (type 13) that holds people. Peons take people from it (a
// hut is a harvest dock of people) and may convert it into a building of their player (arming it
// makes a Flame Tower); buildings that need a hut site stand on it (a hut is a research site). An
// emptied hut removes itself once its last peon leaves; a destroyed hut leaves a pile of the
// balance's pile amount on each tile it covers.
//
//   CHut* p = CHut::CreateNeutralHut(ti, 0);     // 0: the balance's "PeopleAtStart"
//   int n = 8; p->Withdraw(RES_PEOPLE, n);       // n: what the hut gave
//
// A people count of 100000 marks an inexhaustible hut: it never runs out and shows no count.
// Saved form: the people, then the conversion progress (both compact), then the structure's
// record; the conversion type is not saved.
#pragma once

#include "Game/Economy/ResearchSite.h"
#include "Game/Structures/Dock.h"
#include "Game/Structures/Structure.h"

namespace Game
{

class CBuilding;
class IMapObjFinder;
class IPeon;

class IGameHut
{
public:
    virtual int GetPeople() const = 0;
    // 0 .. 1: the near converting peon's progress, else the work kept against the conversion
    // time of the conversion type; 0 without a conversion type.
    virtual float GetConversionProgress() const = 0;
    virtual IPeon* GetConvertingPeon() const = 0;
    virtual IPeon* GetConvertingPeon() = 0;

protected:
    ~IGameHut() = default;
};

class CHut final : public CStructure, public CDock, public IGameHut, public CResearchSite
{
public:
    static constexpr int c_cInexhaustible = 100000;

    // ---- creation ----
    // A hut with the default people, from a creation or load record (research sites of type 13,
    // the stage loader).
    static CHut* CreateFromRecord(const SCreateParams& params);
    // A neutral hut on the tile with the people (0 or less: the default).
    static CHut* CreateNeutralHut(STileIndex ti, int cPeople);
    static CHut* CreateHut(STileIndex ti) { return CreateNeutralHut(ti, 0); }
    // The game's finder of huts, for the peons' nearest-hut search.
    static IMapObjFinder* TheHutFinder();

    // ---- the conversion ----
    void AddConversionProgress(int ticks) { m_ticksConversion += ticks; }
    int GetConversionProgressTicks() const { return m_ticksConversion; }
    MO_TYPE GetConversionType() const { return m_typeConversion; }
    void SetConversionType(MO_TYPE type) { m_typeConversion = type; }
    // The interrupted conversion keeps three quarters of the ticks worked.
    void KeepInterruptedConversion(int ticksWorked) { m_ticksConversion += 3 * ticksWorked / 4; }
    bool HasPeople() const { return m_cPeople > 0; }
    bool IsInexhaustible() const { return m_cPeople == c_cInexhaustible; }
    // People left and no peon in the line.
    bool CanGivePeople() const;
    // A building stands on the hut (its site is bound), or a plan or yard of one lies on its
    // tiles (pipes and roads aside): such a hut is not converted.
    bool IsBuiltOn() const;
    // Replaces the hut by the player's building of the type on its tile; the building or null.
    CBuilding* ConvertHut(IGamePlayer* pPlayer, MO_TYPE type);

    // ---- IGameHut ----
    int GetPeople() const override { return m_cPeople; }
    float GetConversionProgress() const override;
    IPeon* GetConvertingPeon() const override { return FindPeonNear(nullptr, nullptr); }
    IPeon* GetConvertingPeon() override { return FindPeonNear(nullptr, nullptr); }

    // ---- dock ----
    // People only; the inexhaustible hut gives the whole amount and stays as it is.
    bool Withdraw(RES_TYPE type, int& nAmount) override;
    int GetAvailable(RES_TYPE, const IGamePlayer*) const override { return m_cPeople; }
    STileIndex GetDockTile() const override { return GetTileIndex(); }
    RES_TYPE GetResourceType() const override { return RES_PEOPLE; }
    // An emptied hut goes in this very tick.
    bool RemoveFromLine(IPeon* pPeon) override;

    // ---- texts ----
    // "People:" with the count, after the structure's lines; none for the inexhaustible hut.
    void GetMouseOverInfo(Base::TStack<SStatusLine>& aLines) const override;
    // "Being Converted" or "Partially Converted" while some conversion work is kept.
    bool GetMouseOverStatus(SProgressStatus& status) const;

    // ---- map object ----
    void SetTile(CGameTile* pTile) override;
    void Destroy() override;
    Base::CString GetDescription() const override;
    // The text of its GetDescription, not the structure's.
    void AppendDescription(Base::CTextBuffer& text) const override { CGameObj::AppendDescription(text); }
    SPos CalcPos() const override;
    bool IsRenderable() const override;
    bool IsRememberedWhenUnseen() const override { return true; }
    bool IsMoving() const override { return GetConvertingPeon() != nullptr; }
    void Save(Base::COutStream& out) override;
    void Load(Base::CInStream& in) override;

    // ---- casts ----
    const CHut* CastToHut() const override { return this; }
    CHut* CastToHut() override { return this; }
    const IGameHut* CastToGameHut() const override { return this; }
    IGameHut* CastToGameHut() override { return this; }
    const CResearchSite* CastToResearchSite() const override { return this; }
    CResearchSite* CastToResearchSite() override { return this; }
    const IGameResearchSite* CastToGameResearchSite() const override { return this; }
    IGameResearchSite* CastToGameResearchSite() override { return this; }

private:
    CHut() = default;
    ~CHut() override = default;
    void InitHut(const SCreateParams& params, int cPeople);
    void OnHutDestroyed();
    // The peon within 3 tiles that converts the hut, with the type it converts to and its progress
    // (0 .. 1); null when none.
    IPeon* FindPeonNear(MO_TYPE* pType, float* pProgress) const;

    int m_cPeople = 0;
    int m_ticksConversion = 0;
    MO_TYPE m_typeConversion = MO_UNKNOWN;

};

} // namespace Game
