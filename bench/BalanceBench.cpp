// The balance load: the text load of the default file against a plain standard-library parse of
// the same text into sections and keys, and the binary reload of its copy against the text load.
// Each load starts a new game's balance (default designs rebuilt), as the game does.
#include "GameBase/Balance.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/GameObj.h"

#include <benchmark/benchmark.h>

#include "RatioReporter.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

void NewGameBalance()
{
    Game::ResetBalanceForNewGame();
    Game::CGameObj::FlushGarbage();
}

void TextLoad()
{
    NewGameBalance();
    Game::g_balance.Load();
}

std::vector<char> CopyOfTextLoad()
{
    TextLoad();
    const Base::COutBuffer& out = Game::g_balance.m_binaryOut;
    return std::vector<char>(out.GetData(), out.GetData() + out.GetWrittenSize());
}

// Sections to keys to values, the way a plain reader of the same syntax would keep them.
std::map<std::string, std::map<std::string, std::string>> ParseWithStd(const std::string& strText)
{
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::istringstream in(strText);
    std::string strLine, strSection;
    std::map<std::string, std::string>* pKeys = nullptr;
    while (std::getline(in, strLine))
    {
        const size_t iComment = strLine.find("//");
        if (iComment != std::string::npos)
            strLine.erase(iComment);
        const size_t iFirst = strLine.find_first_not_of(" \t\r");
        if (iFirst == std::string::npos)
            continue;
        strLine = strLine.substr(iFirst, strLine.find_last_not_of(" \t\r") - iFirst + 1);
        if (strLine == "{")
            pKeys = &sections[strSection];
        else if (strLine == "}")
            pKeys = nullptr;
        else if (const size_t iEquals = strLine.find('='); pKeys && iEquals != std::string::npos)
            (*pKeys)[strLine.substr(0, strLine.find_last_not_of(" \t", iEquals - 1) + 1)] =
                strLine.substr(strLine.find_first_not_of(" \t", iEquals + 1) == std::string::npos
                                   ? strLine.size()
                                   : strLine.find_first_not_of(" \t", iEquals + 1));
        else
            strSection = strLine;
    }
    return sections;
}

void BM_TextLoad_Grunk(benchmark::State& state)
{
    for (auto _ : state)
    {
        TextLoad();
        benchmark::DoNotOptimize(Game::g_balance.m_bInitialized);
    }
}

void BM_TextLoad_Baseline(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::ifstream file("balance.txt", std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        auto sections = ParseWithStd(text.str());
        benchmark::DoNotOptimize(sections);
    }
}

void BM_BinaryReload_Grunk(benchmark::State& state)
{
    const std::vector<char> bytes = CopyOfTextLoad();
    for (auto _ : state)
    {
        NewGameBalance();
        Game::g_balance.m_binaryIn.SetData(bytes.data(), int(bytes.size()));
        Game::g_balance.Load();
        benchmark::DoNotOptimize(Game::g_balance.m_bInitialized);
    }
    state.counters["copy_bytes"] = double(bytes.size());
}

void BM_BinaryReload_Baseline(benchmark::State& state)
{
    for (auto _ : state)
    {
        TextLoad();
        benchmark::DoNotOptimize(Game::g_balance.m_bInitialized);
    }
}

} // namespace

BENCHMARK(BM_TextLoad_Grunk)->Name("text_load/grunk")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextLoad_Baseline)->Name("text_load/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BinaryReload_Grunk)->Name("binary_reload_vs_text_load/grunk")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BinaryReload_Baseline)
    ->Name("binary_reload_vs_text_load/baseline")
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The program reads its balance file from its own folder; here that is the data folder.
    if (chdir(GRUNK_DATA_DIR) != 0)
        return 1;
    const int nResult = RunBenchmarksWithRatios(argc, argv);
    NewGameBalance();
    return nResult;
}
