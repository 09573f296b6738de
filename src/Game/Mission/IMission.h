// The faces of a loaded mission. The front end fills a mission through IMission while the game's
// balance loads; the rest of the game reaches it through g_pMission (null without a mission).
//
//   // in the front end's IGFXGameSink::OnMissionLoaded (pMission, gs):
//   pMission->SetMissionFileBuffer(bytes, false);
//   pMission->AddPlayerDef(def);                 // one per mission player
//   pMission->SetMissionSettings(0, settings, 0);
//   pMission->LoadMission(reader, gs);
//
// Mission, campaign and save names arrive from the command line and the game server: they are
// plain file names, and IsPlainFileName refuses the others before a path is made of them.
#pragma once

#include "Game/Mission/PlayerMissionDef.h"
#include "base/CString.h"
#include "base/List.h"

namespace Base
{
class CInBuffer;
class CDualInBuffer;
class COutStream;
} // namespace Base

namespace Bedrox
{
class IXmlRead;
}

namespace Game
{

class CActionList;
class CActionListThread;
class CMisEvent;
class CPlayer;
class CRegion;
class IExpressionProcessor;
class IGamePlayer;
class IMissionBalanceSink;
class IRegion;
struct SGameSettings;

// The mission's own four settings, in file order.
struct SMissionSettings
{
    int iStageToPlay = -1;
    int nDefeatCheck = 0; // 1: a player who loses a building runs the ordinary defeat check
    int nFrontEndValue = 0;
    int cExtraTeams = 0;
};

class IMission
{
public:
    virtual void Reserved(int) = 0;
    virtual bool HasMissionSwitch() = 0;
    // Takes over the unread bytes; without the balance-text flag they are the mission's text too.
    virtual void SetMissionFileBuffer(Base::CInBuffer& bytes, bool bBalanceText) = 0;
    virtual void AddPlayerDef(const SPlayerMissionDef& def) = 0;
    virtual void SetMissionSettings(int nIgnored, const SMissionSettings& settings, int x) = 0;
    virtual void LoadMission(Bedrox::IXmlRead& reader, const SGameSettings& gs) = 0;
    // Editor coordinates (y upwards, whole map) to the played stage's tiles; see the source.
    virtual void EditorToStagePos(int pos[2], bool bReport, const Base::CString& strName) = 0;
    virtual void GetStageOffset(int an[2]) = 0;
    virtual void BeginStages(Bedrox::IXmlRead& reader) = 0;
    virtual void ReadStage(Bedrox::IXmlRead& reader, int iStage, int iStageToPlay) = 0;
    virtual void EndStage(Bedrox::IXmlRead& reader) = 0;
    virtual void EndStages(Bedrox::IXmlRead& reader) = 0;
    virtual void SetCarriedStageData(Base::CDualInBuffer& in) = 0;
    virtual void SaveStageData(Base::COutStream& out) = 0;
    virtual void Destroy() = 0;
    virtual const Base::TList<CRegion>& GetRegionList() = 0;
    virtual CRegion* GetRegion(int i) = 0;
    virtual IGamePlayer* GetMissionPlayer(int i) = 0;
    virtual CMisEvent* GetEvent(int i) = 0;
    virtual const Base::TList<CMisEvent>& GetEventList() = 0;
    virtual const SMissionSettings& GetMissionSettings() = 0;
    virtual int GetSettingsStage() = 0;
    virtual void GetStageBounds(int an[4]) = 0;
    virtual void SetCarriedStageBounds(int nLeft, int nTop, int nRight, int nBottom) = 0;
    virtual int GetEditorMapSize() = 0;
    virtual void* GetExpressionEvalSink() = 0;
    virtual IExpressionProcessor* GetExpressionProcessor() = 0;
    virtual void SetDisplayedText(const void* pMissionString, CActionListThread* pThread) = 0;
    virtual void ClearDisplayedText() = 0;
    virtual void RegisterActionList(CActionList* pList, bool bAdd) = 0;
    virtual void SetUpMissionPlayers(int x, const Base::CString& strName) = 0;
    virtual void AssignScrimmagePlayers(SGameSettings& gs, int x) = 0;
    virtual void LinkGamePlayers(SGameSettings& gs) = 0;
    virtual void OnGameStart() = 0;
    virtual void DestroyMission() = 0;

protected:
    ~IMission() = default;
};

// The mission as the rest of the game sees it.
class IGameMission
{
public:
    // "while reading action: ..." of the action being read, else empty.
    virtual Base::CString GetReadingContext() = 0;
    virtual Base::CString GetDisplayedText() = 0;

protected:
    ~IGameMission() = default;
};

// Where mission files are found.
class ILoadMissionSink
{
public:
    // The file-name part of the "-mission" value, else the settings' mission name + ".grumap".
    static Base::CString GetMissionFileName();
    // The folder part of the "-mission" value, else the campaign's folder, else the extra missions.
    static Base::CString GetMissionFilePath();
    // The stage rectangle of the current "stage" element; a right or bottom of 0 is nEditorSize.
    static void GetStageRect(Bedrox::IXmlRead& reader, int nEditorSize, int anRect[4]);
};

// Whether a name from the command line or the server is a plain file name: not empty, no
// separator, no "..", no drive and not absolute.
bool IsPlainFileName(const Base::CString& strName);

// "Campaigns\", "Missions\" and "Save\": as they stand in development mode, else in the user's
// data folder.
Base::CString GetCampaignFolder();
Base::CString GetExtraMissionsFolder();
Base::CString GetMissionSaveFolder();

extern IMission* g_pMission;
IGameMission* TheGameMission();

// Brings the mission into being when the command line has "-mission" or the settings name a map
// file; the front end fills it before this returns.
bool CreateMissionIfNeeded(SGameSettings& gs);
// The balance load's question: the mission's balance face, or null without a mission.
IMissionBalanceSink* GetMissionBalanceSink(SGameSettings& gs);
// The game's start and destruction.
void OnMissionGameStart();
void DestroyMissionIfAny();

} // namespace Game
