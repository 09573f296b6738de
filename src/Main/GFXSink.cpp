// The front end's host: it rewrites the argument list for the copy of the program that starts
// after this one ends. Switch and value go in as separate arguments, so each reaches the new
// process whole whatever blanks or quotes it holds.
#include "Bedrox/Application.h"
#include "Game/Mission/IMission.h"
#include "Main/Main.h"
#include "outside/GFX/GFX.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

Bedrox::IApplication* App()
{
    return Bedrox::g_pApp;
}

void RemoveAllWithValue(const char16_t* pszSwitch)
{
    while (App()->RemoveArg(pszSwitch, 1))
    {
    }
}

void RemoveAllWithoutValue(const char16_t* pszSwitch)
{
    while (App()->RemoveArg(pszSwitch, 0))
    {
    }
}

void RemoveLobbyArguments()
{
    for (const char16_t* pszSwitch : {u"-password", u"-passwordfile", u"-lobby", u"-channel"})
        if (App()->GetArgValue(pszSwitch))
            App()->RemoveArg(pszSwitch, 1);
}

void AddSwitchWithValue(const char16_t* pszSwitch, const Base::CString& strValue)
{
    App()->AddArg(pszSwitch);
    App()->AddArg(strValue);
}

// The folder of a mission to launch: its campaign's, else the extra missions'.
Base::CString GetLaunchFolder(const Base::CString& strCampaign)
{
    if (!strCampaign.IsEmpty())
        return Game::GetCampaignFolder() + strCampaign + u"\\";
    return Game::GetExtraMissionsFolder();
}

// Names of missions and campaigns are plain file names: a launch never reads outside the mission
// folders, whatever name the front end passes on.
bool AreLaunchNamesPlain(const Base::CString& strCampaign, const Base::CString& strMissionFile)
{
    if ((!strCampaign.IsEmpty() && !Game::IsPlainFileName(strCampaign)) || !Game::IsPlainFileName(strMissionFile))
    {
        if (App())
            App()->MsgBox(Base::CString(u"The mission or campaign name is not a plain file name."), Base::CString(u"Error"));
        return false;
    }
    return true;
}

void SetMissionLaunchArguments(const Base::CString& strCampaign, const Base::CString& strMissionFile,
                               int iStage, bool bEasy)
{
    g_bNoRestart = false;
    RemoveAllWithValue(u"-mission");
    RemoveAllWithValue(u"-campaign");
    RemoveAllWithValue(u"-stage");
    RemoveAllWithoutValue(u"-launchmission");
    AddSwitchWithValue(u"-campaign", strCampaign);
    AddSwitchWithValue(u"-mission", strMissionFile);
    AddSwitchWithValue(u"-stage", Base::CString::IntToStr(iStage));
    App()->AddArg(u"-launchmission");
    if (bEasy)
        App()->AddArg(u"-easy");
    else
        App()->RemoveArg(u"-easy", 0);
}

// The lobby password goes to the new copy in a file only this user can read, never on the
// command line where every user of the machine could see it. Empty when it cannot be written.
Base::CString WriteLobbyPasswordFile(const Base::CString& strPassword)
{
    Base::CString strPath = App()->GetAppDataFolder(true) + u"LobbyPassword.txt";
    Base::CAnsiString strNative = strPath.ToUTF8();
    int fd =
        open(strNative.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return Base::CString();
    fchmod(fd, S_IRUSR | S_IWUSR);
    Base::CAnsiString strUtf8 = strPassword.ToUTF8();
    bool bWritten = write(fd, strUtf8.c_str(), size_t(strUtf8.Length())) == ssize_t(strUtf8.Length());
    bool bClosed = close(fd) == 0;
    if (!bWritten || !bClosed)
    {
        unlink(strNative.c_str());
        return Base::CString();
    }
    return strPath;
}

class CGFXSink final : public GFX::IGFXSink
{
public:
    void SetFlag0() override { m_bFlag0 = true; }

    void CancelLaunch() override
    {
        App()->RemoveArg(u"-launchmission", 0);
        RemoveLobbyArguments();
        g_bNoRestart = true;
    }

    void RestartReloaded() override
    {
        g_bNoRestart = false;
        if (!App()->HasArg(u"-reloaded"))
            App()->AddArg(u"-reloaded");
        App()->RemoveArg(u"-launchmission", 0);
    }

    void RestartIntoLobbyGame(Base::CString strLobby, int nChannel, Base::CString strPlayer,
                              Base::CString strPassword) override
    {
        App()->RemoveArg(u"-launchmission", 0);
        RemoveLobbyArguments();
        if (App())
        {
            // The first -player of the list is the one read: an earlier one would hide this one.
            RemoveAllWithValue(u"-player");
            AddSwitchWithValue(u"-player", strPlayer);
            AddSwitchWithValue(u"-lobby", strLobby);
            if (!strPassword.IsEmpty())
            {
                Base::CString strFile = WriteLobbyPasswordFile(strPassword);
                if (!strFile.IsEmpty())
                    AddSwitchWithValue(u"-passwordfile", strFile);
            }
            AddSwitchWithValue(u"-channel", Base::CString::IntToStr(nChannel));
        }
        g_bNoRestart = false;
    }

    void LaunchMissionByName(Base::CString strCampaign, Base::CString strMission, int iStage,
                             bool bEasy) override
    {
        const Base::CString strFile = strMission + u".grumap";
        if (AreLaunchNamesPlain(strCampaign, strFile))
            SetMissionLaunchArguments(strCampaign, GetLaunchFolder(strCampaign) + strFile, iStage, bEasy);
    }

    void LaunchMissionFile(Base::CString strCampaign, Base::CString strMissionFile, int iStage,
                           bool bEasy) override
    {
        if (AreLaunchNamesPlain(strCampaign, strMissionFile))
            SetMissionLaunchArguments(strCampaign, GetLaunchFolder(strCampaign) + strMissionFile, iStage, bEasy);
    }

    bool WriteLog() override { return App() && App()->WriteLogFile(); }
    Base::CString GetAffiliate() override { return g_strAffiliate; }
    Base::CString GetLanguage() override
    {
        return Base::CString(g_strAffiliate.Compare(u"polish") == 0 ? u"Polish" : u"English");
    }

private:
    bool m_bFlag0 = false; // nothing reads it
};

CGFXSink s_sinkGFX;

} // namespace

GFX::IGFXSink& g_sinkGFX = s_sinkGFX;
