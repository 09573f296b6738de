/*
 * Lists the game's players, finds one by id and keeps each player's references to its designs. The
 * look-up walks the table that includes the neutral player, so id 0 is found as well while that
 * player is listed. The constructor leaves the tables alone. Destroy takes a player out of both,
 * repoints the globals that named it, leaves the team and gives back its designs, and
 * DestroyRemaining repeats this until the larger table is empty.
 */
#include "Game/Player.h"

#include "Game/Team.h"
#include "Bedrox/Keyboard.h"
#include "GameBase/Design.h"

namespace Game
{

Base::TList<CPlayer> g_aPlayers;
Base::TList<CPlayer> g_aPlayers_IncludeNeutral;
CPlayer* g_pNeutralPlayer = nullptr;
const CPlayer* g_pInteractivePlayer = nullptr;

IGamePlayer* IGamePlayer::LookUpGamePlayer(int id)
{
    return CPlayer::LookUpPlayer(id);
}

CPlayer::CPlayer(uint8_t idPlayer, const Base::CString& strName, CTeam* pTeam, bool bInteractive, int8_t iRace)
    : m_idPlayer(idPlayer), m_strName(strName), m_pTeam(pTeam), m_bInteractive(bInteractive), m_iRace(iRace)
{
}

IGameTeam* CPlayer::GetTeam() const
{
    return m_pTeam;
}

Base::CString CPlayer::GetDescription() const
{
    return m_strName;
}

CPlayer* CPlayer::LookUpPlayer(int id)
{
    for (int i = 0; i < g_aPlayers_IncludeNeutral.Count(); ++i)
        if (g_aPlayers_IncludeNeutral[i]->GetId() == id)
            return g_aPlayers_IncludeNeutral[i];
    return nullptr;
}

void CPlayer::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    g_aPlayers.Remove(this);
    g_aPlayers_IncludeNeutral.Remove(this);
    // The neutral pointer is cleared before the interactive one is repointed, so destroying the
    // neutral player leaves both null instead of one still naming it.
    if (g_pNeutralPlayer == this)
        g_pNeutralPlayer = nullptr;
    if (g_pInteractivePlayer == this)
        g_pInteractivePlayer = g_pNeutralPlayer;
    if (m_pTeam)
        m_pTeam->RemovePlayer(this);
    m_pTeam = nullptr;
    ReleaseDesigns();
    FlagForDeletion();
}

bool CPlayer::FindSimilarDesign(const CDesign& design) const
{
    for (int i = 0; i < m_aDesigns.Count(); ++i)
        if (m_aDesigns[i]->AreSimilar(design))
            return true;
    return false;
}

void CPlayer::AddDesign(CDesign* pDesign)
{
    Bedrox::CKeyCombo key;
    const bool bHasKey = pDesign->GetHotkey(key) && key.key != Bedrox::KEY(c_nNoDesignHotkey);
    for (int i = 0; bHasKey && i < m_aDesigns.Count(); ++i)
    {
        Bedrox::CKeyCombo other;
        if (m_aDesigns[i]->GetHotkey(other) && other.key == key.key && other.bShift == key.bShift &&
            other.bCtrl == key.bCtrl)
            m_aDesigns[i]->SetHotkey(Bedrox::CKeyCombo());
    }
    pDesign->AddRef();
    m_aDesigns.Add(pDesign);
}

void CPlayer::RemoveDesign(CDesign* pDesign)
{
    if (!m_aDesigns.Contains(pDesign))
        return;
    m_aDesigns.Remove(pDesign);
    pDesign->Release();
}

void CPlayer::ReleaseDesigns()
{
    while (!m_aDesigns.IsEmpty())
    {
        CDesign* pDesign = m_aDesigns[m_aDesigns.Count() - 1];
        // Taken off the list before Release, which may drop the last reference.
        m_aDesigns.RemoveLast(1);
        pDesign->Release();
    }
}

void CPlayer::DestroyRemaining()
{
    // The loop ends because Destroy removes the player from this table before flagging it.
    while (!g_aPlayers_IncludeNeutral.IsEmpty())
        g_aPlayers_IncludeNeutral[g_aPlayers_IncludeNeutral.Count() - 1]->Destroy();
}

} // namespace Game
