// Console reporter for benchmark pairs named "<name>/grunk" and "<name>/baseline": after the
// runs it prints the ratio of their times (ours / baseline), one line "ratio <name> <value>" a
// pair, which `make bench` gathers into its table. A benchmark without a baseline run (a whole
// game against real time) names a fixed baseline time instead. A benchmark run several times
// (Repetitions, or --benchmark_repetitions) stands for its median run, in its ratio and on the
// console, where it keeps one line as a benchmark run once does.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// What a pair's ratio means when its baseline does less than the measured side (a loop over the
// same objects without the rules): the note follows the ratio in its line and in the table.
inline std::map<std::string, std::string>& RatioNotes()
{
    static std::map<std::string, std::string> s_notes;
    return s_notes;
}

// Kept at static initialisation: `const bool s_bNoted = NoteRatio("Pair", "prices the rules");`
inline bool NoteRatio(const std::string& strPair, const std::string& strNote)
{
    RatioNotes()[strPair] = strNote;
    return true;
}

class CRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> shown;
        for (const Run& run : runs)
        {
            // The mean, the deviations and the other statistics of the repetitions are left out.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            shown.push_back(run);
            // A single repetition's time does not price the benchmark; their median does, under the
            // name a run once has, which both sides of a pair share.
            if (run.run_type == Run::RT_Aggregate)
                m_times[run.run_name.str()] = run.GetAdjustedRealTime();
            else if (run.repetitions <= 1)
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        if (m_bHoldRows)
            m_heldRows.insert(m_heldRows.end(), shown.begin(), shown.end());
        else
            ConsoleReporter::ReportRuns(shown);
    }

    // The console's rows wait for the ratios and come in the order the benchmarks were registered:
    // benchmarks whose repetitions interleave (--benchmark_enable_random_interleaving) end in any order.
    void HoldRowsInRegistrationOrder() { m_bHoldRows = true; }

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
        PrintHeldRows();
        for (const auto& [name, time] : m_times)
        {
            size_t iSlash = name.rfind("/grunk");
            if (iSlash == std::string::npos)
                continue;
            const std::string strPair = name.substr(0, iSlash);
            const double fBaseline = BaselineOf(strPair, name.substr(iSlash + 6));
            const auto itNote = RatioNotes().find(strPair);
            const std::string strNote = itNote == RatioNotes().end() ? std::string() : "  " + itNote->second;
            char szLine[320];
            if (fBaseline > 0 && time > 0)
                std::snprintf(szLine, sizeof szLine, "ratio %-28s %.3g%s\n", strPair.c_str(), time / fBaseline,
                              strNote.c_str());
            else
                std::snprintf(szLine, sizeof szLine, "ratio %-28s none%s\n", strPair.c_str(), strNote.c_str());
            // The runs' own lines went to this stream: the ratios follow them on whole lines.
            GetOutputStream() << szLine;
        }
        GetOutputStream().flush();
    }

private:
    void PrintHeldRows()
    {
        std::stable_sort(m_heldRows.begin(), m_heldRows.end(),
                         [](const Run& a, const Run& b)
                         {
                             return std::pair(a.family_index, a.per_family_instance_index) <
                                    std::pair(b.family_index, b.per_family_instance_index);
                         });
        ConsoleReporter::ReportRuns(m_heldRows);
        m_heldRows.clear();
    }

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
    bool m_bHoldRows = false;
    std::vector<Run> m_heldRows;
};

// The main of every benchmark binary: runs the benchmarks, then prints the ratios. The fixed
// baselines that only the runs find out (the real time of a game played to its end) come from
// fnLateBaselines, asked after the runs. Benchmarks whose runs interleave hold their rows for the
// order of registration.
inline int RunBenchmarksWithRatios(int argc, char** argv, const std::map<std::string, double>& fixedBaselines = {},
                                   const std::function<std::map<std::string, double>()>& fnLateBaselines = {},
                                   bool bHoldRowsInRegistrationOrder = false)
{
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    if (bHoldRowsInRegistrationOrder)
        reporter.HoldRowsInRegistrationOrder();
    for (const auto& [strPair, fTime] : fixedBaselines)
        reporter.SetFixedBaseline(strPair, fTime);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (fnLateBaselines)
        for (const auto& [strPair, fTime] : fnLateBaselines())
            reporter.SetFixedBaseline(strPair, fTime);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
