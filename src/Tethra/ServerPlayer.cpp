// A client's connection as the server sees it.
#include "Tethra/ServerGameInstanceImpl.h"

namespace Tethra
{

CServerPlayer::CServerPlayer(IServerGameInstance* pInstance, Wirra::IConnection* pConnection,
                             const SConnectionData& data)
    : COutBufferBase(c_cbInitialRoundData), m_pInstance(pInstance), m_pConnection(pConnection),
      m_strName(data.strName.IsEmpty() ? Base::CString(u"Player") : data.strName), m_strName2(data.strName2),
      m_idHost(data.idHost), m_bDesignatedHost(data.bHost)
{
    for (int i = 0; i < 3; ++i)
        m_anHistory[i] = data.anHistory[i];
    // Shortened before the slot is looked up or filled, so the player and its slot carry the same
    // name.
    if (m_strName.Length() > Game::c_cchMaxPlayerName)
        m_strName.Truncate(Game::c_cchMaxPlayerName);
    if (m_strName2.Length() > Game::c_cchMaxPlayerName)
        m_strName2.Truncate(Game::c_cchMaxPlayerName);
    Game::SGameSettings& gs = pInstance->GetGameSettings();
    // Only a local game looks for an existing slot. A computer player of the same name is not
    // taken over; the player then gets a new slot.
    Game::SGameSettings::SPlayer* pSlot = pInstance->IsLocalMode() ? gs.FindPlayer(m_strName) : nullptr;
    if (pSlot != nullptr && !pSlot->bComputer)
        m_idPlayer = pSlot->idPlayer; // the local host's slot came with the settings
    else
    {
        Game::SGameSettings::SPlayer slot;
        slot.strName = m_strName;
        slot.strClan = m_strName2;
        for (int i = 0; i < Game::PRT_COUNT; ++i)
            slot.afRating[i] = data.afRating[i];
        slot.cGamesA = int16_t(data.anHistory[0]);
        slot.cGamesB = int16_t(data.anHistory[1]);
        slot.cGamesC = int16_t(data.anHistory[2]);
        slot.iRuntimeValue = -1;
        m_idPlayer = pInstance->AddPlayer(slot);
    }
    // Last, so that the instance receives a player whose id is already set.
    pInstance->AddServerPlayer(this);
}

CServerPlayer::~CServerPlayer()
{
    m_pInstance->RemoveServerPlayer(this);
}

// Grows the buffer to the bytes in use, the bytes needed and one more initial size as reserve, so
// that small writes do not resize it each time.
bool CServerPlayer::MakeRoom(int cbNeeded, int)
{
    int cbUsed = GetWrittenSize();
    int cbNew = cbUsed + cbNeeded + c_cbInitialRoundData;
    BASE_TRACE(11, 3, u"Increasing buffer for round data in CServerPlayer for %s from %d to %d\n",
               m_strName.c_str(), m_blob.Size(), cbNew);
    m_blob.SetSize(cbNew);
    // Resizing can move the storage, so both pointers are rebuilt from the new start and the old
    // fill level.
    m_pWrite = m_blob.GetData() + cbUsed;
    m_pEnd = m_blob.GetData() + cbNew;
    return true;
}

Wirra::IOutbox* CServerPlayer::GetOutbox() const
{
    if (m_pConnection != nullptr && m_bConnected && !m_pConnection->IsGone())
        return m_pConnection->GetOutbox();
    return Wirra::IOutbox::GetTheToilet();
}

// The third history value divided by the sum of all three: 10, 8 and 2 give 0.1. An empty history
// gives 0 instead of dividing by zero.
float CServerPlayer::GetDroppedShare() const
{
    float fSum = float(m_anHistory[0] + m_anHistory[1] + m_anHistory[2]);
    return fSum == 0.0f ? 0.0f : float(m_anHistory[2]) / fSum;
}

// Between 0.9 and 1 for counts that are not negative. CompareChecksums adds these up per checksum,
// so a poor history tips an even split of one against one, while two players still outweigh a
// single one, 1.8 to 1 at worst.
float CServerPlayer::GetChecksumWeight() const
{
    return 1.0f - GetDroppedShare() / 10.0f;
}

// The new player registers itself in its constructor, and DeleteWaitingPlayers deletes it after it
// has left.
CServerPlayer* CreateServerPlayer(IServerGameInstance* pInstance, Wirra::IConnection* pConnection,
                                  const SConnectionData& data)
{
    return new CServerPlayer(pInstance, pConnection, data);
}

} // namespace Tethra
