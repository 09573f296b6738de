// A two-player game (a player and a computer) played through the host program over loopback TCP,
// against the same game through the in-process outboxes of a local launch: game ticks per second
// of wall time, start-up and map generation included. The ratio is the network game's time over
// the local one's. The hosted server paces its ticks by the clock, so the network game cannot
// run faster than that pace whatever -speed says. A third run plays the network game at normal
// speed and reports the playing client's processor time against its wall time: a client that
// sleeps until its next tick or the server's next message leaves most of a core idle.
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

constexpr int c_ticksGame = 2000;
const std::vector<std::string> c_aGameArgs = {"-debug", "-seed", "7", "-speed", "max"};

// One run of the program, its output in a file of the scratch folder.
class CRun
{
public:
    CRun(const std::string& strOutput, std::vector<std::string> aArgs) : m_strOutput(strOutput)
    {
        aArgs.insert(aArgs.begin(), GRUNK_PROGRAM);
        std::vector<char*> apsz;
        for (std::string& str : aArgs)
            apsz.push_back(str.data());
        apsz.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, strOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&m_pid, GRUNK_PROGRAM, &actions, nullptr, apsz.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~CRun()
    {
        if (m_pid > 0 && m_nExit == -2)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    int Wait(int secLimit = 300)
    {
        auto start = std::chrono::steady_clock::now();
        while (m_pid > 0 && m_nExit == -2)
        {
            int nStatus = 0;
            rusage usage{};
            if (wait4(m_pid, &nStatus, WNOHANG, &usage) == m_pid)
            {
                m_nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128;
                m_secCpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
            }
            else if (std::chrono::steady_clock::now() - start > std::chrono::seconds(secLimit))
                return -1;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return m_nExit;
    }
    // The processor time, user and system, of the run once it ended.
    double CpuSeconds() const { return m_secCpu; }
    // The port a host program printed, or 0.
    int WaitForPort()
    {
        for (int i = 0; i < 2000; ++i)
        {
            std::ifstream file(m_strOutput);
            std::string str((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            size_t i0 = str.find(" port ");
            if (i0 != std::string::npos && str.find('\n', i0) != std::string::npos)
                return std::atoi(str.c_str() + i0 + 6);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 0;
    }

private:
    std::string m_strOutput;
    pid_t m_pid = -1;
    int m_nExit = -2;
    double m_secCpu = 0.0;
};

std::vector<std::string> GameArgs(std::vector<std::string> aArgs)
{
    aArgs.insert(aArgs.end(), c_aGameArgs.begin(), c_aGameArgs.end());
    aArgs.insert(aArgs.end(), {"-ticks", std::to_string(c_ticksGame)});
    return aArgs;
}

void SetTicksCounter(benchmark::State& state)
{
    state.counters["game_ticks_per_s"] =
        benchmark::Counter(double(c_ticksGame) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void LoopbackGame(benchmark::State& state)
{
    for (auto _ : state)
    {
        CRun host("host.txt", GameArgs({"-host"}));
        int nPort = host.WaitForPort();
        CRun player("player.txt", GameArgs({"-join", "127.0.0.1:" + std::to_string(nPort), "-player", "A",
                                            "-hostgame", "-expect", "1", "-cpus", "1"}));
        if (nPort == 0 || player.Wait() != 0 || host.Wait() != 0)
        {
            state.SkipWithError("the network game did not end cleanly");
            break;
        }
    }
    SetTicksCounter(state);
}

void LocalGame(benchmark::State& state)
{
    for (auto _ : state)
    {
        CRun player("local.txt", GameArgs({"-launch", "-players", "2"}));
        if (player.Wait() != 0)
        {
            state.SkipWithError("the local game did not end cleanly");
            break;
        }
    }
    SetTicksCounter(state);
}

void LoopbackClientCpuAtNormalSpeed(benchmark::State& state)
{
    const std::vector<std::string> aArgs = {"-debug", "-seed", "7", "-speed", "100"};
    double secCpu = 0.0;
    double secWall = 0.0;
    for (auto _ : state)
    {
        std::vector<std::string> aHostArgs = {"-host"};
        aHostArgs.insert(aHostArgs.end(), aArgs.begin(), aArgs.end());
        CRun host("host.txt", aHostArgs);
        int nPort = host.WaitForPort();
        std::vector<std::string> aPlayerArgs = {"-join", "127.0.0.1:" + std::to_string(nPort), "-player", "A",
                                                "-hostgame", "-expect", "1", "-cpus", "1",
                                                "-ticks", std::to_string(c_ticksGame)};
        aPlayerArgs.insert(aPlayerArgs.end(), aArgs.begin(), aArgs.end());
        auto start = std::chrono::steady_clock::now();
        CRun player("player.txt", aPlayerArgs);
        if (nPort == 0 || player.Wait() != 0 || host.Wait() != 0)
        {
            state.SkipWithError("the network game did not end cleanly");
            break;
        }
        secWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        secCpu += player.CpuSeconds();
    }
    // The share of one core the client took over its whole run, lobby and launch included.
    state.counters["client_cpu_share"] = secWall > 0 ? secCpu / secWall : 0.0;
    state.counters["client_cpu_s"] = secCpu / double(state.iterations());
}

} // namespace

BENCHMARK(LoopbackClientCpuAtNormalSpeed)
    ->Name("TwoPlayerGameNormalSpeed/client_cpu")
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(LoopbackGame)->Name("TwoPlayerGame/grunk")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(LocalGame)->Name("TwoPlayerGame/baseline")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    // Whatever the runs write for their user stays in a scratch folder of this run's own, so that
    // runs side by side do not share their players' files.
    std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("grunk_bench_loopback_" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);
    setenv("XDG_DATA_HOME", scratch.c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", scratch.c_str(), 1);
    setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::filesystem::current_path(scratch);
    int nExit = RunBenchmarksWithRatios(argc, argv);
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    return nExit;
}
