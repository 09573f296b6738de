/*
 * Keeps one process-wide list of live per-player tables: construction adds a table, Unregister or
 * destruction takes it out, and a destroyed player's id goes to those still listed.
 */
#include "Game/Players/TableByPlayer.h"

#include "outside/Base/Assert.h"

namespace Game
{

namespace
{

Base::TList<CTableByPlayer>& Registry()
{
    // Built on first use, so a table constructed during static initialization finds it ready.
    static Base::TList<CTableByPlayer> s_aTables;
    return s_aTables;
}

int s_idNextTable = 1;

} // namespace

CTableByPlayer::CTableByPlayer() : m_idTable(s_idNextTable++)
{
    Registry().Add(this);
}

CTableByPlayer::~CTableByPlayer()
{
    Unregister();
}

void CTableByPlayer::Unregister()
{
    // After an early Unregister the destructor's call ends here.
    if (!m_bRegistered)
        return;
    m_bRegistered = false;
    const bool b = Registry().Remove(this);
    BASE_ASSERT_TEXT(b, "b");
}

void CTableByPlayer::OnPlayerDestroyed(int idPlayer)
{
    // A drop may destroy an owner whose table leaves the registry: walk a copy.
    const Base::TList<CTableByPlayer> aTables(Registry());
    for (int i = 0; i < aTables.Count(); ++i)
        if (Registry().Contains(aTables[i]))
            aTables[i]->DropPlayer(idPlayer);
}

const Base::TList<CTableByPlayer>& CTableByPlayer::Tables()
{
    return Registry();
}

void CTableByPlayer::OnGameCreated()
{
    BASE_ASSERT_TEXT(Registry().Count() == 0, "g_aByPlayerTables.Count() == 0");
    s_idNextTable = 1;
}

} // namespace Game
