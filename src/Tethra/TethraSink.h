// The front end's multiplayer sink, reached through g_pSink; a do-nothing stand-by takes its place
// while no front end is attached, so the library can always call it.
#pragma once

#include "GameBase/GameSettings.h"
#include "base/CString.h"

namespace Game
{
struct SPos;
}

namespace Tethra
{

class ITethraSink
{
public:
    // A text for the user; idPlayer -1 for the library's own texts.
    virtual void ShowMessage(const Base::CString& /*strText*/, int /*idPlayer*/) {}
    // A player left the game; the reason is a quit reason of the server.
    virtual void OnPlayerQuit(int /*idPlayer*/, int /*nReason*/) {}
    // A network player quit inside a round, after the game client heard of it through
    // OnPlayerQuit: the game player has timed out.
    virtual void OnNetPlayerQuit(int /*idPlayer*/, int /*nReason*/) {}
    // A player's game went out of sync; first without a name, then with the player's name.
    virtual void OnOutOfSync(const Base::CString& /*strPlayerName*/) {}
    // Whether the user hides what the player shows (flares among it).
    virtual bool IsPlayerFiltered(int /*idPlayer*/) { return false; }
    // The download of a saved game reached the packet (of the count).
    virtual void OnSaveProgress(int /*iPacket*/, int /*cPackets*/) {}
    // A player's flare on the map.
    virtual void OnFlare(int /*idPlayer*/, const Game::SPos& /*pos*/, int /*nKind*/) {}
    // A flag one player raised about another (its meaning is the front end's).
    virtual void OnPlayerSignal(const Game::SGameSettings::SPlayer& /*from*/, const Game::SGameSettings::SPlayer& /*to*/,
                                bool /*bFlag*/)
    {
    }
    // A rank notice of the server: kind, value, four fractions (-1 when not sent), extra value
    // and rank points (-1 when not sent).
    virtual void OnRankNotice(int /*nKind*/, int /*nValue*/, const float* /*pafFractions*/, int /*nExtra*/,
                              float /*fPoints*/)
    {
    }

protected:
    ~ITethraSink() = default;
};

extern ITethraSink* g_pSink;
// Puts the stand-by back when psink is null.
void SetTethraSink(ITethraSink* psink);

} // namespace Tethra
