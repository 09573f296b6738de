// The lobby client: logs on with its record, turns each lobby message into a call of the lobby
// sink and sends the front end's requests. Flag bits are counted from 0: the logon record's
// new-account flag is bit 1 (0x02), a game listing's compact value follows when bit 2 (0x04) is set.
#include "Tethra/LobbyClient.h"

#include "Bedrox/Application.h"
#include "Bedrox/Bedrox.h"
#include "Game/GameSinks.h"
#include "GameBase/BalanceFile.h"
#include "GameBase/PlayerRating.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"
#include "outside/Wirra/Status.h"

#include <string>

namespace Tethra
{

// Carries both directions of the lobby session. CreateLobbyClient makes one self-deleting object,
// publishes it in two globals and starts the join; a finished join hands over the outbox the
// requests are written to. Incoming messages go through OnMessageArrives to a reader for their
// type, which reads the whole message first and calls the lobby sink only if the stream has no
// error. Before the join is complete and after the session ends, the outbox pointer is a
// placeholder object, so senders need no null test.
ILobbyClient* g_pLobbyClient = nullptr;

namespace
{

// Numbers up to 47 other than LM_CHAT are received, and LM_CHAT and those from 102 on are sent.
// 108 travels both ways with different contents: the request carries a flag and one int, the
// incoming message a flag and two.
enum LOBBY_MESSAGE : int
{
    LM_CHAT = 14,
    LM_PRIVATE_TEXT = 35,
    LM_SERVER_TEXT = 36,
    LM_HACKED = 47,
    LM_QUERY = 102,
    LM_REQUEST_103 = 103,
    LM_REQUEST_104 = 104,
    LM_REQUEST_105 = 105,
    LM_REQUEST_106 = 106,
    LM_REQUEST_107 = 107,
    LM_REQUEST_108 = 108,
    LM_REQUEST_109 = 109,
    LM_STATUS = 110,
    LM_REQUEST_111 = 111,
};

constexpr int c_nChannelNone = 255;
constexpr uint8_t c_nFlagNewAccount = 1 << 1;
constexpr uint8_t c_nFlagListingCompact = 1 << 2;
// Ids in the lobby's own table of text formats. 158, 171 and 198 get special treatment in
// GetSpecialText; 199 serves only to recognize one cause of a failed logon by its wording.
constexpr int c_idBalanceFileNotOfficial = 199;
constexpr int c_idRankRequired = 158;
constexpr int c_idMedalEarned = 171;
constexpr int c_idBanned = 198;
// A medal takes at least its compact id, an empty name and three date bytes.
constexpr int c_cbMinMedal = 5;

// Stands in when no lobby sink is given, so m_pLobbySink is never null and is called without a
// test. It overrides nothing, so the answers that go into the logon record then come from the
// defaults of ILobbyClientSink.
class CNullLobbySink final : public ILobbyClientSink
{
};
CNullLobbySink s_sinkNull;

// Both ends are reached exactly: 0 gives 0.0 and 65535 gives 1.0.
float ReadFraction(Base::CInStream& in)
{
    return float(in.GetUShort()) / 65535.0f;
}

bool EqualsIgnoringCase(const Base::CString& a, const Base::CString& b)
{
    // The lengths must be compared too, because CompareNI looks at no more than b.Length()
    // characters: "Bobby" against "Bob" would otherwise count as equal.
    return a.Length() == b.Length() && a.CompareNI(b.c_str(), b.Length()) == 0;
}

// The same object is the client, the query processor and the game's lobby sink, so each pointer
// handed out in one of these roles ends with the one call of Destroy.
class CLobbyClientImpl final : public ILobbyClient, public IClientQueryProcessor, public Game::ITethraGameSink
{
public:
    CLobbyClientImpl(ILobbyClientConnectSink* pConnectSink, ILobbyClientSink* pLobbySink,
                     const Base::CString& strPlayerName);

    // Called once, by CreateLobbyClient, after the globals have been set.
    void Start(const Base::CString& strPassword, const Base::CString& strJoinText, bool bNewAccount);

    // ILobbyClient
    void Destroy() override;
    void Update() override;
    void SendChat(const Base::CString& strText) override;
    void SetLobbySink(ILobbyClientSink* pSink) override { m_pLobbySink = pSink ? pSink : &s_sinkNull; }
    void SendRequest103(int n) override { SendInt(LM_REQUEST_103, n); }
    void SendRequest104() override;
    // The flag travels as the choice of message type, not as data: true sends 106, false sends
    // 105, both without contents.
    void SendRequest105(bool b) override { SendEmpty(b ? LM_REQUEST_106 : LM_REQUEST_105); }
    void SendRequest107(int n) override;
    int SendRequest108(int n, bool b) override;
    void SendRequest109(int n) override { SendInt(LM_REQUEST_109, n); }
    void SendRequest111() override { SendEmpty(LM_REQUEST_111); }
    IClientQueryProcessor& GetQueryProcessor() override { return *this; }

    // IClientQueryProcessor: message 102
    bool SendPrivateMessage(const Base::CString& strTo, const Base::CString& strText) override;
    bool SendQueryText(const Base::CString& strText) override;
    bool SendQuery(uint8_t nKind, const Base::CString& strText) override;
    bool SendQuery(uint8_t nKind) override;

    // Wirra::IInbox
    bool OnMessageArrives(Wirra::IMachine* pFrom, int nType, Base::CInStream& in) override;

    // Wirra::INetStringSink: the library's texts, then the lobby's.
    bool GetFormatText(Base::CString& strOut, uint16_t id, const Wirra::CNetString& params) override;
    void OnDataError(void* pUnused, const Base::CString& strText) override
    {
        CLobbyClientNetStringSink::Get().OnDataError(pUnused, strText);
    }
    bool OnSpecialText(void*, void*, void*, void*) override { return false; }

    // Wirra::CNetClientBase
    void OnJoinSessionProgress(float fProgress, Wirra::IOutbox* pOutbox) override;
    void OnSessionJoined(const Base::CString& strText) override;
    void OnJoinSessionFailed(int nCode, const Base::CString& strText) override;
    void OnSessionTerminated(bool bLost) override;
    void OnKickedByAdmin() override { m_pLobbySink->OnLobbyError(Base::CString(u"Lobby disconnected you")); }
    void OnServerShutdown(bool bRestarting) override
    {
        m_pLobbySink->OnLobbyError(Base::CString(bRestarting ? u"Lobby is restarting" : u"Lobby has shut down"));
    }
    void OnClientSinkEvent(int nKind, const Base::CString& strSender, const Base::CString& strText) override
    {
        m_pLobbySink->OnLobbyText(nKind, strSender, strText);
    }
    void OnClientSinkEvent2(int nA, int nB) override { m_pLobbySink->OnProgress(1, Base::CString(u"Lobby"), nA, nB); }
    bool OnBadData() override
    {
        m_pLobbySink->OnLobbyError(Base::CString(u"Network error: Lobby Server sent bad data."));
        return false;
    }
    const char* GetProtocolVersion() const override { return m_strVersion.c_str(); }

private:
    // Private, so that outside code cannot delete the client and must end it through Destroy,
    // which also clears the globals and shuts the session down.
    ~CLobbyClientImpl() override = default;

    void OnConnected(const Base::CString& strText);
    // The texts 158, 171 and 198 in their special forms; false for the others.
    bool GetSpecialText(Base::CString& strOut, const Wirra::CNetString& ns);
    Base::CString BuildText(const Wirra::CNetString& ns);
    void WriteLogonRecord(Base::COutBuffer& record, bool bNewAccount);

    bool HandleUShortMessages(int nType, Base::CInStream& in);
    bool HandleIntMessages(int nType, Base::CInStream& in);
    void OnPlayerInfoMessage(Base::CInStream& in);
    void OnGameListingMessage(Base::CInStream& in);
    void OnGameSettingsMessage(Base::CInStream& in);
    void OnPrivateTextMessage(Base::CInStream& in);
    void OnServerTextMessage(Base::CInStream& in);
    void OnGameServerInfoMessage(Base::CInStream& in);
    void OnRankInfoMessage(Base::CInStream& in);
    void OnRatingsMessage(Base::CInStream& in);
    void OnMedalsMessage(Base::CInStream& in);
    void OnHackedMessage(Base::CInStream& in);

    void SendEmpty(int nType);
    void SendInt(int nType, int n);

    Base::CString m_strPlayerName;
    ILobbyClientSink* m_pLobbySink;
    ILobbyClientConnectSink* m_pConnectSink;
    // Replaced by the session's outbox when the join reaches full progress, and put back to the
    // placeholder when the session ends or the lobby closes it with message 47. Keep it non-null:
    // the senders write to it unchecked.
    Wirra::IOutbox* m_pOutbox = Wirra::IOutbox::GetTheToilet();
    std::string m_strVersion;
    // Set by the first request 104 and not cleared when a session ends, so one client object makes
    // that request at most once.
    bool m_bRequest104Sent = false;
    // Counts the server's texts, starting with a non-empty text received on joining. It decides
    // whether a text is shown as the first one or as a later one.
    int m_cServerTexts = 0;
    uint32_t m_msStatus = 0;
    bool m_bStatusSent = false;
};

CLobbyClientImpl::CLobbyClientImpl(ILobbyClientConnectSink* pConnectSink, ILobbyClientSink* pLobbySink,
                                   const Base::CString& strPlayerName)
    : m_strPlayerName(strPlayerName), m_pLobbySink(pLobbySink ? pLobbySink : &s_sinkNull),
      m_pConnectSink(pConnectSink)
{
    if (Bedrox::g_pApp)
        m_strVersion = Bedrox::g_pApp->GetVersionString().ToUTF8().c_str();
    // The delay runs from construction, not from the logon. The sink is asked here, which works
    // because the initializer list has already set the sink and the player's name.
    m_msStatus = Bedrox::GetTime() + m_pLobbySink->GetStatusDelay(m_strPlayerName);
}

// Nothing in the record marks its fields, so their order and widths are the format: a field added,
// dropped or moved here shifts the meaning of what follows it.
void CLobbyClientImpl::WriteLogonRecord(Base::COutBuffer& record, bool bNewAccount)
{
    record.PutInt(int32_t(Game::GetBalanceFileCrc()));
    int nChannel = c_nChannelNone;
    Bedrox::IApplication* pApp = Bedrox::g_pApp;
    if (pApp && pApp->GetArgValue(u"-channel"))
    {
        int n = pApp->GetArgString(u"-channel").CastToInt();
        // The range is checked before the value is cut to a byte: 254 is sent as it is, while 300,
        // which the cast would turn into channel 44, and -1 both become 255, meaning no channel.
        nChannel = n >= 0 && n <= 254 ? n : c_nChannelNone;
    }
    record.PutUChar(uint8_t(nChannel));
    record.PutUChar(m_pLobbySink->GetLogonByte());
    // Preset so that a sink which leaves them alone sends zeros.
    int32_t nValue = 0;
    int16_t nShort = 0;
    m_pLobbySink->GetLogonValues(nValue, nShort);
    record.PutInt(nValue);
    record.PutShort(nShort);
    record.PutUChar(bNewAccount ? c_nFlagNewAccount : 0);
}

void CLobbyClientImpl::Start(const Base::CString& strPassword, const Base::CString& strJoinText, bool bNewAccount)
{
    Base::COutBuffer record(200);
    WriteLogonRecord(record, bNewAccount);
    Wirra::SJoinSessionParams params;
    params.strPlayerName = m_strPlayerName;
    params.strPassword = strPassword;
    // With "name:1234" the colon is at 4, giving the address "name" and the port 1234. Without a
    // colon, or with one in first place, the address stays empty and the port keeps the default of
    // the parameter struct.
    int iColon = strJoinText.IndexOf(u':');
    params.strAddress.clear();
    if (iColon > 0)
    {
        params.strAddress = strJoinText.Substring(0, iColon).ToUTF8().c_str();
        params.nPort = strJoinText.Substring(iColon + 1).CastToInt();
    }
    JoinSession(params, record.GetFrontConst(), record.GetWrittenSize());
}

// The order matters. The sink hears of the end while the client is still whole, the session is
// shut down next, and the object goes last, so nothing may touch a member after the delete. Each
// global is cleared only if it still points here, since a newer client may have taken it over.
void CLobbyClientImpl::Destroy()
{
    m_pLobbySink->OnLobbyClientDestroyed(this);
    if (Game::g_psinkTethraLobby == this)
        Game::g_psinkTethraLobby = nullptr;
    OnDestroyNetClientBase(false, true);
    if (g_pLobbyClient == this)
        g_pLobbyClient = nullptr;
    delete this;
}

void CLobbyClientImpl::Update()
{
    // The signed difference keeps the test right when the 32-bit clock wraps: with a due time of
    // 0xFFFFFFF0 and a clock of 0x10 the difference is 32, so the time has come. A plain
    // comparison of the two values would say it had not.
    if (!m_bStatusSent && IsConnected() && IsLoggedOn() && m_pOutbox != Wirra::IOutbox::GetTheToilet() &&
        int32_t(Bedrox::GetTime() - m_msStatus) >= 0)
    {
        // Set before sending and not cleared again, so each client sends its status at most once,
        // even over several sessions.
        m_bStatusSent = true;
        Wirra::StatusUpdate(LM_STATUS, m_pOutbox);
    }
    CNetClientBase::Update();
}

// --- The session ---

void CLobbyClientImpl::OnJoinSessionProgress(float fProgress, Wirra::IOutbox* pOutbox)
{
    CNetClientBase::OnJoinSessionProgress(fProgress, pOutbox);
    // Only full progress brings an outbox that requests may use; at earlier steps the placeholder
    // stays, so a request made too soon does not go into a half-open session.
    if (fProgress >= 1.0f && pOutbox)
        m_pOutbox = pOutbox;
}

void CLobbyClientImpl::OnConnected(const Base::CString& strText)
{
    // An empty text is not counted, so the first server text that follows still ranks as the first
    // one.
    if (!strText.IsEmpty())
        ++m_cServerTexts;
    m_pLobbySink->OnConnectedText(strText);
    if (m_pConnectSink)
        m_pConnectSink->OnConnectedText(strText);
}

// The text is delivered before the success, so the connect sink already has it when
// OnLogonSucceeded is called.
void CLobbyClientImpl::OnSessionJoined(const Base::CString& strText)
{
    OnConnected(strText);
    if (m_pConnectSink)
        m_pConnectSink->OnLogonSucceeded();
}

// A version mismatch is a failure like any other (with the lobby's text), never a success.
void CLobbyClientImpl::OnJoinSessionFailed(int nCode, const Base::CString& strText)
{
    // Only the connect sink learns of a failed logon; the lobby sink is not told. Without a
    // connect sink the failure goes unreported.
    if (m_pConnectSink == nullptr)
        return;
    const char16_t* pszText = nullptr;
    switch (nCode)
    {
    case Wirra::EC_FULL:
        pszText = u"The Lobby is currently full.  Try again in a few minutes.";
        break;
    case Wirra::EC_NAME_REJECTED:
        pszText = u"The name or password is invalid.  Check your username and password and try again";
        break;
    case Wirra::EC_NAME_IN_USE:
        pszText = u"Someone is already logged on with that username.  If you recently dropped connection, please "
                  u"wait a few minutes and try to reconnect.";
        break;
    case Wirra::EC_NO_RESPONSE:
        pszText = u"There was no response from the Lobby Server.  Check your Internet connection.  Try again in a "
                  u"few minutes.";
        break;
    case Wirra::EC_NO_GAME_SERVER:
        pszText = u"The Lobby Server is online, but it is not currently accepting connections.  Try again in a few "
                  u"minutes.";
        break;
    // Leaves without a text and reports no failure, only that some action is needed.
    case Wirra::EC_SILENT:
        m_pConnectSink->OnLogonNeedsAction();
        return;
    default:
    {
        // The failure is recognized by wording: text 199 is built locally without parameters and
        // compared with what the lobby sent. The flag is true only on an exact match, so the local
        // format must keep the lobby's wording.
        Base::CString strBalance = Wirra::FormatNetText(GetLobbyTextFormat(c_idBalanceFileNotOfficial),
                                                        Wirra::CNetString());
        m_pConnectSink->OnLogonFailed(strText, strText == strBalance);
        return;
    }
    }
    // The cases that end in break have each set a text and the others have returned, so the
    // pointer is not null here. A new case must do one or the other.
    m_pConnectSink->OnLogonFailed(Base::CString(pszText), false);
}

void CLobbyClientImpl::OnSessionTerminated(bool bLost)
{
    // Done before the base class and the sink are told, so that a request sent from one of their
    // callbacks cannot reach the outbox of the ended session.
    m_pOutbox = Wirra::IOutbox::GetTheToilet();
    CNetClientBase::OnSessionTerminated(bLost);
    if (bLost)
        m_pLobbySink->OnLobbyError(Base::CString(u"Lost connection with Lobby"));
}

// --- Texts ---

bool CLobbyClientImpl::GetFormatText(Base::CString& strOut, uint16_t id, const Wirra::CNetString& params)
{
    // Plain text is left to the base version and other ids are looked up in the lobby's table. The
    // qualified name calls the base directly; an unqualified call would come back here without
    // end.
    if (id == Wirra::c_idPlainText)
        return INetStringSink::GetFormatText(strOut, id, params);
    return CLobbyClientNetStringSink::Get().GetFormatText(strOut, id, params);
}

bool CLobbyClientImpl::GetSpecialText(Base::CString& strOut, const Wirra::CNetString& ns)
{
    int id = ns.GetId();
    if (id == c_idRankRequired || id == c_idMedalEarned)
    {
        Base::CString strText;
        GetFormatText(strText, uint16_t(id), ns);
        // For 158 and 171 the sink decides: it gets the format text, the kind (5 for 158, 4 for
        // 171) and the parameters. If it answers false, BuildText falls back to the ordinary text.
        return m_pLobbySink->OnSpecialLobbyText(strOut, strText, id == c_idRankRequired ? 5 : 4, ns);
    }
    if (id == c_idBanned)
    {
        // The ban length arrives as seconds and is replaced by a readable duration before the text
        // is formatted. A message without a parameter counts as 0 seconds.
        int sec = ns.CountParams() > 0 ? ns.GetParam(0).CastToInt() : 0;
        Wirra::CNetString duration(c_idBanned, FormatLobbyBanDuration(sec));
        strOut = Wirra::FormatNetText(GetLobbyTextFormat(c_idBanned), duration);
        return true;
    }
    return false;
}

Base::CString CLobbyClientImpl::BuildText(const Wirra::CNetString& ns)
{
    Base::CString str;
    if (GetSpecialText(str, ns))
        return str;
    return Wirra::BuildStringText(this, ns);
}

// --- Incoming messages ---

bool CLobbyClientImpl::OnMessageArrives(Wirra::IMachine*, int nType, Base::CInStream& in)
{
    switch (nType)
    {
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
        return HandleUShortMessages(nType, in);
    case 26:
        OnPlayerInfoMessage(in);
        return true;
    case 27:
    case 28:
    case 29:
    case 31:
    case 33:
    case 39:
    case 40:
    case 41:
    case 45:
    case 46:
    case 48:
    case 108:
        return HandleIntMessages(nType, in);
    case 30:
        OnGameListingMessage(in);
        return true;
    case 32:
        OnGameSettingsMessage(in);
        return true;
    case LM_PRIVATE_TEXT:
        OnPrivateTextMessage(in);
        return true;
    case LM_SERVER_TEXT:
        OnServerTextMessage(in);
        return true;
    case 37:
    {
        int nKind = in.GetUChar();
        Base::CString strSender = in.GetUTF8String();
        Base::CString strText = in.GetUTF8String();
        if (!in.HasError())
            m_pLobbySink->OnLobbyText(nKind, strSender, strText);
        return true;
    }
    case 38:
        OnGameServerInfoMessage(in);
        return true;
    case 42:
        OnRankInfoMessage(in);
        return true;
    case 43:
        OnRatingsMessage(in);
        return true;
    case 44:
        OnMedalsMessage(in);
        return true;
    case LM_HACKED:
        OnHackedMessage(in);
        return true;
    default:
        return false;
    }
}

// The five types share a leading 16-bit value, read once here. The last branch takes whatever is
// left, which is 25 now; a type added to the switch in OnMessageArrives needs its own branch, or
// it is reported as 25.
bool CLobbyClientImpl::HandleUShortMessages(int nType, Base::CInStream& in)
{
    uint16_t a = in.GetUShort();
    if (nType == 22)
    {
        Base::CString str = in.GetUTF8String();
        uint16_t b = in.GetUShort();
        uint16_t c = in.GetUShort();
        uint8_t d = in.GetUChar();
        if (!in.HasError())
            m_pLobbySink->OnLobbyMessage22(a, str, b, c, d);
        return true;
    }
    if (nType == 23)
    {
        uint16_t b = in.GetUShort();
        uint16_t c = in.GetUShort();
        if (!in.HasError())
            m_pLobbySink->OnLobbyMessage23(a, b, c);
        return true;
    }
    if (in.HasError())
        return true;
    if (nType == 21)
        m_pLobbySink->OnLobbyMessage21(a);
    else if (nType == 24)
        m_pLobbySink->OnLobbyMessage24(a);
    else
        m_pLobbySink->OnLobbyMessage25(a);
    return true;
}

// Works in two stages. Types 41, 46 and 108 do not begin with an int and must be handled before
// the shared GetInt, which would otherwise eat their first bytes. The rest begin with an int, and
// some of them read a second value after it.
bool CLobbyClientImpl::HandleIntMessages(int nType, Base::CInStream& in)
{
    switch (nType)
    {
    case 41:
    {
        uint8_t n = in.GetUChar();
        bool b = in.GetBool();
        if (!in.HasError())
            m_pLobbySink->OnLobbyMessage41(n, b);
        return true;
    }
    case 46:
    {
        Base::CString str = in.GetUTF8String();
        int n = in.GetInt();
        if (!in.HasError())
            m_pLobbySink->OnLobbyMessage46(str, n);
        return true;
    }
    case 108:
    {
        bool b = in.GetBool();
        int n1 = in.GetInt();
        int n2 = in.GetInt();
        if (!in.HasError())
            m_pLobbySink->OnLobbyMessage108(n1, n2, b);
        // The flag comes first in the message but last in the call.
        return true;
    }
    default:
        break;
    }
    int n = in.GetInt();
    switch (nType)
    {
    case 27:
    {
        int n2 = in.GetInt();
        if (!in.HasError())
            m_pLobbySink->OnLobbyMessage27(n, n2);
        return true;
    }
    case 33:
    {
        uint8_t b = in.GetUChar();
        if (!in.HasError())
            m_pLobbySink->OnLobbyMessage33(n, b);
        return true;
    }
    case 40:
    {
        uint16_t u = in.GetUShort();
        if (!in.HasError())
            m_pLobbySink->OnLobbyMessage40(n, u);
        return true;
    }
    case 45:
    {
        int16_t s = in.GetShort();
        if (!in.HasError())
            m_pLobbySink->OnLobbyMessage45(n, s);
        return true;
    }
    default:
        break;
    }
    if (in.HasError())
        return true;
    if (nType == 28)
        m_pLobbySink->OnLobbyMessage28(n);
    else if (nType == 29)
        m_pLobbySink->OnLobbyMessage29(n);
    else if (nType == 31)
        m_pLobbySink->OnLobbyMessage31(n);
    else if (nType == 39)
        m_pLobbySink->OnLobbyMessage39(n);
    else
        m_pLobbySink->OnLobbyMessage48(n);
    return true;
}

void CLobbyClientImpl::OnPlayerInfoMessage(Base::CInStream& in)
{
    SLobbyPlayerInfo info;
    info.strName = in.GetUTF8String();
    info.strText = in.GetUTF8String();
    info.nByte = in.GetUChar();
    info.nValueA = in.GetInt();
    info.nValueB = in.GetInt();
    // The loop reads as many values as the array holds, so the array's size is part of the message
    // format; changing it shifts the fraction and rank points that follow.
    for (int& n : info.anCompact)
        n = in.GetCompressedInt();
    info.fFraction = ReadFraction(in);
    info.fRankPoints = Game::CPlayerRank::LoadPoints_Approximation(in);
    if (!in.HasError())
        m_pLobbySink->OnPlayerInfo(info);
}

void CLobbyClientImpl::OnGameListingMessage(Base::CInStream& in)
{
    int n1 = in.GetInt();
    int n2 = in.GetInt();
    Game::SGameSettings gs;
    gs.core.LoadCore(in, false);
    Base::CString str = in.GetUTF8String();
    uint8_t nFlags = in.GetUChar();
    // The value is present only when its flag is set, and reading it regardless would run past the
    // listing. The -1 stands for absent; the sink also gets the flags and can tell the two cases
    // apart.
    int nCompact = (nFlags & c_nFlagListingCompact) != 0 ? in.GetCompressedInt() : -1;
    if (!in.HasError())
        m_pLobbySink->OnGameListing(n1, n2, str, nFlags, nCompact, gs);
}

void CLobbyClientImpl::OnGameSettingsMessage(Base::CInStream& in)
{
    int n = in.GetInt();
    Game::SGameSettings gs;
    gs.core.LoadCore(in, false);
    if (!in.HasError())
        m_pLobbySink->OnGameSettings(n, gs);
}

// Only a private message to this player is shown; one addressed to another is dropped.
void CLobbyClientImpl::OnPrivateTextMessage(Base::CInStream& in)
{
    int nKind = in.GetUChar();
    if (in.HasError() || nKind != 1)
    {
        // Other kinds have a layout not read here, so the rest is skipped to leave no bytes
        // behind.
        in.Skip(in.GetBytesLeft());
        return;
    }
    Base::CString strSender = in.GetUTF8String();
    Base::CString strRecipient = in.GetUTF8String();
    Base::CString strText = in.GetUTF8String();
    // The message must end exactly after the text, and the names are compared without regard to
    // case. The sink receives it as kind 2, not as the kind 1 of the message.
    if (!in.HasError() && in.GetBytesLeft() == 0 && EqualsIgnoringCase(strRecipient, m_strPlayerName))
        m_pLobbySink->OnLobbyText(2, strSender, strText);
}

void CLobbyClientImpl::OnServerTextMessage(Base::CInStream& in)
{
    Wirra::CNetString ns(in);
    if (in.HasError())
        return;
    ++m_cServerTexts;
    // Kind 1 marks the first text of this client, kind 4 a later one. If the join brought a
    // non-empty text, the counter already stands at 1, so the first message here makes it 2 and is
    // shown as kind 4.
    m_pLobbySink->OnLobbyText(m_cServerTexts == 1 ? 1 : 4, Base::CString(), BuildText(ns));
}

void CLobbyClientImpl::OnGameServerInfoMessage(Base::CInStream& in)
{
    int n = in.GetInt();
    Base::CString str1 = in.GetUTF8String();
    Base::CString str2 = in.GetUTF8String();
    uint16_t u1 = in.GetUShort();
    uint16_t u2 = in.GetUShort();
    Wirra::SIPAddress address;
    address.Load(in);
    uint8_t b = in.GetUChar();
    if (!in.HasError())
        m_pLobbySink->OnGameServerInfo(n, str1, str2, address, b, u1, u2);
}

void CLobbyClientImpl::OnRankInfoMessage(Base::CInStream& in)
{
    int id = in.GetInt();
    int e = in.GetUChar();
    int c = in.GetCompressedInt();
    float fPoints = Game::CPlayerRank::LoadPoints_Approximation(in);
    float f1 = ReadFraction(in);
    float f2 = ReadFraction(in);
    float f3 = ReadFraction(in);
    // One byte holds two values: 0x31 gives low 1 and high 3 and is accepted, while 0x02 fails
    // because low may be at most 1, and 0x70 because high may be at most 6.
    int nLow = e & 0x0F;
    int nHigh = e >> 4;
    // The argument order differs from the reading order: the second fraction goes before the
    // first, and the -1.0 is a constant, not read from the message.
    if (!in.HasError() && nLow <= 1 && nHigh <= 6)
        m_pLobbySink->OnRankInfo(id, nLow, c, -1.0f, f2, f1, f3, nHigh, fPoints);
}

void CLobbyClientImpl::OnRatingsMessage(Base::CInStream& in)
{
    SLobbyPlayerRatings ratings;
    ratings.idPlayer = in.GetInt();
    for (float& f : ratings.afRatings)
        f = ReadFraction(in);
    // Leftover bytes also reject the message, since they mean that the number of ratings differs
    // from what this client expects.
    if (!in.HasError() && in.GetBytesLeft() == 0)
        m_pLobbySink->OnPlayerRatings(ratings);
}

// The count is checked against what is left before any medal is made, so that a count from
// outside cannot make the client build more than the message holds.
void CLobbyClientImpl::OnMedalsMessage(Base::CInStream& in)
{
    int idPlayer = in.GetInt();
    int cMedals = in.GetCompressedInt();
    // With 12 bytes left at most 12 / 5 = 2 medals can fit, so a count of 3 is refused. A count of
    // 0 passes and delivers an empty list.
    if (in.HasError() || cMedals < 0 || cMedals > in.GetBytesLeft() / c_cbMinMedal)
    {
        in.Skip(in.GetBytesLeft());
        return;
    }
    ILobbyClientSink::TMedalList aMedals;
    for (int i = 0; i < cMedals; ++i)
    {
        ILobbyClientSink::SPlayerMedal medal;
        medal.idMedal = in.GetCompressedInt();
        medal.strName = in.GetUTF8String();
        // The year is sent as an offset in one byte: 124 gives 2024, and the range ends at 2155.
        medal.nYear = 1900 + in.GetUChar();
        medal.nMonth = in.GetUChar();
        medal.nDay = in.GetUChar();
        // One broken medal drops the whole list; the sink never gets part of it.
        if (in.HasError())
            return;
        aMedals.Add(medal);
    }
    m_pLobbySink->OnPlayerMedals(idPlayer, aMedals);
}

// The lobby says this client is hacked: the user is told, the lobby session ends, and the program
// goes on (a peer's message never ends the process).
void CLobbyClientImpl::OnHackedMessage(Base::CInStream& in)
{
    Base::CString strText = in.GetUTF8String();
    if (in.HasError())
        return;
    Base::CString strNotice(u"Your client is hacked.\r\n\r\n");
    strNotice += strText;
    BASE_TRACE(11, 1, u"The lobby closed the session: %s\n", strText.c_str());
    if (Bedrox::g_pApp)
        Bedrox::g_pApp->MsgBox(strNotice, Base::CString(u"Notice"));
    // Exchanged before the session closes, so that anything sent from callbacks during the close
    // misses the session's outbox.
    m_pOutbox = Wirra::IOutbox::GetTheToilet();
    CloseSessionNow(true);
}

// --- Outgoing messages ---

void CLobbyClientImpl::SendEmpty(int nType)
{
    BASE_ASSERT_TEXT(m_pOutbox->Peek() == m_pOutbox->GetFront(), "Peek() == GetFront()");
    m_pOutbox->PutUChar(uint8_t(nType));
    m_pOutbox->Send();
}

void CLobbyClientImpl::SendInt(int nType, int n)
{
    BASE_ASSERT_TEXT(m_pOutbox->Peek() == m_pOutbox->GetFront(), "Peek() == GetFront()");
    m_pOutbox->PutUChar(uint8_t(nType));
    m_pOutbox->PutInt(n);
    m_pOutbox->Send();
}

void CLobbyClientImpl::SendChat(const Base::CString& strText)
{
    BASE_ASSERT_TEXT(m_pOutbox->Peek() == m_pOutbox->GetFront(), "Peek() == GetFront()");
    m_pOutbox->PutUChar(LM_CHAT);
    m_pOutbox->PutUTF8String(strText);
    m_pOutbox->Send();
}

void CLobbyClientImpl::SendRequest104()
{
    if (m_bRequest104Sent)
        return;
    m_bRequest104Sent = true;
    SendEmpty(LM_REQUEST_104);
}

void CLobbyClientImpl::SendRequest107(int n)
{
    // Cutting to 16 bits and comparing catches values that do not fit: 70000 becomes 4464 and -1
    // becomes 65535, so both differ and nothing is sent. The test after the assertion keeps this
    // true where assertions are off.
    uint16_t u = uint16_t(n);
    BASE_ASSERT_TEXT(u == n, "u == n");
    if (u != n)
        return;
    BASE_ASSERT_TEXT(m_pOutbox->Peek() == m_pOutbox->GetFront(), "Peek() == GetFront()");
    m_pOutbox->PutUChar(LM_REQUEST_107);
    m_pOutbox->PutUShort(u);
    m_pOutbox->Send();
}

int CLobbyClientImpl::SendRequest108(int n, bool b)
{
    // The sink translates the caller's number into the one the lobby gets, and -1 from it cancels
    // the request before anything is written. The translated number is returned, so the caller
    // knows what was asked for.
    int nMapped = m_pLobbySink->MapRequest108(n);
    if (nMapped == -1)
        return -1;
    BASE_ASSERT_TEXT(m_pOutbox->Peek() == m_pOutbox->GetFront(), "Peek() == GetFront()");
    m_pOutbox->PutUChar(LM_REQUEST_108);
    m_pOutbox->PutBool(b);
    m_pOutbox->PutInt(nMapped);
    m_pOutbox->Send();
    return nMapped;
}

// Sends query kind 1 with the recipient and the text but no sender's name. True says only that the
// message was handed to the outbox, which is also the result while there is no session.
bool CLobbyClientImpl::SendPrivateMessage(const Base::CString& strTo, const Base::CString& strText)
{
    m_pOutbox->PutUChar(LM_QUERY);
    m_pOutbox->PutUChar(1);
    m_pOutbox->PutUTF8String(strTo);
    m_pOutbox->PutUTF8String(strText);
    m_pOutbox->Send();
    return true;
}

bool CLobbyClientImpl::SendQueryText(const Base::CString& strText)
{
    return SendQuery(2, strText);
}

bool CLobbyClientImpl::SendQuery(uint8_t nKind, const Base::CString& strText)
{
    m_pOutbox->PutUChar(LM_QUERY);
    m_pOutbox->PutUChar(nKind);
    m_pOutbox->PutUTF8String(strText);
    m_pOutbox->Send();
    return true;
}

// Sends the kind alone. The overload with a text writes a string even when it is empty, so the two
// produce different messages.
bool CLobbyClientImpl::SendQuery(uint8_t nKind)
{
    m_pOutbox->PutUChar(LM_QUERY);
    m_pOutbox->PutUChar(nKind);
    m_pOutbox->Send();
    return true;
}

} // namespace

// The caller ends the client with Destroy, not with delete. An earlier client is not destroyed
// here; it only loses its place in the globals.
ILobbyClient* CreateLobbyClient(ILobbyClientConnectSink* pConnectSink, ILobbyClientSink* pLobbySink,
                                const Base::CString& strPlayerName, const Base::CString& strPassword,
                                const Base::CString&, const Base::CString& strJoinText, bool bNewAccount)
{
    auto* pClient = new CLobbyClientImpl(pConnectSink, pLobbySink, strPlayerName);
    g_pLobbyClient = pClient;
    Game::g_psinkTethraLobby = pClient;
    // Comes last because joining can call back into the client, and code reached from there may
    // look it up through the globals.
    pClient->Start(strPassword, strJoinText, bNewAccount);
    return pClient;
}

} // namespace Tethra
