// The lobby's texts by number (126..209) and the duration of a ban.
#include "Tethra/LobbyClient.h"
#include "Tethra/NetStrings.h"

#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <string>

namespace Tethra
{

namespace
{

// Changing this shifts which text each id gets: id 132 reads entry 6, the plain "%s".
constexpr int c_idFirstLobbyText = 126;

// Indexed by id - 126; null where an id has no text.
const char* const s_aszLobbyTexts[] = {
    nullptr, // 126
    nullptr, // 127
    "Same player logged on with a new connection.",
    nullptr, // 129
    nullptr, // 130
    nullptr, // 131
    "%s",
    "Please report this problem to Quellmoor Games support.",
    nullptr, // 134: the server's "failed."
    "unknown.",
    "Welcome",
    "There are %s channels available.",
    "Channel %s is available.",
    "%s is available.",
    "The Lobby Server was recently restarted.  It may take a few minutes for players to reenter.",
    "The Lobby is usually quiet around this time of day.  If you try back at a different time, there should be "
    "more players on-line.",
    "%s booted you from the lobby server for a period of %s minutes.",
    "%s has banned you from the lobby server for a period of %s hours.",
    "%s has banned %s from the lobby server for a period of %s hours.",
    "%s booted %s from the lobby server for a period of %s minutes.",
    "This private warning was sent to %s:",
    "%s has issued you a warning.  %s is a lobby moderator and has the power to ban you from playing online.",
    "%s was booted for hacking.",
    "%s's computer sent bad data to the server.",
    nullptr, // 150
    "Failed: That slash command is not available while you are in a game.",
    "Failed: That slash command is reserved for lobby moderators.",
    "Failed: That slash command cannot be applied to yourself.",
    "Failed: That slash command cannot be applied players already in a game.",
    "Failed: %s is not online.  That slash command only works with players currently online.",
    "Failed: That slash command only works with players in your channel.  That player is in %s.",
    "Failed: Please try that slash command again in a moment.",
    "Failed: That command is reserved for players of rank %s or higher.",
    "Failed: The format of the command is not correct: %s",
    "%s changed the game title to %s",
    "title of %s not allowed",
    "Clan Win #%d caused your clan's rating to rise from %2.2f to %2.2f",
    "Clan Loss #%d caused your clan's rating to go from %2.2f to %2.2f",
    "Game was not rated because server could not validate results. %s",
    "Your personal clan rating has gone from %2.2f to %2.2f",
    "Your rating for 1v1 games has gone from %2.2f to %2.2f",
    "Your rating for FFA games has gone from %2.2f to %2.2f",
    "Your rating for team games has gone from %2.2f to %2.2f",
    "You earned one rank point for playing in a game with newcomers.",
    "You earned rank points for playing in a game with newcomers.",
    "%s has earned a medal: %s",
    "%s has earned a medal: %s",
    "%s is currently full. The max channel size is %d players.",
    "You cannot change channels yet, please wait a few seconds and try again.",
    "Failed: channel already exists.",
    "Too many recent chats.",
    "Lobby is empty.",
    "Chat Failed: Please wait until the Server moves you back to the Lobby.",
    "Failed to send chat to %s",
    "%s is offline or does not exist",
    "%s does not exist",
    "%s is in %s on %s",
    "%s is in the lobby of %s",
    "%s: wins %d, losses %d, disconnects %d, overall rating %1.2f",
    "%s: 1v1 %1.2f, small %1.2f, med %1.2f, large %1.2f",
    "%s: FFA %1.2f, TFFA %1.2f, clan %1.2f",
    "Players = %d (%d in lobbies); Games = %d (%d open)",
    "You received a disconnect for a game you were previously playing in.",
    "You received a disconnect for a game you were previously playing in.  Your rating has been penalized.",
    "%s is friends with %s.",
    "%s is friends with %s and %s.",
    "%s is friends with %s other players in this game.",
    "The name %s has already been taken, please choose another.",
    "Failed to create a new account. Internal Database error. %s",
    "Name cannot contain the character %s",
    "Internal database error.  %s",
    "Network data error.  %s",
    "You are banned from the lobby for the next %s.",
    "Your game balance file is not official.  Click OK to download the the latest game balance data.",
    "Your chosen player name is too long.",
    "Your chosen password is too long.",
    "Name cannot have any spaces in it.",
    "Name must have has at least four letters.",
    "Name cannot start with %s",
    "Name cannot contain %s",
    "Name cannot be %s",
    nullptr, // 207
    nullptr, // 208
    "Please welcome newcomer %s to the Grunk Community.",
};

constexpr int c_cLobbyTexts = int(sizeof(s_aszLobbyTexts) / sizeof(s_aszLobbyTexts[0]));
// The span 126..209 makes 84 entries. A dropped entry, or a lost comma that joins two neighbouring
// texts into one, changes the count and stops the build. Two swapped entries keep the count and
// are not caught, so the order has to be checked by hand.
static_assert(c_cLobbyTexts == 209 - c_idFirstLobbyText + 1);

// The separator goes in front of a part and only when the string already holds one, so the result
// has no leading or trailing comma whichever unit comes first. The unit is printed as given, which
// is why a count of one still reads "1 days".
void AppendDurationPart(std::string& str, const char* pszUnit, int n)
{
    if (!str.empty())
        str += ", ";
    str += std::to_string(n) + " " + pszUnit;
}

} // namespace

// Callers must be ready for null, which stands both for an id outside the table and for an entry
// without a text.
const char* GetLobbyTextFormat(int id)
{
    constexpr int c_idFailed = 134;
    // This has to come before the table lookup, because the entry of 134 is null and would
    // otherwise be reported as having no text.
    if (id == c_idFailed)
        return GetServerTextFormat(26);
    // The index is signed so that ids below the range turn negative and fail the first test: id
    // 100 gives -26. Id 210 gives 84, equal to the count, and fails the second.
    int i = id - c_idFirstLobbyText;
    if (i < 0 || i >= c_cLobbyTexts)
        return nullptr;
    BASE_ASSERT_TEXT(i >= 0 && i < c_cLobbyTexts, "i >= 0 && i < SizeOfArray(asz)");
    return s_aszLobbyTexts[i];
}

// Each unit is tested by its total and not by its remainder, so once one part is printed all
// smaller ones follow, even at zero: 86400 gives "1 days, 0 hours, 0 minutes, 0 seconds", while 59
// gives "59 seconds". Zero or a negative number passes none of the tests and gives an empty
// string.
Base::CString FormatLobbyBanDuration(int secDuration)
{
    int s = secDuration;
    std::string str;
    int cDays = s / 86400;
    if (cDays >= 1)
        AppendDurationPart(str, "days", cDays);
    // This is the total number of hours, days included. For 90061 seconds it is 25, and taking off
    // 1 * 24 prints 1.
    int cHours = s / 3600;
    if (cHours > 0)
        AppendDurationPart(str, "hours", cHours - cDays * 24);
    // The same 90061 seconds hold 1501 whole minutes; less 25 * 60 that leaves 1.
    if (s / 60 > 0)
        AppendDurationPart(str, "minutes", s / 60 - cHours * 60);
    if (s > 0)
        AppendDurationPart(str, "seconds", s % 60);
    Base::CString strOut;
    strOut.SetFromAnsiString(Base::CAnsiString(str.c_str()), false);
    return strOut;
}

// Ids without a text of their own, including the null entries inside the range, are passed on to
// the base class, whose result is returned unchanged. For the others the format is filled from
// params and the answer is true.
bool CLobbyClientNetStringSink::GetFormatText(Base::CString& strOut, uint16_t id, const Wirra::CNetString& params)
{
    const char* pszFormat = GetLobbyTextFormat(id);
    if (pszFormat == nullptr)
        return INetStringSink::GetFormatText(strOut, id, params);
    strOut = Wirra::FormatNetText(pszFormat, params);
    return true;
}

// The error is only traced. Nothing is passed back to the caller, so reading goes on or stops by
// the caller's own checks.
void CLobbyClientNetStringSink::OnDataError(void*, const Base::CString& strText)
{
    BASE_TRACE(11, 1, u"Data error while reading network string: %s\n", strText.c_str());
}

// The one sink is built on the first call and lives until the program ends, so callers may keep
// the reference. The class has no fields of its own, so sharing it carries nothing from one text
// to the next.
CLobbyClientNetStringSink& CLobbyClientNetStringSink::Get()
{
    static CLobbyClientNetStringSink s_sink;
    return s_sink;
}

} // namespace Tethra
