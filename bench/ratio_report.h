// Runs the registered benchmarks and then prints speed ratios of named
// pairs, measured in the same run: "<label>: <ratio>x" with ratio =
// time(reference) / time(ours), so above 1 means ours is faster. With
// --benchmark_repetitions the times are the medians of the repetitions.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct RatioPair {
    const char* label;
    const char* ours;
    const char* reference;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override {
        // The median comes after the repetitions it sums up and replaces them.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
                ns[r.run_name.str()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

inline int run_with_ratios(int argc, char** argv, const std::vector<RatioPair>& pairs) {
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    for (const RatioPair& p : pairs) {
        const double ours = rep.ns[p.ours], ref = rep.ns[p.reference];
        if (ours > 0 && ref > 0) std::printf("%s: %.2fx\n", p.label, ref / ours);
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
