#pragma once
// The benchmarks' reporter: console output as usual, and each benchmark's times kept for the
// ratio table a program prints after the runs. Times are in the benchmark's unit, keyed by
// its name; with --benchmark_repetitions the median stands for the runs.

#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace olmo::bench {

class TimesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.iterations > 0;
            // The name and arguments, without the repetition and timing decorations.
            const std::string name = run.run_name.args.empty()
                                         ? run.run_name.function_name
                                         : run.run_name.function_name + "/" + run.run_name.args;
            if (!median && !(single && !m_fromMedian.count(name))) continue;
            if (median) m_fromMedian.insert(name);
            wall[name] = run.GetAdjustedRealTime();
            cpu[name] = run.GetAdjustedCPUTime();  // steadier than wall time on a busy machine
        }
    }
    // The CPU time of a benchmark, 0 when it did not run.
    double cpuOf(const std::string& name) const {
        const auto it = cpu.find(name);
        return it == cpu.end() ? 0.0 : it->second;
    }

    std::map<std::string, double> wall;
    std::map<std::string, double> cpu;

private:
    std::set<std::string> m_fromMedian;
};

}  // namespace olmo::bench
