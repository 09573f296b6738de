/*
 * Finds the settings' mission file, checks it, and uses its frontend element either to fill a game
 * mission or to describe the mission to a lobby. LoadMissionFile and ReadMissionLobbyInfo both get
 * the text from ReadMissionFile, which takes its path from FindMissionFile. They then share
 * ReadGameType, ReadPlayerDef and the editor size check, so lobby and game judge a file by the
 * same rules. A refusal returns false and hands its reason back through Refuse.
 */
#include "outside/GFX/MissionFile.h"

#include "Bedrox/Application.h"
#include "Bedrox/File.h"
#include "Bedrox/FileUtil.h"
#include "Bedrox/XmlRead.h"
#include "Game/Mission/IMission.h"
#include "Game/Mission/PlayerMissionDef.h"
#include "GameBase/GameSettings.h"
#include "base/Stream.h"

#include <memory>

namespace GFX
{

namespace
{

// Mission files are small; a larger one is refused before it is read.
constexpr unsigned c_cbMaxMissionFile = 16u << 20;

// Folders are compared only in this form, so that one spelled with / equals the same one spelled
// with \. The result serves comparison alone; the file is opened under the path as it was given.
Base::CString Normalized(const Base::CString& strPath)
{
    Base::CString str = strPath;
    str.SearchAndReplace(u"/", u"\\");
    return str;
}

// The folder of the file must be one of the mission folders: the extra missions, the saves, or
// one campaign's own folder.
bool IsMissionFolder(const Base::CString& strFolder)
{
    const Base::CString str = Normalized(strFolder);
    if (str == Normalized(Game::GetExtraMissionsFolder()) || str == Normalized(Game::GetMissionSaveFolder()))
        return true;
    const Base::CString strCampaigns = Normalized(Game::GetCampaignFolder());
    if (str.Length() <= strCampaigns.Length() + 1 || str.Substring(0, strCampaigns.Length()) != strCampaigns ||
        str.c_str()[str.Length() - 1] != u'\\')
        return false;
    return Game::IsPlainFileName(str.Substring(strCampaigns.Length(), str.Length() - strCampaigns.Length() - 1));
}

// Returns false whatever it is given, so a caller can refuse and set the reason in one return
// statement. A null pstrError just drops the text.
bool Refuse(Base::CString* pstrError, const Base::CString& strText)
{
    if (pstrError)
        *pstrError = strText;
    return false;
}

// The campaign name comes from gs, the file name and folder from the mission sink, and each is
// checked before a path is built. True means only that a path was chosen, not that the file
// exists: a file found in neither place keeps the first path, and the open in ReadMissionFile then
// reports it.
bool FindMissionFile(const Game::SGameSettings& gs, Base::CString& strPath, Base::CString* pstrError)
{
    const Base::CString& strCampaign = gs.core.mapInfo.strCampaign;
    if (!strCampaign.IsEmpty() && !Game::IsPlainFileName(strCampaign))
        return Refuse(pstrError, Base::CString(300, u"The campaign name \"%s\" is not a plain name.", strCampaign.c_str()));
    const Base::CString strFile = Game::ILoadMissionSink::GetMissionFileName();
    if (!Game::IsPlainFileName(strFile))
        return Refuse(pstrError, Base::CString(300, u"The mission name \"%s\" is not a plain file name.", strFile.c_str()));
    const Base::CString strFolder = Game::ILoadMissionSink::GetMissionFilePath();
    if (!IsMissionFolder(strFolder))
        return Refuse(pstrError, Base::CString(400, u"The mission \"%s\" is not in a mission folder (%s).", strFile.c_str(),
                                               strFolder.c_str()));
    // No separator is added here, so the folder must already end in one.
    strPath = strFolder + strFile;
    // A plain mission name missing from the user's missions is looked for among the sample
    // missions installed beside the program.
    if (!Bedrox::FileExists(strPath.c_str()) && strFolder == Game::GetExtraMissionsFolder() && Bedrox::g_pApp &&
        strCampaign.IsEmpty())
    {
        Base::CString strInstalled = Bedrox::g_pApp->GetExeFolder();
        if (!strInstalled.IsEmpty() && strInstalled[strInstalled.Length() - 1] != u'\\' &&
            strInstalled[strInstalled.Length() - 1] != u'/')
            strInstalled += u"\\";
        strInstalled += Base::CString(u"missions\\") + strFile;
        if (Bedrox::FileExists(strInstalled.c_str()))
            strPath = strInstalled;
    }
    return true;
}

bool IsPlayableEditorSize(int nEditorSize, const Base::CString& strName, Base::CString* pstrError)
{
    if (nEditorSize >= c_nMinEditorMapSize && nEditorSize <= c_nMaxEditorMapSize)
        return true;
    return Refuse(pstrError, Base::CString(300, u"The mission %s has an editor map of %d tiles; %d to %d are playable.",
                                           strName.c_str(), nEditorSize, c_nMinEditorMapSize, c_nMaxEditorMapSize));
}

// The front end's "game_type" and "game_type_count" of the entered "frontend" element.
bool ReadGameType(Bedrox::IXmlRead& reader, const Base::CString& strName, SMissionLobbyInfo& info,
                  Base::CString* pstrError)
{
    const Base::CString strType = reader.ReadString("game_type", "normal");
    int nDefaultCount = 0;
    if (strType == u"normal")
        info.nGameType = Game::SGameSettings::GT_NORMAL;
    else if (strType == u"capture_the_flag")
    {
        info.nGameType = Game::SGameSettings::GT_CAPTURE_THE_FLAG;
        nDefaultCount = 10;
    }
    else if (strType == u"football")
    {
        info.nGameType = Game::SGameSettings::GT_FOOTBALL;
        nDefaultCount = 1;
    }
    else
        return Refuse(pstrError, Base::CString(400,
                                               u"The mission %s names the game type \"%s\"; it may be normal, "
                                               u"capture_the_flag or football.",
                                               strName.c_str(), strType.c_str()));
    // The type has to be settled before this read, since it picks the default. For a normal game
    // that is 0, and the check below passes over that type, so a normal mission needs no count.
    info.nGameTypeCount = reader.ReadInt("game_type_count", nDefaultCount);
    if (info.nGameType != Game::SGameSettings::GT_NORMAL && info.nGameTypeCount < 1)
        return Refuse(pstrError, Base::CString(300, u"The mission %s asks for a game type count of %d; it must be 1 or more.",
                                               strName.c_str(), info.nGameTypeCount));
    return true;
}

// The fresh record's own values serve as the defaults, so an attribute left out keeps what
// SPlayerMissionDef starts with. The caller enters the player element before the call and leaves
// it afterwards.
Game::SPlayerMissionDef ReadPlayerDef(Bedrox::IXmlRead& reader)
{
    Game::SPlayerMissionDef def;
    def.strName = reader.ReadString("name", "");
    def.xStart = reader.ReadInt("x", def.xStart);
    def.yStart = reader.ReadInt("y", def.yStart);
    def.iRace = int8_t(reader.ReadInt("race", def.iRace));
    def.iStage = reader.ReadInt("stage", def.iStage);
    def.iTeam = uint8_t(reader.ReadInt("team", def.iTeam));
    def.iHumanSlot = reader.ReadInt("human_slot", def.iHumanSlot);
    // The comparison with 0 comes before the narrowing to uint8_t, so any nonzero number counts as
    // set; 256 narrowed directly would become 0.
    def.bExtraComputer = uint8_t(reader.ReadInt("extra_computer", def.bExtraComputer) != 0);
    def.iScrimmageTeam = reader.ReadInt("scrimmage_team", def.iScrimmageTeam);
    def.iScrimmagePosition = reader.ReadInt("scrimmage_position", def.iScrimmagePosition);
    def.iDifficulty = reader.ReadInt("difficulty", def.iDifficulty);
    def.bStartingObjects = uint8_t(reader.ReadInt("starting_objects", def.bStartingObjects) != 0);
    def.bStartingResources = uint8_t(reader.ReadInt("starting_resources", def.bStartingResources) != 0);
    return def;
}

} // namespace

// Works in two halves: up to the end of the frontend element everything goes into locals, and only
// then are the mission and gs changed. A refusal therefore leaves both as they were.
bool FillMission(Game::IMission& mission, Game::SGameSettings& gs, const Base::CInBuffer& bytes,
                 const Base::CString& strName, Bedrox::IXmlReadSink* pSink, Base::CString* pstrError)
{
    std::unique_ptr<Bedrox::IXmlRead> pReader(Bedrox::IXmlRead::Create(bytes, pSink, strName));
    if (!pReader)
        return Refuse(pstrError, Base::CString(300, u"The mission %s cannot be read.", strName.c_str()));
    if (!pReader->Begin("frontend"))
        return Refuse(pstrError, Base::CString(300, u"The mission %s has no front-end part.", strName.c_str()));
    const int nEditorSize = pReader->ReadInt("editor_map_size");
    if (!IsPlayableEditorSize(nEditorSize, strName, pstrError))
        return false;
    SMissionLobbyInfo info;
    if (!ReadGameType(*pReader, strName, info, pstrError))
        return false;
    Game::SMissionSettings settings;
    settings.iStageToPlay = gs.core.mapInfo.iStage;
    settings.nDefeatCheck = pReader->ReadInt("defeat_check", 0);
    settings.nFrontEndValue = pReader->ReadInt("value", 0);
    settings.cExtraTeams = pReader->ReadInt("extra_teams", 0);
    Base::TStack<Game::SPlayerMissionDef> aDefs;
    while (pReader->Begin("player"))
    {
        aDefs.Add(ReadPlayerDef(*pReader));
        pReader->End("player");
    }
    // Leaving frontend puts the reader back in the document root, where LoadMission below can find
    // the mission's own elements.
    pReader->End("frontend");

    Base::CInBuffer copy(bytes.Peek(), bytes.GetBytesLeft());
    mission.SetMissionFileBuffer(copy, false);
    for (int i = 0; i < aDefs.Count(); ++i)
        mission.AddPlayerDef(aDefs[i]);
    mission.SetMissionSettings(0, settings, 0);
    // The map size and game type must stand in gs before LoadMission, which is given gs and reads
    // on with the same reader.
    gs.core.mapInfo.nFixedMapSize = nEditorSize;
    ApplyMissionGameType(info, gs);
    mission.LoadMission(*pReader, gs);
    return true;
}

// The settings' mission file as text; false, with the reason, when it cannot be used.
bool ReadMissionFile(const Game::SGameSettings& gs, Base::CString& strPath, Base::CAnsiString& strText,
                     Base::CString* pstrError)
{
    if (!FindMissionFile(gs, strPath, pstrError))
        return false;
    Bedrox::CInFile file;
    Base::CString strOpenError;
    if (file.OpenTry(strPath, &strOpenError, c_cbMaxMissionFile) != Bedrox::FE_OK)
        return Refuse(pstrError, Base::CString(600, u"The mission %s cannot be opened: %s", strPath.c_str(),
                                               strOpenError.c_str()));
    // The limit is 16 x 1048576 = 16777216 bytes, and a file of exactly that size passes this
    // test.
    if (file.GetFileSize() > c_cbMaxMissionFile)
        return Refuse(pstrError, Base::CString(300, u"The mission %s is larger than %d bytes.", strPath.c_str(),
                                               int(c_cbMaxMissionFile)));
    strText = file.LoadAsAnsiString();
    return true;
}

bool LoadMissionFile(Game::IMission& mission, Game::SGameSettings& gs, Bedrox::IXmlReadSink* pSink,
                     Base::CString* pstrError)
{
    Base::CString strPath;
    Base::CAnsiString strText;
    if (!ReadMissionFile(gs, strPath, strText, pstrError))
        return false;
    const Base::CInBuffer bytes(strText.c_str(), strText.Length());
    return FillMission(mission, gs, bytes, strPath, pSink, pstrError);
}

bool ReadMissionLobbyInfo(const Game::SGameSettings& gs, SMissionLobbyInfo& info, Base::CString* pstrError)
{
    Base::CString strPath;
    Base::CAnsiString strText;
    if (!ReadMissionFile(gs, strPath, strText, pstrError))
        return false;
    const Base::CInBuffer bytes(strText.c_str(), strText.Length());
    std::unique_ptr<Bedrox::IXmlRead> pReader(
        Bedrox::IXmlRead::Create(bytes, Bedrox::g_pXmlReadSink_DoNothingOnErrors, strPath));
    if (!pReader || !pReader->Begin("frontend"))
        return Refuse(pstrError, Base::CString(300, u"The mission %s has no front-end part.", strPath.c_str()));
    // The caller's info is reset only once the frontend element is found. A later refusal over
    // type or size leaves it partly or wholly filled, so it should be used only when the result is
    // true.
    info = SMissionLobbyInfo();
    info.nEditorMapSize = pReader->ReadInt("editor_map_size", 0);
    if (!ReadGameType(*pReader, strPath, info, pstrError))
        return false;
    while (pReader->Begin("player"))
    {
        const Game::SPlayerMissionDef def = ReadPlayerDef(*pReader);
        ++info.cPlayers;
        // A computer has no human slot and is not an extra. For three players with slots 0, -1 and
        // -1, the last marked extra_computer, cPlayers becomes 3 and cComputers 1.
        if (def.iHumanSlot < 0 && !def.bExtraComputer)
            ++info.cComputers;
        pReader->End("player");
    }
    pReader->End("frontend");
    // The size is judged last, so the player counts are complete even when it is refused. An
    // absent editor_map_size was read as 0 and fails here, being below 32.
    return IsPlayableEditorSize(info.nEditorMapSize, strPath, pstrError);
}

// For a normal game nGameTypeCount is ignored, and gs keeps the flag and goal counts it had.
void ApplyMissionGameType(const SMissionLobbyInfo& info, Game::SGameSettings& gs)
{
    gs.core.nGameType = info.nGameType;
    if (info.nGameType == Game::SGameSettings::GT_CAPTURE_THE_FLAG)
        gs.SetFlagsToCaptureCount(info.nGameTypeCount);
    else if (info.nGameType == Game::SGameSettings::GT_FOOTBALL)
        gs.SetFootballGoalsCount(info.nGameTypeCount);
}

} // namespace GFX
