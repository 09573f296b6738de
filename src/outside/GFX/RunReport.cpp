/*
 * Builds the text lines that report on a run and gathers the numbers behind them.
 * CollectPlayerTallies walks the settings' slots and joins each player's live state and statistics
 * with the losses counted here; the formatters then work on those tallies alone and touch no game
 * object. Losses live in two file-level containers that CountKilledAttackee fills as units die, so
 * ResetLossCounts has to run before a new game's first kill.
 */
#include "outside/GFX/RunReport.h"

#include "Game/Combat/Attackee.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Game.h"
#include "Game/Players/CreditRecord.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerStats.h"
#include "Game/Units/Unit.h"
#include "Game/World/MapObj.h"
#include "GameBase/GameSettings.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>

namespace GFX
{

namespace
{

// The units each player lost in this game, by player id, and the objects already counted: a kill
// in combat and a kill by command both tell the front end, once or more for one object.
std::map<int, int> s_mapUnitsLost;
// An id stays here until ResetLossCounts; kept into another game, it would hide the loss of a unit
// with the same id.
std::set<int> s_setCounted;

std::string Format(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

// One call yields at most 255 characters, the rest being cut off by vsnprintf, so lists of players
// are built by appending to a string and not in a single call.
std::string Format(const char* pszFormat, ...)
{
    char sz[256];
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(sz, sizeof(sz), pszFormat, args);
    va_end(args);
    return sz;
}

std::string FormatPlayerNow(const SPlayerTally& player)
{
    return Format("; %s: units %d, structures %d, grunk %d, people %d, gas %d", player.strName.c_str(),
                  player.cUnits, player.cStructures, player.anResources[0], player.anResources[1],
                  player.anResources[2]);
}

// "team 2 (CPU1, CPU3)": the players are named so that a reader need not know the teams.
std::string FormatTeam(int nTeam, const std::vector<SPlayerTally>& aPlayers)
{
    std::string str = Format("team %d", nTeam);
    std::string strNames;
    for (const SPlayerTally& player : aPlayers)
        if (player.nTeam == nTeam)
            strNames += (strNames.empty() ? "" : ", ") + player.strName;
    return strNames.empty() ? str : str + " (" + strNames + ")";
}

std::string FormatWinners(const SRunSummary& summary)
{
    if (!summary.bGameOver || summary.aWinningTeams.empty())
        return "winner: none";
    std::string str = summary.aWinningTeams.size() == 1 ? "winner: " : "winners: ";
    for (size_t i = 0; i < summary.aWinningTeams.size(); ++i)
        str += (i == 0 ? "" : ", ") + FormatTeam(summary.aWinningTeams[i], summary.aPlayers);
    return str;
}

// Red with 12 built and 3 lost and CPU1 with 9 and 9 give "; units built/lost: Red 12/3, CPU1
// 9/9". Without players the heading is dropped too.
std::string FormatUnitsBuiltAndLost(const std::vector<SPlayerTally>& aPlayers)
{
    std::string str = "; units built/lost:";
    for (size_t i = 0; i < aPlayers.size(); ++i)
        str += Format("%s %s %d/%d", i == 0 ? "" : ",", aPlayers[i].strName.c_str(), aPlayers[i].cUnitsBuilt,
                      aPlayers[i].cUnitsLost);
    return aPlayers.empty() ? std::string() : str;
}

// 30000 ticks in 60000 ms make 500 ticks a second, which is 5.0x at 100 ticks a second in real
// time. Zero milliseconds is handled first to avoid dividing by it.
std::string FormatRate(int cTicks, uint64_t msPlayed)
{
    if (msPlayed == 0)
        return Format("; %d ticks in under a millisecond", cTicks);
    double fTicksPerSecond = double(cTicks) * 1000.0 / double(msPlayed);
    return Format("; %.0f ticks a second, %.1fx real time", fTicksPerSecond,
                  fTicksPerSecond / c_nRealTimeTicksPerSecond);
}

} // namespace

std::string FormatProgressLine(int tick, const std::vector<SPlayerTally>& aPlayers)
{
    std::string str = Format("grunk: tick %d", tick);
    for (const SPlayerTally& player : aPlayers)
        str += FormatPlayerNow(player);
    return str;
}

std::string FormatSummaryLine(const SRunSummary& summary)
{
    // Tick 0 is a valid place to lose sync, so only a negative tick means none.
    std::string strOutOfSync =
        summary.tickOutOfSync >= 0 ? Format("at tick %d", summary.tickOutOfSync) : std::string("none");
    std::string str = Format("grunk: %s%s; last tick %d; ", summary.strOutcome.c_str(),
                             summary.bReplay ? " (replay)" : "", summary.tickLast);
    str += FormatWinners(summary);
    str += Format("; checksums sent %d, compared %d; out of sync: %s", summary.cChecksumsSent,
                  summary.cChecksumsCompared, strOutOfSync.c_str());
    str += FormatUnitsBuiltAndLost(summary.aPlayers);
    str += FormatRate(summary.cTicksPlayed, summary.msPlayed);
    return str;
}

void CountKilledAttackee(const Game::IGameAttackee* pAttackee)
{
    const Game::CMapObj* pObj = dynamic_cast<const Game::CMapObj*>(pAttackee);
    const Game::IGamePlayer* pOwner = pObj ? pObj->GetGamePlayer() : nullptr;
    // The insert comes last in the test, so only owned units enter the set, and its second is
    // false for an id already there. A null attackee, or one that is no map object, ends up
    // without an owner and is passed over.
    if (!pOwner || !pObj->CastToGameUnit() || !s_setCounted.insert(pObj->GetId()).second)
        return;
    ++s_mapUnitsLost[pOwner->GetId()];
}

void ResetLossCounts()
{
    s_mapUnitsLost.clear();
    s_setCounted.clear();
}

std::vector<SPlayerTally> CollectPlayerTallies()
{
    std::vector<SPlayerTally> aTallies;
    const Game::SGameSettings& gs = *Game::CGame::GameSettings();
    for (int i = 0; i < gs.aPlayers.Count(); ++i)
    {
        const Game::SGameSettings::SPlayer& slot = gs.aPlayers[i];
        if (!slot.HasTeam())
            continue;
        SPlayerTally tally;
        tally.strName = slot.GetPlayerName().ToUTF8().c_str();
        // The slot's team index starts at 0 and the report's numbers at 1: index 1 prints as team
        // 2.
        tally.nTeam = int(slot.iTeam) + 1;
        if (const Game::IGamePlayerStats* pStats = Game::IGamePlayerStats::LookUpGamePlayerStats(slot.idPlayer))
        {
            tally.cUnitsBuilt = int(pStats->GetCreated(Game::ATTACKEE_UNIT, false));
        }
        auto itLost = s_mapUnitsLost.find(slot.idPlayer);
        tally.cUnitsLost = itLost == s_mapUnitsLost.end() ? 0 : itLost->second;
        const Game::CPlayer* pPlayer = Game::CPlayer::LookUpPlayer(slot.idPlayer);
        if (pPlayer && !pPlayer->IsDestroyed())
        {
            tally.cUnits = pPlayer->GetUnits().Count();
            tally.cStructures = pPlayer->GetStructures().Count();
            // Stocks are summed over all of the player's networks: 200 and 100 grunk show as 300.
            // The resource type is the array index, so the types from RES_GRUNK up to but not
            // including RES_TOTAL must stay within 0 to 2.
            for (int j = 0; j < pPlayer->GetAssetNetworks().Count(); ++j)
                for (int type = Game::RES_GRUNK; type < Game::RES_TOTAL; ++type)
                    tally.anResources[type] += pPlayer->GetAssetNetworks()[j]->GetResourceAmount(Game::RES_TYPE(type));
        }
        aTallies.push_back(tally);
    }
    return aTallies;
}

} // namespace GFX
