// Console reporter for benchmark pairs named "<name>/grunk" and "<name>/baseline": after the
// runs it prints the ratio of their times (ours / baseline).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class CRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // The adjusted real time of a run, in its unit; 0 when there was none.
    double GetTime(const std::string& strName) const
    {
        auto it = m_times.find(strName);
        return it == m_times.end() ? 0.0 : it->second;
    }

    void PrintRatios() const
    {
        for (const auto& [name, time] : m_times)
        {
            size_t iSlash = name.rfind("/grunk");
            if (iSlash == std::string::npos)
                continue;
            // Whatever follows the pair's name (iterations, real time) follows it in both.
            auto it = m_times.find(name.substr(0, iSlash) + "/baseline" + name.substr(iSlash + 6));
            if (it != m_times.end() && it->second > 0)
                std::printf("ratio %-28s %.2f\n", name.substr(0, iSlash).c_str(), time / it->second);
        }
    }

private:
    std::map<std::string, double> m_times;
};

// The main of every benchmark binary: runs the benchmarks, then prints the ratios.
inline int RunBenchmarksWithRatios(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
