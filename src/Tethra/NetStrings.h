// The texts a game server sends its clients by number (26..106), and the text sink that turns
// such a number into the text shown. Other numbers fall through to the network library's texts.
#pragma once

#include "outside/Wirra/NetString.h"

namespace Tethra
{

class CGameServerToClientNetStringSink final : public Wirra::INetStringSink
{
public:
    bool GetFormatText(Base::CString& strOut, uint16_t id, const Wirra::CNetString& params) override;
    void OnDataError(void* pUnused, const Base::CString& strText) override;
    bool OnSpecialText(void*, void*, void*, void*) override { return false; }

    // The one instance that the game client consults.
    static CGameServerToClientNetStringSink& Get();
};

// The narrow text of a server text id, or null outside 26..106.
const char* GetServerTextFormat(int id);

} // namespace Tethra
