// Rating types of the lobby and the rank table of players.
//
//   Game::GetPlayerRatingTypeName(Game::PRT_CLAN);          // "clan game"
//   Game::CPlayerRank::GetRankType(120.0f);                 // CPlayerRank::RANK_CAPTAIN
//   Game::CPlayerRank::SavePoints_Approximation(out, 12.34f); // 394 as one compact value
//
// A settings slot carries one rating in [0, 1] per rating type; the strength a slot brings to
// team balancing is derived from them in SGameSettings::SPlayer (GameSettings.h).
#pragma once

#include "base/CString.h"

#include <cstdint>

namespace Base
{
class CInStream;
class COutStream;
} // namespace Base

namespace Game
{

// Index into SPlayer::afRating.
enum PLAYER_RATING_TYPE : int32_t
{
    PRT_1V1 = 0,
    PRT_SMALL_TEAM = 1,
    PRT_MED_TEAM = 2,
    PRT_LARGE_TEAM = 3,
    PRT_FFA = 4,
    PRT_TFFA = 5,
    PRT_CLAN = 6,
    PRT_OVERALL = 7,
    PRT_COUNT = 8,
    // The rated mode before a game is launched; read as PRT_OVERALL.
    PRT_UNDECIDED = 8,
};

// "1V1 game" ... "overall"; empty for any other value.
Base::CString GetPlayerRatingTypeName(PLAYER_RATING_TYPE type);

class CPlayerRank
{
public:
    enum TYPE : int32_t
    {
        RANK_PRIVATE = 0,
        RANK_CORPORAL = 1,
        RANK_SERGEANT = 2,
        RANK_LIEUTENANT = 3,
        RANK_CAPTAIN = 4,
        RANK_MAJOR = 5,
        RANK_COLONEL = 6,
        RANK_BRIGADIER = 7,
        RANK_GENERAL = 8,
        RANK_COUNT = 9,
    };

    // Points a player needs for the rank; -1 for an unknown rank.
    static int GetRankPointsRequiredForRank(TYPE type);
    // The highest rank whose required points do not exceed fPoints.
    static TYPE GetRankType(float fPoints);
    // "Private" ... "General"; "unknown" for any other value.
    static Base::CString GetPlayerRankName(TYPE type);

    // Points travel as one compact value of points * 32, truncated toward zero.
    static void SavePoints_Approximation(Base::COutStream& out, float fPoints);
    static float LoadPoints_Approximation(Base::CInStream& in);
};

} // namespace Game
