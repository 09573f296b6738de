/*
 * Turns the numbered texts of a game server into the words a client shows. The sink's
 * GetFormatText asks GetServerTextFormat for the pattern behind a number, lets the network library
 * fill in the parameters and hands the finished string back; a number outside the table goes on to
 * the base class. The table is constant and the sink holds no data, so a lookup changes only the
 * caller's string. The coupling to keep is position: an entry's place in the table is what ties it
 * to its number.
 */
#include "Tethra/NetStrings.h"

#include "outside/Base/Assert.h"

namespace Tethra
{

namespace
{

// Subtracted from an id to get its table index: id 30 becomes 4, the text about the lost lobby
// connection. Another value here would shift all texts against the numbers that servers send.
constexpr int c_idFirstServerText = 26;

// Indexed by id - 26; the ids 50, 51, 63 and 64 are not used.
const char* const s_aszServerTexts[] = {
    "failed.",
    "Game Server reconnected to Lobby.",
    "The Lobby Server is restarting.",
    "The Lobby Server has shut down.",
    "Game Server lost connection to Lobby.",
    "Game Server is no longer connected to Lobby.",
    "The Game Server has crashed!",
    "If you run this server, please send its ErrorReport.zip to Quellmoor Games.",
    "The Game Server Admin is now allowing new games to be created on this server.",
    "The Game Server Admin is no longer allowing new games to be created on this server.",
    "This Game Server is not allowing new games to be created on it at this time.",
    "This Game Server is not connected to the lobby.",
    "Could not create a game on the specified Game Server.  That Game Server lost its connection with the "
    "Lobby.",
    "The game host just added a password to this game.  If you know the password, try again and you will be "
    "prompted.",
    "Password was incorrect.",
    "%s failed to enter the correct password.",
    "Could not create a game on the specified Game Server.  That Game Server does not have room for at least "
    "another %d connections.",
    "You must belong to a clan in order to enter this game.",
    "%s failed to join because player is not in a clan.",
    "This game has a rating requirement of %d.  Your rating is %0.2f",
    "%s failed to join because player's rating is only %0.2f.",
    "The game you tried to join no longer exists.",
    "You cannot enter this game because you have another instance of Grunk in this game.  If this is not the "
    "case, just wait a few minutes and try again.",
    "The game server was not allowed to accept you at this time.  Try again later, or try another game "
    "server.",
    "",
    "",
    "Failed to create game.  Try again later, or try another Game Server.",
    "Failed to create game.  Try again later, or try another Game Server.",
    "The game you tried to join is full.",
    "%s failed to join this game because it is full.",
    "setting was already that.",
    "failed, game already launched.",
    "This command is reserved for the game host.  Current host is %s",
    "Host is allowing Super Guns.",
    "Host is not allowing Super Guns using /sgun off",
    "Host is allowing enemy players to be known using /enemynames on",
    "Enemy players' identity will not be known.",
    "",
    "",
    "Host enabled practice mode using /practice on (game will not be rated)",
    "Host disabled practice mode using /practice off",
    "Host declared this a clan match using /clanmatch on",
    "Host turned off clan match mode.",
    "Host is requiring all new players to have a rating of at least %d.",
    "Host turned off min rating requirement.",
    "failed, password must be 20 characters or less",
    "To create a password, type the password after \"/password\"",
    "Password has been removed",
    "Game is password protected",
    "Password has been updated",
    "failed, game server not connected to lobby.",
    "Failed to send message to %s",
    "%s will be given a disconnect stat and receive a rating penalty for %s.",
    "%s will be given a disconnect stat for %s.",
    "resigning too early in the game",
    "leaving too early",
    "Game will not be rated because %s left the game before %s of game time had elapsed.",
    "Game will not be rated because too many people have dropped.",
    "Cannot start game: too many players.",
    "Cannot start game:",
    "Cannot start game: %s is not ready.",
    "Cannot start game, players are not ready: %s",
    "Can't pause--none left.",
    "You have one pause remaining.",
    "You have %s pauses remaining.",
    "Pause will be protected for up to %d seconds.",
    "Pause can't be overridden for another %s seconds.",
    "%s joined the game",
    "%s changed teams",
    "host changed team for %s",
    "host changed race for %s",
    "host added a CPU",
    "host changed difficulty for %s",
    "host removed a CPU",
    "host changed game settings",
    "%s is not ready",
    "Too many recent flares.",
    "%s has entered the game.",
    "Game did not last long enough to be rated.",
    "Inconsistant victory results!  Someone could be be using a hacked game client.",
    "These players reported victory, but they weren't all on the same team:",
};

// Taken from the array itself, so the range check in GetServerTextFormat follows the table.
constexpr int c_cServerTexts = int(sizeof(s_aszServerTexts) / sizeof(s_aszServerTexts[0]));
// Both ends count, so 26 to 106 makes 81 entries. A dropped entry, or a missing comma that joins
// two neighbouring literals, stops the build here. Two entries that trade places do not, since
// only the count is compared.
static_assert(c_cServerTexts == 106 - c_idFirstServerText + 1);

} // namespace

// Unused ids inside the range have entries of their own, so they yield a pointer and not null. The
// result points to static storage; the caller must not free it.
const char* GetServerTextFormat(int id)
{
    int i = id - c_idFirstServerText;
    // The index is signed so that both ends can be tested: id 25 gives -1 and is refused, 106
    // gives 80, the last entry, and 107 gives 81 and is refused.
    if (i < 0 || i >= c_cServerTexts)
        return nullptr;
    return s_aszServerTexts[i];
}

bool CGameServerToClientNetStringSink::GetFormatText(Base::CString& strOut, uint16_t id,
                                                     const Wirra::CNetString& params)
{
    const char* pszFormat = GetServerTextFormat(id);
    if (pszFormat == nullptr)
        return INetStringSink::GetFormatText(strOut, id, params);
    // The parameters must suit the entry in kind and order: id 45, for instance, has a %d followed
    // by a %0.2f.
    strOut = Wirra::FormatNetText(pszFormat, params);
    return true;
}

void CGameServerToClientNetStringSink::OnDataError(void*, const Base::CString& strText)
{
    // The error ends in the trace; the sink keeps no record of it.
    BASE_TRACE(11, 1, u"Data error while reading network string: %s\n", strText.c_str());
}

CGameServerToClientNetStringSink& CGameServerToClientNetStringSink::Get()
{
    // Built by the first call; the language makes sure that only one thread builds it when several
    // arrive together.
    static CGameServerToClientNetStringSink s_sink;
    return s_sink;
}

} // namespace Tethra
