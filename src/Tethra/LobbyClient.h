// The lobby client: the multiplayer library's end of the connection to the lobby server, where
// players chat in channels, see the open games and get their ratings, ranks and medals. It logs on
// with a small record, turns every lobby message into a call of the front end's lobby sink and
// sends the few requests the front end makes. It never touches the game.
//
//   Tethra::CreateLobbyClient(&connectSink, &lobbySink, strName, strPassword, strUnused,
//                             u"127.0.0.1:4500", false);   // logs on at once
//   Tethra::Update(ticks);                                  // updates g_pLobbyClient every frame
//   Tethra::g_pLobbyClient->SendChat(u"hello");
//   Tethra::g_pLobbyClient->Destroy();
#pragma once

#include "GameBase/GameSettings.h"
#include "Tethra/ClientQueryProcessor.h"
#include "base/CString.h"
#include "base/Stack.h"
#include "outside/Wirra/NetClientBase.h"
#include "outside/Wirra/NetString.h"

#include <cstdint>

namespace Wirra
{
struct SIPAddress;
}

namespace Tethra
{

class ILobbyClient;

// The outcome of the logon, for the front end.
class ILobbyClientConnectSink
{
public:
    virtual void OnConnectedText(const Base::CString& strText) = 0;
    virtual void OnLogonNeedsAction() = 0;
    // bBalanceFileProblem: the lobby refused this balance file, so a download can be offered.
    virtual void OnLogonFailed(const Base::CString& strText, bool bBalanceFileProblem) = 0;
    virtual void OnLogonSucceeded() = 0;

protected:
    ~ILobbyClientConnectSink() = default;
};

// A player's line of the lobby (message 26).
struct SLobbyPlayerInfo
{
    Base::CString strName;
    Base::CString strText;
    int nValueA = 0;
    int nValueB = 0;
    int nByte = 0;
    int anCompact[3] = {0, 0, 0};
    float fFraction = 0.0f;
    float fRankPoints = 0.0f;
};

// A player's seven ratings (message 43).
struct SLobbyPlayerRatings
{
    int idPlayer = 0;
    float afRatings[7] = {};
};

// What the lobby reports, for the front end. The numbered messages carry values whose meaning is
// the front end's; the lobby client relies only on their fields and order.
class ILobbyClientSink
{
public:
    struct SPlayerMedal
    {
        int idMedal = 0;
        Base::CString strName;
        // The day it was earned.
        int nYear = 0;
        int nMonth = 0;
        int nDay = 0;
    };
    using TMedalList = Base::TStack<SPlayerMedal>;

    virtual void OnLobbyClientDestroyed(ILobbyClient* /*pClient*/) {}
    virtual void OnConnectedText(const Base::CString& /*strText*/) {}
    virtual void OnLobbyError(const Base::CString& /*strText*/) {}
    virtual void OnLobbyMessage25(uint16_t) {}
    virtual void OnProgress(int, const Base::CString&, int, int) {}
    // nKind 1 the lobby's first text, 2 a private message, 4 a later lobby text, else the lobby's.
    virtual void OnLobbyText(int /*nKind*/, const Base::CString& /*strSender*/, const Base::CString& /*strText*/) {}
    virtual void OnLobbyMessage21(uint16_t) {}
    virtual void OnLobbyMessage22(uint16_t, const Base::CString&, uint16_t, uint16_t, uint8_t) {}
    virtual void OnLobbyMessage23(uint16_t, uint16_t, uint16_t) {}
    virtual void OnLobbyMessage24(uint16_t) {}
    virtual void OnLobbyMessage29(int) {}
    virtual void OnGameListing(int, int, const Base::CString&, uint8_t /*nFlags*/, int /*nCompact*/,
                               const Game::SGameSettings&)
    {
    }
    // How long after its creation the lobby client sends its status message.
    virtual uint32_t GetStatusDelay(const Base::CString& /*strPlayerName*/) { return 0; }
    virtual void OnGameSettings(int, const Game::SGameSettings&) {}
    virtual void OnLobbyMessage33(int, uint8_t) {}
    virtual void OnLobbyMessage31(int) {}
    virtual void OnPlayerInfo(const SLobbyPlayerInfo&) {}
    virtual void OnLobbyMessage48(int) {}
    virtual void OnPlayerRatings(const SLobbyPlayerRatings&) {}
    virtual void OnPlayerMedals(int /*idPlayer*/, const TMedalList&) {}
    virtual void OnLobbyMessage27(int, int) {}
    virtual void OnLobbyMessage28(int) {}
    virtual void OnGameServerInfo(int, const Base::CString&, const Base::CString&, const Wirra::SIPAddress&, uint8_t,
                                  uint16_t, uint16_t)
    {
    }
    virtual void OnLobbyMessage39(int) {}
    virtual void OnLobbyMessage40(int, uint16_t) {}
    virtual void OnLobbyMessage45(int, int16_t) {}
    virtual void OnLobbyMessage46(const Base::CString&, int) {}
    virtual void OnLobbyMessage41(uint8_t, bool) {}
    virtual void OnRankInfo(int /*id*/, int /*nKind*/, int /*nCompact*/, float, float, float, float,
                            int /*nHighBits*/, float /*fRankPoints*/)
    {
    }
    // The value request 108 sends for the front end's; -1 sends nothing.
    virtual int MapRequest108(int n) { return n; }
    // The values of the logon record.
    virtual void GetLogonValues(int32_t& nValue, int16_t& nShort)
    {
        nValue = 0;
        nShort = 0;
    }
    virtual void OnLobbyMessage108(int, int, bool) {}
    virtual uint8_t GetLogonByte() { return 0; }
    // The front end's own form of the texts 158 (kind 5) and 171 (kind 4); false keeps none.
    virtual bool OnSpecialLobbyText(Base::CString& /*strOut*/, const Base::CString& /*strText*/, int /*nKind*/,
                                    const Wirra::CNetString& /*params*/)
    {
        return false;
    }

protected:
    ~ILobbyClientSink() = default;
};

class ILobbyClient : public Wirra::CNetClientBase, public Wirra::IInbox, public Wirra::INetStringSink
{
public:
    ILobbyClient() : CNetClientBase(this) {}
    virtual void Destroy() = 0;
    // The status message once it is due, then the session's messages.
    virtual void Update() = 0;
    virtual void SendChat(const Base::CString& strText) = 0;
    virtual void SetLobbySink(ILobbyClientSink* pSink) = 0;
    virtual void SendRequest103(int n) = 0;
    // Sent once, however often asked.
    virtual void SendRequest104() = 0;
    virtual void SendRequest105(bool b) = 0;
    virtual void SendRequest107(int n) = 0;
    // -1 when the lobby sink maps the value to none (nothing is sent), else the mapped value.
    virtual int SendRequest108(int n, bool b) = 0;
    virtual void SendRequest109(int n) = 0;
    virtual void SendRequest111() = 0;
    virtual IClientQueryProcessor& GetQueryProcessor() = 0;

protected:
    ~ILobbyClient() override = default;
};

// The one lobby client; null when none.
extern ILobbyClient* g_pLobbyClient;

// Creates the lobby client and starts its logon at strJoinText, the lobby's "address:port".
// strUnused is kept for the callers that pass it.
ILobbyClient* CreateLobbyClient(ILobbyClientConnectSink* pConnectSink, ILobbyClientSink* pLobbySink,
                                const Base::CString& strPlayerName, const Base::CString& strPassword,
                                const Base::CString& strUnused, const Base::CString& strJoinText,
                                bool bNewAccount);

// The lobby's texts by number (126..209); other numbers go to the network library's texts.
class CLobbyClientNetStringSink final : public Wirra::INetStringSink
{
public:
    bool GetFormatText(Base::CString& strOut, uint16_t id, const Wirra::CNetString& params) override;
    void OnDataError(void* pUnused, const Base::CString& strText) override;
    bool OnSpecialText(void*, void*, void*, void*) override { return false; }

    static CLobbyClientNetStringSink& Get();
};

// The narrow text of a lobby text id, or null outside 126..209 and for the ids without a text.
const char* GetLobbyTextFormat(int id);
// The duration of id 198 from a number of seconds: "1 days, 1 hours, 1 minutes, 1 seconds".
Base::CString FormatLobbyBanDuration(int secDuration);

} // namespace Tethra
