// Settings for a launch straight from the command line, without the lobby: a mission or campaign
// stage always, and in debug mode the seed, map type and side, teams, game mode and computer players.
#include "Bedrox/Application.h"
#include "Game/Game.h"
#include "GameBase/DebugBuildTimes.h"
#include "GameBase/DebugMapSide.h"
#include "GameBase/DebugWeakling.h"
#include "GameBase/GameSettings.h"

#include <algorithm>
#include <vector>

namespace Game
{

namespace
{

bool IsSeparator(char16_t ch)
{
    return ch == u'\\' || ch == u'/';
}

// The index of the last '\' or '/', or -1.
int FindLastSeparator(const Base::CString& str)
{
    for (int i = str.Length() - 1; i >= 0; --i)
        if (IsSeparator(str[i]))
            return i;
    return -1;
}

// The file name without its extension (the text from its last '.').
Base::CString GetNoExtensionPart(const Base::CString& strFileName)
{
    for (int i = strFileName.Length() - 1; i >= 0; --i)
        if (strFileName[i] == u'.')
            return strFileName.Substring(0, i);
    return strFileName;
}

bool IsCampaignsFolder(const Base::CString& strFolder)
{
    static const char16_t c_szCampaigns[] = u"campaigns";
    const int cch = int(sizeof(c_szCampaigns) / sizeof(char16_t)) - 1;
    const int cchFolder = strFolder.Length();
    if (cchFolder < cch)
        return false;
    Base::CString strTail = strFolder.Substring(cchFolder - cch);
    if (strTail.CompareNI(c_szCampaigns, cch) != 0)
        return false;
    return cchFolder == cch || IsSeparator(strFolder[cchFolder - cch - 1]);
}

// A mission in <...>\campaigns\<name>\ belongs to the campaign <name>.
Base::CString FindCampaignOfMission(const Base::CString& strMissionPath)
{
    Base::CString strFolder = strMissionPath.GetPathPart();
    if (strFolder.IsEmpty())
        return Base::CString();
    strFolder.Truncate(strFolder.Length() - 1);
    int iSeparator = FindLastSeparator(strFolder);
    if (iSeparator < 0)
        return Base::CString();
    if (!IsCampaignsFolder(strFolder.Substring(0, iSeparator)))
        return Base::CString();
    return strFolder.Substring(iSeparator + 1);
}

int ArgInt(const char16_t* pszSwitch)
{
    return Bedrox::g_pApp->GetArgString(pszSwitch).CastToInt();
}

bool HasArgValue(const char16_t* pszSwitch)
{
    return Bedrox::g_pApp->GetArgValue(pszSwitch) != nullptr;
}

// The map type switches in the order they are tested: the last one present wins.
struct SMapSwitch
{
    const char16_t* pszSwitch;
    int nMapType;
};
const SMapSwitch c_aMapSwitches[] = {
    {u"-barren", SGameSettings::MT_BARREN},
    {u"-flatmap", SGameSettings::MT_BARREN},
    {u"-mesa", SGameSettings::MT_MESAS},
    {u"-mesas", SGameSettings::MT_MESAS},
    {u"-wheelwar", SGameSettings::MT_WHEEL_OF_WAR},
    {u"-wheelofwar", SGameSettings::MT_WHEEL_OF_WAR},
    {u"-wheel", SGameSettings::MT_WHEEL_OF_WAR},
    {u"-trenches", SGameSettings::MT_TRENCHES},
    {u"-kpass", SGameSettings::MT_KHYBER_PASS},
    {u"-gorge", SGameSettings::MT_ICE_GORGE},
    {u"-star", SGameSettings::MT_ICE_GORGE},
    {u"-valleys", SGameSettings::MT_TWISTED_VALLEYS},
    {u"-canyon", SGameSettings::MT_TWISTED_CANYONS},
    {u"-canyons", SGameSettings::MT_TWISTED_CANYONS},
    {u"-evenvalleys", SGameSettings::MT_VALLEYS},
    {u"-craters", SGameSettings::MT_CRATERS},
    {u"-volcano", SGameSettings::MT_VOLCANO},
    {u"-branches", SGameSettings::MT_LABYRINTH},
    {u"-laby", SGameSettings::MT_LABYRINTH},
};

// The difficulties "-difficulties 1,3,2" gives the computer slots in order, each held to 1 .. 3;
// empty when the switch is absent. Slots beyond the list take its last value.
std::vector<int> DifficultiesFromSwitch(Bedrox::IApplication& app)
{
    std::vector<int> a;
    const char16_t* psz = app.GetArgValue(u"-difficulties");
    for (; psz && *psz; ++psz)
        if (*psz >= u'0' && *psz <= u'9')
            a.push_back(std::clamp(int(*psz - u'0'), 1, 3));
    return a;
}

// The map side of the debug switches, or 0 when none is given.
int MapSideFromSwitches(Bedrox::IApplication& app)
{
    if (const char16_t* pszSize = app.GetArgValue(u"-mapsize"))
    {
        int n = Base::CString(pszSize).CastToInt();
        return n < 96 ? 96 : (n > 512 ? 512 : n);
    }
    if (app.HasArg(u"-supermap"))
        return 256;
    if (app.HasArg(u"-bigmap"))
        return 224;
    if (app.HasArg(u"-medmap"))
        return 160;
    if (app.HasArg(u"-tinymap"))
        return 96;
    return 0;
}

} // namespace

const char16_t* SGameSettings::GetGameModeSwitchValue(const char16_t* pszSwitch)
{
    const char16_t* pszValue = Bedrox::g_pApp ? Bedrox::g_pApp->GetArgValue(pszSwitch) : nullptr;
    // "-5" is a value (refused as a count); "-speed" is the next switch.
    const bool bSwitch = pszValue && pszValue[0] == u'-' && !(pszValue[1] >= u'0' && pszValue[1] <= u'9');
    return bSwitch ? nullptr : pszValue;
}

void SGameSettings::ApplyCommandLineCheats()
{
    Bedrox::IApplication* pApp = Bedrox::g_pApp;
    SMapInfo& map = core.mapInfo;

    if (HasArgValue(u"-stage"))
        map.iStage = ArgInt(u"-stage");
    if (const char16_t* pszMission = pApp->GetArgValue(u"-mission"))
    {
        Base::CString strPath(pszMission);
        core.nMapType = MT_CUSTOM;
        map.strName = GetNoExtensionPart(strPath.GetFileNamePart());
        map.cMaxPlayers = 32;
        map.strCampaign = pApp->GetArgString(u"-campaign");
        if (map.strCampaign.IsEmpty())
            map.strCampaign = FindCampaignOfMission(strPath);
        if (pApp->HasArg(u"-scrimmage"))
            map.bScrimmage = true;
        else if (pApp->HasArg(u"-notscrimmage"))
            map.bScrimmage = false;
    }

    if (!CGame::IsDebugMode())
        return;

    if (HasArgValue(u"-seed"))
        core.nSeed = uint16_t(ArgInt(u"-seed"));
    core.bDebugMode = true;

    if (map.strName.IsEmpty())
    {
        core.nMapType = MT_TWISTED_VALLEYS;
        for (const SMapSwitch& mapSwitch : c_aMapSwitches)
            if (pApp->HasArg(mapSwitch.pszSwitch))
                core.nMapType = mapSwitch.nMapType;
    }
    if (core.nMapType == MT_KHYBER_PASS)
        core.bTeammatesTogether = true;
    // The side goes into the settings, so the game's peers and its recording make the same map.
    if (map.strName.IsEmpty())
        if (int nSide = MapSideFromSwitches(*pApp))
            SetDebugMapSide(*this, nSide);
    SetDebugBuildsSlow(*this, pApp->HasArg(u"-buildslow") || pApp->HasArg(u"-slowbuild"));
    SetDebugWeakling(*this, pApp->HasArg(u"-weakling"));

    if (HasArgValue(u"-teams"))
    {
        int cTeams = ArgInt(u"-teams");
        core.cMaxTeams = uint8_t(cTeams < 2 ? 2 : cTeams > c_cMaxTeams ? c_cMaxTeams : cTeams);
    }

    // A count below 1 or no number never reaches here: the switch checks at start-up refuse it.
    auto modeCount = [](const char16_t* pszSwitch, int nDefault)
    {
        const char16_t* pszValue = GetGameModeSwitchValue(pszSwitch);
        return pszValue ? Base::CString(pszValue).CastToInt() : nDefault;
    };
    if (pApp->HasArg(u"-sgun"))
    {
        core.nGameType = GT_SUPER_GUN;
        SetCountOfSuperguns(modeCount(u"-sgun", 2));
    }
    else if (pApp->HasArg(u"-ctf"))
    {
        core.nGameType = GT_CAPTURE_THE_FLAG;
        SetFlagsToCaptureCount(modeCount(u"-ctf", 10));
    }
    else if (pApp->HasArg(u"-football"))
    {
        core.nGameType = GT_FOOTBALL;
        SetFootballGoalsCount(modeCount(u"-football", 1));
    }

    // n counts the player launching the game too, so computers fill slots 1 .. n - 1; a game
    // holds no more than c_cMaxPlayerSlots whatever the switch asks for.
    int cPlayers = pApp->HasArg(u"-launch") ? 2 : 0;
    if (HasArgValue(u"-players"))
    {
        int cAsked = ArgInt(u"-players");
        if (cAsked > cPlayers)
            cPlayers = cAsked;
    }
    if (cPlayers > c_cMaxPlayerSlots)
        cPlayers = c_cMaxPlayerSlots;
    for (int i = 1; i < cPlayers; ++i)
    {
        SPlayer player;
        player.strName = Base::CString(10, u"CPU%d", i);
        player.bComputer = true;
        player.iDifficulty = 3;
        aPlayers.Add(player);
    }
    // Ours, after the computer slots are made: their difficulties for tables of games.
    const std::vector<int> aDifficulties = DifficultiesFromSwitch(*pApp);
    for (int i = 0, iComputer = 0; i < aPlayers.Count() && !aDifficulties.empty(); ++i)
        if (aPlayers[i].bComputer)
            aPlayers[i].iDifficulty = aDifficulties[std::min<size_t>(size_t(iComputer++), aDifficulties.size() - 1)];

    if (pApp->HasArg(u"-apart"))
        core.bTeammatesTogether = false;
    if (pApp->HasArg(u"-together"))
        core.bTeammatesTogether = true;

    core.nMapSize = 2;
    core.cMaxPlayers = 10;
    if (core.cMaxTeams < 2)
        core.cMaxTeams = 2;
}

} // namespace Game
