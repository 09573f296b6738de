// CMission: the one object that holds a loaded mission for the length of a game. It is made
// inside the game's balance load, filled by the front end, answers the balance loader's
// questions about the mission's own settings, starts the players' scripts when the game starts
// and goes with the game.
//
// Only the played stage's parts exist; earlier stages are entered and left. Tile positions of
// the editor run upwards over the whole editor map; the game map is the played stage, with y
// downwards (EditorToStagePos).
#pragma once

#include "Game/Mission/IMission.h"
#include "GameBase/MissionBalanceSink.h"
#include "base/Smart.h"
#include "base/Stack.h"
#include "base/Stream.h"

namespace Base
{
class CSettingsBlock;
}

namespace Game
{

class CExpressionProcessor;
class CObjective;

class CMission final : public IMission, public ILoadMissionSink, public IMissionBalanceSink, public IGameMission
{
public:
    explicit CMission(SGameSettings& gs);
    ~CMission() override;

    // IMission
    void Reserved(int) override {}
    bool HasMissionSwitch() override;
    void SetMissionFileBuffer(Base::CInBuffer& bytes, bool bBalanceText) override;
    void AddPlayerDef(const SPlayerMissionDef& def) override;
    void SetMissionSettings(int nIgnored, const SMissionSettings& settings, int x) override;
    void LoadMission(Bedrox::IXmlRead& reader, const SGameSettings& gs) override;
    void EditorToStagePos(int pos[2], bool bReport, const Base::CString& strName) override;
    void GetStageOffset(int an[2]) override;
    void BeginStages(Bedrox::IXmlRead& reader) override;
    void ReadStage(Bedrox::IXmlRead& reader, int iStage, int iStageToPlay) override;
    void EndStage(Bedrox::IXmlRead& reader) override;
    void EndStages(Bedrox::IXmlRead& reader) override;
    void SetCarriedStageData(Base::CDualInBuffer& in) override;
    void SaveStageData(Base::COutStream& out) override;
    void Destroy() override;
    const Base::TList<CRegion>& GetRegionList() override { return m_aRegions; }
    CRegion* GetRegion(int i) override;
    IGamePlayer* GetMissionPlayer(int i) override;
    CMisEvent* GetEvent(int i) override;
    const Base::TList<CMisEvent>& GetEventList() override { return m_aEvents; }
    const SMissionSettings& GetMissionSettings() override;
    int GetSettingsStage() override;
    void GetStageBounds(int an[4]) override;
    void SetCarriedStageBounds(int nLeft, int nTop, int nRight, int nBottom) override;
    int GetEditorMapSize() override { return m_nEditorMapSize; }
    void* GetExpressionEvalSink() override;
    IExpressionProcessor* GetExpressionProcessor() override;
    void SetDisplayedText(const void* pMissionString, CActionListThread* pThread) override;
    void ClearDisplayedText() override;
    void RegisterActionList(CActionList* pList, bool bAdd) override;
    void SetUpMissionPlayers(int x, const Base::CString& strName) override;
    void AssignScrimmagePlayers(SGameSettings& gs, int x) override;
    void LinkGamePlayers(SGameSettings& gs) override;
    void OnGameStart() override;
    void DestroyMission() override;

    // IMissionBalanceSink
    bool HasBalanceFile() override { return m_bBalanceText; }
    Base::CInBuffer& GetBalanceFileBuffer() override { return m_fileBuffer; }
    bool GetBalanceInt(int& n, const Base::CSettingsBlock& block, const char* pszKey) override;
    bool GetBalanceIntMin(int& n, const Base::CSettingsBlock& block, const char* pszKey, int nMin) override;
    bool GetBalanceFloat(float& f, const Base::CSettingsBlock& block, const char* pszKey) override;
    bool GetBalanceFloatMin(float& f, const Base::CSettingsBlock& block, const char* pszKey, float fMin) override;
    bool GetBalanceString(Base::CAnsiString& str, const Base::CSettingsBlock& block, const char* pszKey) override;
    bool GetBalanceBlock(Base::CSettingsBlock& block, const Base::CAnsiString& strName) override;

    // IGameMission
    Base::CString GetReadingContext() override;
    Base::CString GetDisplayedText() override;

    // The player lists of the played stage, in element order (emptied when the game starts).
    const Base::TList<CActionList>& GetPlayerLists() const { return m_aPlayerLists; }
    const Base::TStack<SPlayerMissionDef>& GetPlayerDefs() const { return m_aPlayerDefs; }
    // Every action list of the mission, in the order they were made.
    const Base::TList<CActionList>& GetAllActionLists() const { return m_aAllLists; }
    // Mission players join as the game links them; the game's players in definition order. The
    // mission holds a counted reference on each until it ends, so a destroyed one stays readable.
    void AddMissionPlayer(CPlayer* pPlayer);
    // The played stage's four values in editor coordinates; -1 until read.
    int GetStageLeft() const { return m_anStage[0]; }
    int GetStageOffsetY() const { return m_nStageOffsetY; }
    const Base::CAnsiString& GetMissionText() const { return m_strMissionText; }
    bool IsStageRead() const { return m_anStage[0] != -1; }
    const Base::TList<CObjective>& GetObjectives() const { return m_aObjectives; }
    CObjective* GetObjective(int i) const { return i >= 0 && i < m_aObjectives.Count() ? m_aObjectives[i] : nullptr; }
    // The game exists with its map, teams and players: the goals join their teams and the
    // regions are activated (once).
    void FinishGameCreation();
    // The definition of a game player; null for one the mission does not define.
    const SPlayerMissionDef* FindPlayerDef(const IGamePlayer* pPlayer) const;

private:
    void SetMissionPlayerStarts();
    bool AsksForStartingObjects() const;
    void ReadPlayers(Bedrox::IXmlRead& reader, bool bPlayed);
    void ReadObjectives(Bedrox::IXmlRead& reader);
    void ReadRegionsAndEvents(Bedrox::IXmlRead& reader);
    void ActivateRegions();
    void FireEventsOfType(int nType);
    void LinkAll();
    bool Suits(const SPlayerMissionDef* pDef, int iSlot, const Base::TStack<int>& aNew) const;
    const SPlayerMissionDef* DrawSuitable(Base::TStack<const SPlayerMissionDef*>& aPool, int iSlot,
                                          const Base::TStack<int>& aNew) const;
    bool FindBalanceSection(Base::CSettingsBlock& block, const char* pszSection) const;
    void ReportTooSmall(const char* pszKey) const;
    void InstallHooks();
    void RemoveHooks();

    const void* m_pDisplayedText = nullptr;
    Base::TRef<CActionListThread> m_rDisplayedTextThread;
    Base::TStack<SPlayerMissionDef> m_aPlayerDefs;
    Base::TList<CPlayer> m_aMissionPlayers;
    Base::TList<CActionList> m_aPlayerLists;
    Base::CInBuffer m_fileBuffer;
    Base::CAnsiString m_strMissionText;
    bool m_bBalanceText = false;
    SGameSettings* m_pSettings;
    Base::TList<CRegion> m_aRegions;
    Base::TList<CMisEvent> m_aEvents;
    int m_anStage[4] = {-1, -1, -1, -1};
    int m_anStageFlipped[4] = {-1, -1, -1, -1};
    int m_anCarriedBounds[4] = {-1, -1, -1, -1};
    int m_nEditorMapSize = -1;
    int m_nStageOffsetY = -1;
    SMissionSettings m_settings;
    CExpressionProcessor* m_pExpressionProcessor = nullptr;
    Base::TList<CObjective> m_aObjectives;
    Base::TList<CActionList> m_aAllLists;
    Base::CDualInBuffer m_carried;
    bool m_bRegionsActivated = false;
    bool m_bPlayersPending = false; // the settings' players wait for the played stage's rectangle
};

// The loaded mission, or null.
CMission* TheMission();

} // namespace Game
