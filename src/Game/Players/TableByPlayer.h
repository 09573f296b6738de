// Tables with one entry per player, kept by the code that uses them (a pipe network's asset
// networks, the move manager's per-player path maps). Every table registers in one global set
// when it is made and leaves it when it goes; a destroyed player is dropped from every
// registered table, in the order the tables registered, so no table keeps a gone player's entry.
//
//   TTableByPlayer<CAssetNetwork> m_aNetworks{&DestroyNetwork};
//   m_aNetworks.SetAt(idPlayer, pNetwork);      // the cell must be empty
//   CAssetNetwork* p = m_aNetworks.Get(idPlayer);
//   CTableByPlayer::OnPlayerDestroyed(idPlayer); // every table drops the player's entry
#pragma once

#include "base/List.h"

#include <vector>

namespace Game
{

class CTableByPlayer
{
public:
    CTableByPlayer(const CTableByPlayer&) = delete;
    CTableByPlayer& operator=(const CTableByPlayer&) = delete;

    // The table's number, taken from a counter that restarts at 1 with each game.
    int GetTableId() const { return m_idTable; }
    // Whether the table holds an entry for the player.
    virtual bool HasEntryFor(int idPlayer) const = 0;

    // Every registered table drops the player's entry.
    static void OnPlayerDestroyed(int idPlayer);
    // The registered tables, in the order they registered.
    static const Base::TList<CTableByPlayer>& Tables();
    // Game creation: no table may be left from the last game; the counter restarts at 1.
    static void OnGameCreated();

    // Leaves the registry early (an owner flagged for late deletion); the destructor does it
    // otherwise.
    void Unregister();

protected:
    CTableByPlayer();
    virtual ~CTableByPlayer();
    virtual void DropPlayer(int idPlayer) = 0;

private:
    int m_idTable;
    bool m_bRegistered = true;
};

// A table of T by player id. The drop function ends a dropped entry (destroys or releases it);
// it may clear the cell itself through the owner's own removal.
template <class T> class TTableByPlayer final : public CTableByPlayer
{
public:
    using PFN_DROP = void (*)(T* p);

    explicit TTableByPlayer(PFN_DROP pfnDrop) : m_pfnDrop(pfnDrop) {}

    T* Get(int idPlayer) const
    {
        return idPlayer >= 0 && idPlayer < Slots() ? m_apItems[size_t(idPlayer)] : nullptr;
    }
    // False, with nothing changed, when the cell is taken or the id is negative.
    bool SetAt(int idPlayer, T* p)
    {
        if (idPlayer < 0 || Get(idPlayer))
            return false;
        if (idPlayer >= Slots())
            m_apItems.resize(size_t(idPlayer) + 1, nullptr);
        m_apItems[size_t(idPlayer)] = p;
        return true;
    }
    // The entry of the cell, which is then empty.
    T* Take(int idPlayer)
    {
        T* p = Get(idPlayer);
        if (p)
            m_apItems[size_t(idPlayer)] = nullptr;
        return p;
    }
    int Slots() const { return int(m_apItems.size()); }
    T* At(int i) const { return m_apItems[size_t(i)]; }
    // The entries in player-id order, empty cells left out.
    std::vector<T*> Entries() const
    {
        std::vector<T*> ap;
        for (T* p : m_apItems)
            if (p)
                ap.push_back(p);
        return ap;
    }
    void Clear() { m_apItems.clear(); }

    bool HasEntryFor(int idPlayer) const override { return Get(idPlayer) != nullptr; }

private:
    void DropPlayer(int idPlayer) override
    {
        if (T* p = Get(idPlayer))
        {
            m_pfnDrop(p);
            Take(idPlayer);
        }
    }

    PFN_DROP m_pfnDrop;
    std::vector<T*> m_apItems;
};

} // namespace Game
