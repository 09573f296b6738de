// The saved game downloaded from the server, and the names of automatic saves.
#include "Tethra/ClientImpl.h"

namespace Tethra
{

void CGameClient::RequestSavedGame(int nValue)
{
    m_pOutbox->PutUChar(MSG_SAVE_REQUEST);
    m_pOutbox->PutInt(nValue);
    Send();
    m_bSaveRequested = true;
    if (HasDownloadedSave())
        LoadDownloadedSave();
}

bool CGameClient::GetSaveDownloadProgress(int& iPacket, int& cPackets) const
{
    if (!IsDownloadingSave())
        return false;
    iPacket = m_iSavePacket;
    cPackets = m_cSavePackets;
    return true;
}

// One packet of a saved game; packet i holds the bytes from i * 2048 on. Index, count and length
// come from the peer and are checked before a byte is copied.
void CGameClient::OnSavePacket(Base::CInStream& in)
{
    int nCrc = in.GetInt();
    int iPacket = in.GetShort();
    int cPackets = in.GetShort();
    bool bLast = iPacket == cPackets - 1;
    int cb = bLast ? in.GetUShort() : c_cbSavePacket;
    if (in.HasError() || cPackets <= 0 || iPacket < 0 || iPacket >= cPackets || cb > c_cbSavePacket ||
        in.GetBytesLeft() < cb)
    {
        BASE_TRACE(11, 1, u"Bad game save packet %d of %d (%d bytes)\n", iPacket, cPackets, cb);
        OnNetworkDataError();
        return;
    }
    if (nCrc != m_nSaveCrc)
        BASE_TRACE(11, 3, u"Downloading a new game save file from server.\n");
    m_nSaveCrc = nCrc;
    m_iSavePacket = iPacket;
    m_cSavePackets = cPackets;
    BASE_TRACE(11, 3, u"Received game save packet %d of %d.\n", iPacket, cPackets - 1);
    if (!bLast)
    {
        m_pOutbox->PutUChar(MSG_SAVE_PACKET_REQUEST);
        m_pOutbox->PutShort(int16_t(iPacket + 1));
        m_pOutbox->PutInt(nCrc);
        Send();
    }
    if (m_blobSave.Size() < cPackets * c_cbSavePacket)
        m_blobSave.SetSize(cPackets * c_cbSavePacket);
    in.GetBytes(m_blobSave.GetData() + iPacket * c_cbSavePacket, cb);
    g_pSink->OnSaveProgress(iPacket, cPackets);
    if (!bLast)
        return;
    m_blobSave.SetSize(iPacket * c_cbSavePacket + cb);
    if (int(Base::MemoryCRC(m_blobSave.GetData(), m_blobSave.Size())) != nCrc)
    {
        // The download stays in progress with what it holds; the peer may send it again.
        BASE_TRACE(11, 1, u"Error %d: %s\n", 0, u"failed to download game state from host");
        g_pSink->ShowMessage(Base::CString(u"failed to download game state from host"), -1);
        return;
    }
    m_nSaveCrc = -1;
    if (m_bSaveRequested)
        LoadDownloadedSave();
}

void CGameClient::LoadDownloadedSave()
{
    Base::CInBuffer in(m_blobSave.GetData(), m_blobSave.Size());
    Base::CDualInBuffer save;
    try
    {
        save.Load(in);
    }
    catch (const Base::CError&)
    {
        g_pSink->ShowMessage(Base::CString(u"failed to download game state from host"), -1);
        m_blobSave.SetSize(0);
        return;
    }
    Game::CGame::LoadGameFromFlow(m_strPlayerName, save, false, false);
    m_blobSave.SetSize(0);
    // Rounds up to the saved game's time are in it already.
    for (int i = m_aRounds.Count(); i-- > 0;)
        if (m_aRounds[i]->GetTicksDestined() <= Game::CGame::GetGameTime())
        {
            m_mapRounds.erase(m_aRounds[i]->GetTicksDestined());
            m_aRounds[i]->Destroy();
            m_aRounds.RemoveAt(i);
        }
    SendEnteredGame();
}

bool CGameClient::GetAutoSaveName(int tick, Base::CString& strName)
{
    int ticksNow = Game::CGame::GetGameTime();
    if (ticksNow != 0 && ticksNow - tick >= c_ticksAutoSaveKept)
        return false;
    strName = Base::CString(64, u"AutoSave%d.tsave", (tick / c_ticksPerAutoSave) % c_cAutoSaveNames);
    return true;
}

} // namespace Tethra
