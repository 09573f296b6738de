// The values of the switches that steer a run, checked before anything starts: a value a switch
// does not take (or none) ends the run with a message naming the switch and what it takes, rather
// than a run that never ends or plays something else than asked.
#include "Main/Main.h"

#include "Bedrox/Application.h"
#include "GameBase/GameSettings.h"
#include "outside/GFX/GFX.h"

#include <climits>

namespace
{

struct SSwitchRange
{
    const char16_t* pszSwitch;
    long long nMin;
    long long nMax;
    const char16_t* pszWord; // a word taken besides the numbers, or null
    const char16_t* pszTakes;
};

const SSwitchRange c_aSwitchRanges[] = {
    {u"-speed", 1, GFX::c_nMaxGameSpeed, u"max", u"game ticks per second from 1 to 100000, or max"},
    {u"-ticks", 0, INT_MAX, nullptr, u"a game tick from 0 on"},
    {u"-players", 1, Game::c_cMaxPlayerSlots, nullptr, u"a number of players from 1 to 32"},
    {u"-seed", 1, 65535, nullptr, u"a seed from 1 to 65535"},
    {u"-port", 0, 65535, nullptr, u"a port from 0 to 65535"},
    {u"-silence", 1, 3600, nullptr, u"a number of seconds from 1 to 3600"},
    {u"-expect", 1, Game::c_cMaxPlayerSlots, nullptr, u"a number of players from 1 to 32"},
    {u"-cpus", 0, Game::c_cMaxPlayerSlots - 1, nullptr, u"a number of computer players from 0 to 31"},
    {u"-resignat", 0, INT_MAX, nullptr, u"a game tick from 0 on"},
    {u"-autoplaydifficulty", 1, 3, nullptr, u"a difficulty from 1 to 3"},
    // A side outside 96 .. 512 is clamped to it; a value that is no number is refused.
    {u"-mapsize", INT_MIN, INT_MAX, nullptr, u"a map side in tiles (96 to 512)"},
};

// The game modes' counts: a value is optional (the next switch is none), but one given is a count.
struct SModeSwitch
{
    const char16_t* pszSwitch;
    const char16_t* pszTakes;
};

const SModeSwitch c_aModeSwitches[] = {
    {u"-sgun", u"a number of super guns from 1 on, or no value"},
    {u"-ctf", u"a number of flags to capture from 1 on, or no value"},
    {u"-football", u"a number of goals from 1 on, or no value"},
};

// Decimal digits with an optional sign, nothing else, within the range.
bool IsNumberInRange(const Base::CString& str, long long nMin, long long nMax)
{
    int i = str.Length() > 0 && (str[0] == u'-' || str[0] == u'+') ? 1 : 0;
    if (i == str.Length() || str.Length() - i > 12)
        return false;
    long long n = 0;
    for (; i < str.Length(); ++i)
    {
        if (str[i] < u'0' || str[i] > u'9')
            return false;
        n = n * 10 + (str[i] - u'0');
    }
    if (str[0] == u'-')
        n = -n;
    return n >= nMin && n <= nMax;
}

// -autoplay hands this machine's slot to a computer player, so it needs a game that this
// command line launches: a joined, hosted or replayed game has its slots from elsewhere.
bool IsAutoPlayWithoutOwnLaunch(Bedrox::IApplication& app)
{
    if (!app.HasArg(u"-autoplay"))
        return false;
    bool bLaunch = app.HasArg(u"-launch") || app.HasArg(u"-launchmission");
    bool bElsewhere = app.HasArg(u"-join") || app.HasArg(u"-host") || app.HasArg(u"-replay");
    return !bLaunch || bElsewhere;
}

} // namespace

Base::CString FindBadSwitchValue()
{
    Bedrox::IApplication* pApp = Bedrox::g_pApp;
    if (!pApp)
        return Base::CString();
    if (IsAutoPlayWithoutOwnLaunch(*pApp))
        return Base::CString(u"-autoplay plays a game this command line launches: it needs -launch or "
                             u"-launchmission, and no -join, -host or -replay.");
    // Nothing can restore a saved game, so a game asked to start from one is refused before any
    // client is told to load it.
    if (pApp->HasArg(u"-load"))
        return Base::CString(u"-load cannot be used: saved games are not supported.");
    for (const SSwitchRange& range : c_aSwitchRanges)
    {
        if (!pApp->HasArg(range.pszSwitch))
            continue;
        const char16_t* pszValue = pApp->GetArgValue(range.pszSwitch);
        Base::CString strValue = pszValue ? Base::CString(pszValue) : Base::CString();
        if (range.pszWord && strValue.Length() > 0 && strValue.CompareNI(range.pszWord, 64) == 0)
            continue;
        if (IsNumberInRange(strValue, range.nMin, range.nMax))
            continue;
        Base::CString strText(range.pszSwitch);
        strText += strValue.IsEmpty() ? Base::CString(u" needs a value") : u" does not take \"" + strValue + u"\"";
        return strText + u": it takes " + range.pszTakes + u".";
    }
    if (pApp->HasArg(u"-replay") && !pApp->GetArgValue(u"-replay"))
        return Base::CString(u"-replay needs a value: it takes a recording file.");
    for (const SModeSwitch& mode : c_aModeSwitches)
    {
        const char16_t* pszValue = Game::SGameSettings::GetGameModeSwitchValue(mode.pszSwitch);
        if (!pApp->HasArg(mode.pszSwitch) || !pszValue || IsNumberInRange(Base::CString(pszValue), 1, INT_MAX))
            continue;
        return Base::CString(mode.pszSwitch) + u" does not take \"" + pszValue + u"\": it takes " + mode.pszTakes +
               u".";
    }
    return Base::CString();
}
