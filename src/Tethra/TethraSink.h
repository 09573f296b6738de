// The front end's multiplayer sink, reached through g_pSink; a do-nothing stand-by takes its place
// while no front end is attached, so the library can always call it.
#pragma once

#include "base/CString.h"

namespace Tethra
{

class ITethraSink
{
public:
    // A text for the user; idPlayer -1 for the library's own texts.
    virtual void ShowMessage(const Base::CString& /*strText*/, int /*idPlayer*/) {}
    // A player left the game; the reason is a quit reason of the server.
    virtual void OnPlayerQuit(int /*idPlayer*/, int /*nReason*/) {}
    // A player's game went out of sync; first without a name, then with the player's name.
    virtual void OnOutOfSync(const Base::CString& /*strPlayerName*/) {}

protected:
    ~ITethraSink() = default;
};

extern ITethraSink* g_pSink;
// Puts the stand-by back when psink is null.
void SetTethraSink(ITethraSink* psink);

} // namespace Tethra
