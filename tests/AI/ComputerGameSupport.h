// Games of computer players run through the program in this process: the command line of a
// headless game, the checksum lines it traced, the computer players' reports and the AI traces.
#pragma once

#include "../Main/MainTestSupport.h"
#include "Game/Game.h"
#include "Main/Main.h"
#include "outside/AI/AiModule.h"
#include "outside/AI/BuildPlan.h"
#include "outside/Base/Trace.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace AiTest
{

struct SComputerGame
{
    int nExitCode = -1;
    std::vector<std::string> aChecksums;
    std::vector<std::string> aAiLines;
    std::vector<Ai::SComputerPlayerReport> aReports;
    // Each game age as the checksum ticks first saw it in force: (first such tick, age).
    std::vector<std::pair<int, int>> aAgesSeen;
};

inline std::vector<std::string>* s_paChecksums = nullptr;
inline std::vector<std::string>* s_paAiLines = nullptr;
inline std::vector<std::pair<int, int>>* s_paAgesSeen = nullptr;

inline std::string Narrowed(const char16_t* psz)
{
    std::u16string str(psz);
    return std::string(str.begin(), str.end());
}

inline bool RecordChecksum(char16_t* pszText, int&)
{
    std::string str = Narrowed(pszText);
    if (const size_t i = str.find("Checksum for tick "); i != std::string::npos)
    {
        s_paChecksums->push_back(str.substr(0, str.find('\n')));
        const int nAge = Game::CGame::GetGameAge();
        if (s_paAgesSeen->empty() || s_paAgesSeen->back().second != nAge)
            s_paAgesSeen->push_back({std::atoi(str.c_str() + i + 18), nAge});
    }
    return false;
}

inline bool RecordAiLine(char16_t* pszText, int&)
{
    s_paAiLines->push_back(Narrowed(pszText));
    return false;
}

// Runs the program with the arguments after "-art <art folder>".
inline SComputerGame RunComputerGame(const std::string& strArt, const std::vector<std::u16string>& aArgs)
{
    std::vector<std::u16string> aAll = {u"/proc/self/exe", u"-art", std::u16string(strArt.begin(), strArt.end())};
    aAll.insert(aAll.end(), aArgs.begin(), aArgs.end());
    std::vector<const char16_t*> apsz;
    for (const std::u16string& str : aAll)
        apsz.push_back(str.c_str());
    SComputerGame game;
    s_paChecksums = &game.aChecksums;
    s_paAiLines = &game.aAiLines;
    s_paAgesSeen = &game.aAgesSeen;
    Base::PFN_PRE_TRACE_HANDLER pfnOldSync = Base::SetPreTraceHandler(11, &RecordChecksum);
    Base::PFN_PRE_TRACE_HANDLER pfnOldAi = Base::SetPreTraceHandler(Ai::c_nAiChannel, &RecordAiLine);
    game.nExitCode = AppMain(int(apsz.size()), apsz.data());
    Base::SetPreTraceHandler(11, pfnOldSync);
    Base::SetPreTraceHandler(Ai::c_nAiChannel, pfnOldAi);
    game.aReports = Ai::GetComputerPlayerReports();
    return game;
}

inline std::u16string Wide(const std::string& str)
{
    return std::u16string(str.begin(), str.end());
}

// The quick-start game with every slot played by a computer player, to game over or the cap; a
// map side of 0 leaves the map size to the player count.
inline SComputerGame RunAutoPlay(const std::string& strArt, int nSeed, int cPlayers, int cTickCap, int nMapSide = 0)
{
    std::vector<std::u16string> aArgs = {u"-debug", u"-launch", u"-autoplay", u"-players", Wide(std::to_string(cPlayers)),
                                         u"-seed", Wide(std::to_string(nSeed)), u"-valleys", u"-speed", u"max", u"-ticks",
                                         Wide(std::to_string(cTickCap))};
    if (nMapSide > 0)
        aArgs.insert(aArgs.end(), {u"-mapsize", Wide(std::to_string(nMapSide))});
    return RunComputerGame(strArt, aArgs);
}

inline int CountOut(const SComputerGame& game)
{
    int c = 0;
    for (const Ai::SComputerPlayerReport& r : game.aReports)
        c += r.bOut ? 1 : 0;
    return c;
}

} // namespace AiTest
