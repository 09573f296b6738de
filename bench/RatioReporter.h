// Console reporter for benchmark pairs named "<name>/grunk" and "<name>/baseline": after the
// runs it prints the ratio of their times (ours / baseline), one line "ratio <name> <value>" a
// pair, which `make bench` gathers into its table. A benchmark without a baseline run (a whole
// game against real time) names a fixed baseline time instead.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <ostream>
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

    // The baseline of the pair "<strPair>/grunk" when no "<strPair>/baseline" runs, in the
    // pair's time unit.
    void SetFixedBaseline(const std::string& strPair, double fTime) { m_fixedBaselines[strPair] = fTime; }

    void PrintRatios()
    {
        for (const auto& [name, time] : m_times)
        {
            size_t iSlash = name.rfind("/grunk");
            if (iSlash == std::string::npos)
                continue;
            const std::string strPair = name.substr(0, iSlash);
            const double fBaseline = BaselineOf(strPair, name.substr(iSlash + 6));
            char szLine[160];
            if (fBaseline > 0 && time > 0)
                std::snprintf(szLine, sizeof szLine, "ratio %-28s %.3g\n", strPair.c_str(), time / fBaseline);
            else
                std::snprintf(szLine, sizeof szLine, "ratio %-28s none\n", strPair.c_str());
            // The runs' own lines went to this stream: the ratios follow them on whole lines.
            GetOutputStream() << szLine;
        }
        GetOutputStream().flush();
    }

private:
    // Whatever follows the pair's name (iterations, real time) follows it in both runs.
    double BaselineOf(const std::string& strPair, const std::string& strSuffix) const
    {
        auto it = m_times.find(strPair + "/baseline" + strSuffix);
        if (it != m_times.end())
            return it->second;
        auto itFixed = m_fixedBaselines.find(strPair);
        return itFixed == m_fixedBaselines.end() ? 0.0 : itFixed->second;
    }

    std::map<std::string, double> m_times;
    std::map<std::string, double> m_fixedBaselines;
};

// The main of every benchmark binary: runs the benchmarks, then prints the ratios.
inline int RunBenchmarksWithRatios(int argc, char** argv, const std::map<std::string, double>& fixedBaselines = {})
{
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    for (const auto& [strPair, fTime] : fixedBaselines)
        reporter.SetFixedBaseline(strPair, fTime);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
