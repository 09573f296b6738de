// The set-up of one game: who plays, on which map, in which game type, with which seed, and what
// the game server decided at launch. The multiplayer library fills it in the lobby and sends it to
// every client; the game, the map generator and the program read it.
//
//   Game::SGameSettings gs;                       // defaults: random map, normal game, no slots
//   gs.aPlayers.Add(Game::SGameSettings::SPlayer());
//   Base::COutBuffer out(200);  gs.Save(out);    // the packed form of messages and replays
//   Base::CInBuffer in(out);    gs.Load(in);     // in.HasError(): short or refused input
//   gs.IsGameLaunchable(&strReason, nullptr, false);
//
// The packed form is a wire and file format: a record that was saved and loaded saves again to the
// same bytes, and CalcCoreCrc/CalcCRC agree on every client. Bit groups are Base::CBitStream's,
// least significant bit first. Load never trusts a count: more than c_cMaxPlayerSlots slots, or a
// parameter block longer than the bytes left, is refused with the stream's error set.
#pragma once

#include "GameBase/PlayerRating.h"
#include "GameBase/RaceType.h"
#include "base/CString.h"
#include "base/List.h"
#include "base/Stack.h"
#include "outside/Base/Vector2D.h"

#include <cstdint>

namespace Base
{
class CInStream;
class COutStream;
} // namespace Base

namespace Game
{

struct SPlayerMissionDef;

// Team numbers run from 0 to c_cMaxTeams - 1; per-team tables have this many entries.
constexpr int c_cMaxTeams = 32;
// A launchable game has at most this many player slots; Load refuses more.
constexpr int c_cMaxPlayerSlots = 32;
// Player and clan names from peers, replays and connections are cut to this many characters where
// they enter: every look-up, message and file name built from them stays small.
constexpr int c_cchMaxPlayerName = 64;
// The team number of a slot that has no team yet.
constexpr int c_iNoTeam = 255;

struct SGameSettings
{
    enum GAME_STATE : int32_t
    {
        GS_INITIAL = 0,
        GS_LOBBY = 1,
        GS_ABORTED = 2, // the host gave up the game
        GS_LAUNCHED = 3,
        GS_GAME_OVER = 4,
    };

    enum MAP_TYPE : int32_t
    {
        MT_CUSTOM = 1, // a map or mission from a file
        MT_RANDOM = 2, // AssignRandomElements picks the type
        MT_TWISTED_VALLEYS = 3,
        MT_ICE_GORGE = 4,
        MT_BOTTLENECK = 5,
        MT_WHEEL_OF_WAR = 6,
        MT_MESAS = 7,
        MT_TWISTED_CANYONS = 8,
        MT_TRENCHES = 9,
        MT_KHYBER_PASS = 10,
        MT_BARREN = 11,
        MT_VOLCANO = 12,
        MT_LABYRINTH = 13,
        MT_CRATERS = 14,
        MT_VALLEYS = 16,
    };

    // One of the map types above.
    static bool IsMapType(int nMapType)
    {
        return (nMapType >= MT_CUSTOM && nMapType <= MT_CRATERS) || nMapType == MT_VALLEYS;
    }

    enum GAME_TYPE : int32_t
    {
        GT_NORMAL = 1,
        GT_CAPTURE_THE_FLAG = 2,
        GT_FOOTBALL = 3,
        GT_SUPER_GUN = 6,
    };

    // The map of a custom game or mission.
    struct SMapInfo
    {
        Base::CString strCampaign;
        Base::CString strName; // empty: no custom map selected
        int32_t iStage = 0;
        Base::CString strDescription;
        int32_t iMapValue = 0;     // supplied with the map; carried, not interpreted
        int32_t nFixedMapSize = 0; // side in tiles; 0 lets GetMapSize compute it
        int32_t cMaxPlayers = 32;
        int32_t cMinPlayers = 0;
        int32_t cMinTeams = 0;
        int32_t cMaxTeams = 32;
        bool bScrimmage = false;
        bool bOfficial = false; // shipped with the game

        void Reset() { *this = SMapInfo(); }
        void Save(Base::COutStream& out) const;
        void Load(Base::CInStream& in);
    };

    struct SCore
    {
        uint16_t nSeed = 0;
        int8_t nExtraByte = 0;
        bool bExtraFlag = false;
        int32_t state = GS_INITIAL;
        uint8_t cTeamsAtStart = 0;
        uint8_t cPlayersAtStart = 0;
        uint8_t cCpusAtStart = 0;
        uint8_t cMaxPlayers = 12;
        uint8_t cMaxTeams = 2;
        int32_t nMapSize = 2; // 1 small, 2 normal, 3 large
        int32_t nMapType = MT_RANDOM;
        bool bTeammatesTogether = false;
        int32_t nGameType = GT_NORMAL;
        bool bMissionPlayers = false;
        bool bClanGame = false;
        bool bDebugMode = false;
        bool bPracticeMode = false;
        bool bRatedGame = false;
        int32_t nRatedGameMode = PRT_UNDECIDED;
        Base::TBlob<char> blobModeParams; // one compact value for the game types that carry it
        SMapInfo mapInfo;

        // bFull writes the whole map record of a custom map, otherwise its name alone.
        void SaveCore(Base::COutStream& out, bool bFull) const;
        void LoadCore(Base::CInStream& in, bool bFull);
        uint32_t CalcCoreCrc(bool bFull) const;

        // Game types 2, 3, 5 and 6 carry the parameter block.
        static bool HasModeParams(int nGameType);
    };

    struct SPlayer
    {
        enum PLAYER_STATE : int32_t
        {
            PS_UNKNOWN = -1,
            PS_READY_TO_START = 0,
            PS_NOT_READY = 1,
            PS_DOWNLOADING = 3,
            PS_PEEKING = 4,
            PS_AFK = 5,
            PS_LAUNCHING = 6,
            PS_PLAYING = 7,
            PS_OBSERVING = 8,
            PS_EXITED = 9,
            PS_DROPPED = 10,
        };
        // nFlags: the game counts are valid, so the rating is scaled by experience.
        static constexpr uint8_t c_nFlagGameCountsValid = 2;
        // nFlags: a computer player plays this person's slot (a headless run's -autoplay). The
        // flag travels with the settings, so every machine and a replay drive the slot alike.
        static constexpr uint8_t c_nFlagAutoPlay = 4;
        // nFlags, beside the autoplay flag: the difficulty (1 .. 3) the computer player plays the
        // person's slot at, in the two bits above it (0: the slot's default). A person's slot
        // streams no difficulty, so it travels in the flag byte, which is carried unchanged.
        static constexpr int c_nAutoPlayDifficultyShift = 3;
        static constexpr uint8_t c_nAutoPlayDifficultyMask = 3 << c_nAutoPlayDifficultyShift;

        Base::CString strName;
        Base::CString strClan;
        int8_t iRace = RT_UNKNOWN; // -1: AssignRandomElements chooses
        uint8_t idPlayer = 0;
        uint8_t iTeam = uint8_t(c_iNoTeam);
        bool bComputer = false;
        int32_t iDifficulty = 2; // 1, 2 or 3
        uint8_t nFlags = 0;
        float afRating[PRT_COUNT] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
        int16_t nLobbyValueA = -1;
        int16_t nLobbyValueB = -1;
        int16_t cGamesA = 0;
        int16_t cGamesB = 0;
        int16_t cGamesC = 0;
        uint8_t playerState = PS_READY_TO_START;
        const SPlayerMissionDef* pMissionPlayer = nullptr; // not streamed
        SGameSettings* pSettings = nullptr;                // set by AssignPlayerReferences
        int32_t iRuntimeValue = 0;                         // not streamed
        float fRuntimeValue = 0.0f;                        // not streamed

        SPlayer() = default;
        SPlayer(const SPlayer&) = default;
        SPlayer& operator=(const SPlayer&) = default;
        ~SPlayer() { OnDestroyed(); }

        void Save(Base::COutStream& out) const;
        void Load(Base::CInStream& in);
        void OnDestroyed() {}

        bool HasTeam() const { return iTeam != c_iNoTeam; }
        // A computer slot, or a person's slot a computer player plays for them.
        bool IsComputerPlayed() const { return bComputer || (nFlags & c_nFlagAutoPlay) != 0; }
        // The difficulty a computer player plays the slot at: a computer slot's own, else the one
        // the autoplay flag byte carries, else the default.
        int GetPlayedDifficulty() const
        {
            const int iAutoPlay = (nFlags & c_nAutoPlayDifficultyMask) >> c_nAutoPlayDifficultyShift;
            return bComputer || iAutoPlay == 0 ? iDifficulty : iAutoPlay;
        }
        void SetAutoPlayDifficulty(int iPlayed)
        {
            nFlags = uint8_t((nFlags & ~c_nAutoPlayDifficultyMask) | ((iPlayed & 3) << c_nAutoPlayDifficultyShift));
        }

        // Strength in [0, 1]: a computer's by difficulty, else the rating of that type (0.12 when
        // there is none). PRT_UNDECIDED reads as PRT_OVERALL.
        float GetRating(PLAYER_RATING_TYPE type) const;
        // The rating of the owner's rated mode, or the overall one without an owner.
        float GetRating() const;
        // The strength that team balancing uses, damped for players with few games.
        float GetRating_ForTeamAllocation() const;
        Base::CString GetPlayerName() const;
        // "[clan] name", or the name alone.
        Base::CString GetShownName() const;
        static Base::CString GetStateName(PLAYER_STATE state);

    private:
        float GetBaseStrength() const;
    };

    SCore core;
    Base::TStack<SPlayer> aPlayers;
    Base::CString strGameName;
    int32_t iGameId = -1; // the hosted game on the game server; not streamed

    // --- Stream and checksums ---
    void Save(Base::COutStream& out) const;
    void Load(Base::CInStream& in);
    uint32_t CalcCRC() const;
    void AssignPlayerReferences();
    Base::CString GetDescription() const;

    // --- Map types, limits and sizes ---
    Base::CString GetMapType() const;
    Base::CString GetMapTypeDescription() const;
    Base::CString GetMapFolder() const;
    int GetMaxPlayers() const;
    int GetMaxTeams() const;
    int GetMinPlayers() const;
    int GetMinTeams() const;
    Base::TVector2D<int> GetMapSize() const;
    int GetMapTileCount() const;

    // --- Counts; bNow false lets a launched game answer from the counts stored at launch ---
    bool IsLaunched() const { return core.state >= GS_ABORTED; }
    int CountActualPlayers(bool bNow) const;
    int CountActualPlayersCPU(bool bNow) const;
    int CountActualPlayersHuman(bool bNow) const;
    int CountActualPlayersOnTeam(bool bNow, int iTeam) const;
    int CountActualTeams(bool bNow) const;
    int CountActualPlayersOnSmallestTeam(bool bNow) const;
    void GetTeams(Base::TStack<int>& aTeams) const;
    void GetSmallestTeams(Base::TStack<int>& aTeams) const;
    void GetPlayersOnTeam(Base::TList<SPlayer>& list, int iTeam, bool bSorted);
    SPlayer* FindPlayer(const Base::CString& strName);
    const SPlayer* FindPlayer(const Base::CString& strName) const;
    SPlayer* FindPlayer(int idPlayer);
    bool IsRacePresent(RACE_TYPE race) const;
    bool IsGameFull() const;

    // --- Launch ---
    int CalcPopLimit() const;
    // False with the first reason that refuses the launch; *pFlag (when given) is cleared.
    bool IsGameLaunchable(Base::CString* pstrReason, bool* pFlag, bool bFlag) const;
    int GetCountOfSuperguns() const { return GetModeParam(); }
    int GetFlagsToCaptureCount() const { return GetModeParam(); }
    int GetFootballGoalsCount() const { return GetModeParam(); }
    void SetCountOfSuperguns(int n) { SetModeParam(n); }
    void SetFlagsToCaptureCount(int n) { SetModeParam(n); }
    void SetFootballGoalsCount(int n) { SetModeParam(n); }
    // Gives every listed slot a team, drawing from a generator seeded with nSeed.
    void DistributePlayers(const Base::TList<SPlayer>& list, int nSeed);
    // Teams for slots without one, races, and the map type of a random map, from core.nSeed.
    void AssignRandomElements();
    bool IsAllTeamsSameSize() const;
    void OnGameLaunched_GameServer();
    void OnMissionEditedTeams();

    // --- Ratings ---
    float CountTeamRatingScore(int iTeam) const;
    PLAYER_RATING_TYPE GetRatedGameMode() const;
    bool IsRatedGame(Base::CString* pstrReason) const;

    // Fills the record from the command line for a launch without the lobby.
    void ApplyCommandLineCheats();
    // The value given to a game-mode switch (-sgun, -ctf, -football): null when the switch is
    // missing, last, or followed by another switch, whose default count then applies.
    static const char16_t* GetGameModeSwitchValue(const char16_t* pszSwitch);

private:
    int GetModeParam() const;
    void SetModeParam(int n);
};

// The settings of the current or next game (defined with the library's other globals).
extern SGameSettings g_gsGameSettings;

} // namespace Game
