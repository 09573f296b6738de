// Player strength for team balancing, the rated verdict of a set-up, and the rank table.
#include "GameBase/PlayerRating.h"

#include "Game/Mission/PlayerMissionDef.h"
#include "GameBase/GameSettings.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"

namespace Game
{

namespace
{

// A human without a rating of the asked type plays like this.
constexpr float c_fNoRating = 0.12f;

float GetComputerStrength(int iDifficulty)
{
    // A difficulty outside 1 to 3 gives 0, and since computer slots never pass through OrNoRating,
    // such a slot brings no strength at all to its team.
    switch (iDifficulty)
    {
    case 1:
        return 0.03f;
    case 2:
        return 0.07f;
    case 3:
        return 0.09f;
    default:
        return 0.0f;
    }
}

float OrNoRating(float fRating)
{
    // Zero stands for "no rating", so a missing rating counts as 0.12, which is more than the
    // strongest computer player at 0.09.
    return fRating <= 0.0f ? c_fNoRating : fRating;
}

// Few games played make a rating less trustworthy: it counts for less.
float GetExperienceFactor(const SGameSettings::SPlayer& player)
{
    // Without this flag the game counts are not used and the rating keeps its full weight.
    if ((player.nFlags & SGameSettings::SPlayer::c_nFlagGameCountsValid) == 0)
        return 1.0f;
    // Games of the second kind count half, rounded down by the integer division: 5 and 3 give 5 +
    // 1 = 6, and so a factor of 0.7.
    const int e = player.cGamesA + player.cGamesB / 2;
    struct SStep
    {
        int cMaxGames;
        float fFactor;
    };
    // The limits must stay in ascending order, because the loop takes the first step that e does
    // not exceed. More than 40 games falls through to 1.0.
    static const SStep c_aSteps[] = {{0, 0.6f},  {2, 0.65f},  {6, 0.7f},  {10, 0.75f},
                                     {15, 0.8f}, {20, 0.85f}, {30, 0.9f}, {40, 0.95f}};
    for (const SStep& step : c_aSteps)
        if (e <= step.cMaxGames)
            return step.fFactor;
    return 1.0f;
}

void SetReason(Base::CString* pstrReason, const char* pszReason)
{
    // Callers that do not want the reason pass null.
    if (pstrReason != nullptr)
        pstrReason->SetFromAnsi(pszReason, true);
}

struct SRank
{
    const char16_t* pszName;
    int nPointsRequired;
};
// Indexed by CPlayerRank::TYPE, and GetRankType climbs it from the bottom, so rows must follow the
// enum and their points must rise.
const SRank c_aRanks[CPlayerRank::RANK_COUNT] = {
    {u"Private", 0}, {u"Corporal", 5},  {u"Sergeant", 25},    {u"Lieutenant", 50}, {u"Captain", 100},
    {u"Major", 200}, {u"Colonel", 500}, {u"Brigadier", 1500}, {u"General", 5000},
};

} // namespace

// --- Names ---

Base::CString GetPlayerRatingTypeName(PLAYER_RATING_TYPE type)
{
    static const char16_t* const c_apszNames[PRT_COUNT] = {
        u"1V1 game", u"small team game", u"med team game", u"large team game",
        u"FFA game", u"TFFA game",       u"clan game",     u"overall",
    };
    // The unsigned cast turns negative values into large ones, so one comparison rejects both
    // ends. PRT_UNDECIDED equals PRT_COUNT and therefore gets the empty text too.
    if (unsigned(type) >= unsigned(PRT_COUNT))
        return Base::CString();
    return Base::CString(c_apszNames[type]);
}

Base::CString SGameSettings::SPlayer::GetStateName(PLAYER_STATE state)
{
    switch (state)
    {
    case PS_UNKNOWN:
        return u"Unknown";
    case PS_READY_TO_START:
        return u"Ready-To-Start";
    case PS_NOT_READY:
        return u"Not Ready";
    case PS_DOWNLOADING:
        return u"Downloading";
    case PS_PEEKING:
        return u"Peeking";
    case PS_AFK:
        return u"AFK";
    case PS_LAUNCHING:
        return u"Launching";
    case PS_PLAYING:
        return u"Playing";
    case PS_OBSERVING:
        return u"Observing";
    case PS_EXITED:
        return u"Exited";
    case PS_DROPPED:
        return u"Dropped";
    }
    return u"invalid";
}

Base::CString SGameSettings::SPlayer::GetPlayerName() const
{
    // A name set by the mission wins for computer slots only; a human in a mission slot keeps his
    // own name.
    if (bComputer && pMissionPlayer != nullptr && !pMissionPlayer->strName.IsEmpty())
        return pMissionPlayer->strName;
    return strName;
}

Base::CString SGameSettings::SPlayer::GetShownName() const
{
    if (strClan.IsEmpty())
        return strName;
    return Base::CString(100, u"[%s] ", strClan.c_str()) + strName;
}

// --- Strength ---

float SGameSettings::SPlayer::GetBaseStrength() const
{
    return bComputer ? GetComputerStrength(iDifficulty) : OrNoRating(afRating[PRT_OVERALL]);
}

float SGameSettings::SPlayer::GetRating(PLAYER_RATING_TYPE type) const
{
    if (bComputer)
        return GetComputerStrength(iDifficulty);
    // PRT_UNDECIDED is one past the end of afRating, so it has to be mapped before the range
    // check.
    int i = type == PRT_UNDECIDED ? PRT_OVERALL : int(type);
    BASE_ASSERT_TEXT(i >= 0 && i < PRT_COUNT, "i >= 0 && i < SizeOfArray(afRating)");
    // Repeats the assertion's condition so that a bad type yields the default strength instead of
    // a read outside afRating.
    if (i < 0 || i >= PRT_COUNT)
        return c_fNoRating;
    return OrNoRating(afRating[i]);
}

float SGameSettings::SPlayer::GetRating() const
{
    // A slot that belongs to no settings has no game mode to ask about, so its overall strength is
    // used.
    if (pSettings != nullptr)
        return GetRating(PLAYER_RATING_TYPE(pSettings->core.nRatedGameMode));
    return GetBaseStrength();
}

float SGameSettings::SPlayer::GetRating_ForTeamAllocation() const
{
    const float f = GetExperienceFactor(*this);
    const float b = GetBaseStrength();
    if (pSettings == nullptr)
        return b * f;
    const float r = GetRating(PLAYER_RATING_TYPE(pSettings->core.nRatedGameMode));
    // The rating for the current mode weighs twice as much as the overall one. With r = 0.3, b =
    // 0.15 and f = 0.7 this is 0.75 / 3 * 0.7 = 0.175. For a computer player r equals b, so the
    // mean changes nothing.
    return (2.0f * r + b) / 3.0f * f;
}

float SGameSettings::CountTeamRatingScore(int iTeam) const
{
    // Strength above 0.1 counts half, so one star does not outweigh a team.
    float fScore = 0.0f;
    for (int i = 0; i < aPlayers.Count(); ++i)
    {
        if (aPlayers[i].iTeam != iTeam)
            continue;
        float r = aPlayers[i].GetRating_ForTeamAllocation();
        // Both branches meet at 0.1, so the score never jumps: 0.06 stays 0.06, while 0.3 counts
        // as 0.1 + 0.2 / 2 = 0.2.
        fScore += r < 0.1f ? r : 0.1f + (r - 0.1f) / 2.0f;
    }
    return fScore;
}

// --- Rated games ---

PLAYER_RATING_TYPE SGameSettings::GetRatedGameMode() const
{
    // Past the lobby the stored mode is final; recounting could change it when the player list
    // changes.
    if (core.state > GS_LOBBY)
        return PLAYER_RATING_TYPE(core.nRatedGameMode);
    if (core.bClanGame)
        return PRT_CLAN;
    const int t = CountActualTeams(true);
    const int n = aPlayers.Count();
    // Two teams are sorted by the length of the player list: 2 is 1V1, 3 to 7 small, 8 to 15
    // medium, 16 and more large. The tests run from the top down, so their order matters.
    if (t == 2)
    {
        if (n == 2)
            return PRT_1V1;
        if (n > 15)
            return PRT_LARGE_TEAM;
        if (n > 7)
            return PRT_MED_TEAM;
        return PRT_SMALL_TEAM;
    }
    // As many teams as players means everyone plays alone; fewer teams means that some share one.
    return t == n ? PRT_FFA : PRT_TFFA;
}

bool SGameSettings::IsRatedGame(Base::CString* pstrReason) const
{
    // Once the game has left the lobby the stored verdict is returned, and pstrReason is not
    // written even when the answer is false.
    if (core.state > GS_LOBBY)
        return core.bRatedGame;
    // The checks form one chain, so only the first obstacle is reported. A custom map with an
    // empty name does not count as unofficial.
    const char* pszReason = nullptr;
    if (core.bPracticeMode)
        pszReason = "practice mode enabled";
    else if (CountActualPlayersCPU(true) > 0)
        pszReason = "computer player present";
    else if (core.nGameType != GT_NORMAL)
        pszReason = "not a normal game";
    else if (core.nMapType == MT_CUSTOM && !core.mapInfo.strName.IsEmpty() && !core.mapInfo.bOfficial)
        pszReason = "map is not official";
    else
    {
        const int t = CountActualTeams(false);
        if (t == 1)
            pszReason = "not enough teams";
        else if (t > 2 && core.bClanGame)
            pszReason = "too many teams for clan match";
        else if (!IsAllTeamsSameSize())
            pszReason = "teams not same size";
    }
    if (pszReason == nullptr)
        return true;
    SetReason(pstrReason, pszReason);
    return false;
}

// --- Ranks ---

int CPlayerRank::GetRankPointsRequiredForRank(TYPE type)
{
    // Catches negative values as well as RANK_COUNT and above.
    if (unsigned(type) >= unsigned(RANK_COUNT))
        return -1;
    return c_aRanks[type].nPointsRequired;
}

CPlayerRank::TYPE CPlayerRank::GetRankType(float fPoints)
{
    int iRank = RANK_PRIVATE;
    // Stops at the first rank that is out of reach: 499 points pass Major at 200 but not Colonel
    // at 500. Negative or NaN points fail the first comparison and stay Private.
    while (iRank + 1 < RANK_COUNT && fPoints >= float(c_aRanks[iRank + 1].nPointsRequired))
        ++iRank;
    return TYPE(iRank);
}

Base::CString CPlayerRank::GetPlayerRankName(TYPE type)
{
    if (unsigned(type) >= unsigned(RANK_COUNT))
        return Base::CString(u"unknown");
    return Base::CString(c_aRanks[type].pszName);
}

void CPlayerRank::SavePoints_Approximation(Base::COutStream& out, float fPoints)
{
    // Truncation toward zero, keeping the low 32 bits; out-of-range and NaN points store 0.
    double d = double(fPoints) * 32.0;
    // Converting a double outside the int64_t range is undefined, hence the limits just inside it;
    // NaN fails both comparisons.
    int64_t n = (d > -9.2e18 && d < 9.2e18) ? int64_t(d) : 0;
    out.PutCompressedInt(uint32_t(uint64_t(n)));
}

float CPlayerRank::LoadPoints_Approximation(Base::CInStream& in)
{
    // Undoes the scaling but not the truncation: 394 comes back as 12.3125, so a saved value can
    // lose up to 1/32 of a point.
    return float(in.GetCompressedInt()) * (1.0f / 32.0f);
}

} // namespace Game
