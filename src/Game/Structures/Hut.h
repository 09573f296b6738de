// CHut: a neutral structure that holds people (MO type 13, "Hut"). Peons take people from it (it
// is a harvest dock) and can convert it into a building of their player, which then stands on
// its tile; the work done on a conversion stays in the hut when the peon is interrupted.
//
//   CHut* pHut = CHut::CreateNeutralHut(ti, 40);
//   pHut->AddConversionProgress(300);          // the interrupted peon's kept work
//   pHut->ConvertHut(pPlayer, MO_TYPE(48));    // the Flame Tower stands, the hut goes
//
// Stand-in: the defence and infrastructure huts (the exported face, the research-site part,
// stage records, texts) replace this beginning, which holds what the peon's tasks need.
#pragma once

#include "Game/Structures/Dock.h"
#include "Game/Structures/Structure.h"

namespace Game
{

class CHut final : public CStructure, public CDock
{
public:
    // People 100000 mean a hut that never runs out.
    static constexpr int c_cInexhaustible = 100000;

    // A hut of the neutral player on the tile; people 0 or less take the balance's default.
    static CHut* CreateNeutralHut(STileIndex ti, int cPeople);

    int GetPeople() const { return m_cPeople; }
    bool HasPeople() const { return m_cPeople > 0; }
    // People left and nobody in the dock's line.
    bool CanGivePeople() const { return m_cPeople > 0 && GetWaitingCount() + GetDockedCount() == 0; }
    void AddConversionProgress(int ticks) { m_ticksConversion += ticks; }
    int GetConversionProgressTicks() const { return m_ticksConversion; }
    MO_TYPE GetConversionType() const { return m_typeConversion; }
    void SetConversionType(MO_TYPE type) { m_typeConversion = type; }
    // The building of the type for the player takes the hut's place; the hut is destroyed.
    CStructure* ConvertHut(IGamePlayer* pPlayer, MO_TYPE type);

    // ---- dock ----
    // People only; an inexhaustible hut gives what is asked and keeps it. True once empty.
    bool Withdraw(RES_TYPE type, int& nAmount) override;
    int GetAvailable(RES_TYPE, const IGamePlayer*) const override { return m_cPeople; }
    STileIndex GetDockTile() const override { return GetTileIndex(); }
    RES_TYPE GetResourceType() const override { return RES_PEOPLE; }
    // The last peon to leave an emptied hut destroys it.
    bool RemoveFromLine(IPeon* pPeon) override;

    // ---- map object ----
    CHut* CastToHut() override { return this; }
    const CHut* CastToHut() const override { return this; }
    using CStructure::CastToMapObj;
    void SetTile(CGameTile* pTile) override;
    void Destroy() override;
    // "Hut (holding %d) at %s".
    Base::CString GetDescription() const override;

private:
    CHut() = default;
    ~CHut() override = default;

    int m_cPeople = 0;
    int m_ticksConversion = 0;
    MO_TYPE m_typeConversion = MO_UNKNOWN;
};

} // namespace Game
