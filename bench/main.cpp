// Runs every benchmark in its group's order, then shows the ratios that matter: ours against
// the limit beside it, with the target where there is one.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench.h"

namespace {

struct Comparison {
    std::string Ours;
    std::string Limit;
    double AtMost;
};
std::vector<Comparison> Comparisons;

// Seconds per iteration of each repetition: CPU time, or the time a benchmark measured itself
// (manual time, as for the processes it times). A ratio is the medians' ratio; its spread is
// the range of the repetitions' own ratios, the k-th repetition of one against the k-th of the
// other, so that a busy moment of the machine shows as a wide range.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With repetitions the table shows their medians only; the JSON file has them all.
        std::vector<Run> shown;
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration ? run.repetitions <= 1 : run.aggregate_name == "median")
                shown.push_back(run);
        if (!shown.empty())
            ConsoleReporter::ReportRuns(shown);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                Failed = true;
                continue;
            }
            if (run.run_type != Run::RT_Iteration)
                continue;
            double time = run.run_name.time_type == "manual_time" ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
            std::vector<double>& times = Seconds[run.run_name.function_name];
            size_t k = run.repetition_index < 0 ? 0 : size_t(run.repetition_index);
            if (times.size() <= k)
                times.resize(k + 1, 0);
            times[k] = time / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-34s %-32s %8s %15s %9s\n", "Ours", "against", "ratio", "range", "target");
        for (const Comparison& c : Comparisons) {
            auto ours = Seconds.find(c.Ours);
            auto limit = Seconds.find(c.Limit);
            if (ours == Seconds.end() || limit == Seconds.end())
                continue;
            double below = Median(limit->second);
            if (below <= 0)
                continue;
            double ratio = Median(ours->second) / below;
            double low = 0;
            double high = 0;
            for (size_t k = 0; k < ours->second.size() && k < limit->second.size(); ++k) {
                if (limit->second[k] <= 0)
                    continue;
                double each = ours->second[k] / limit->second[k];
                low = k == 0 || each < low ? each : low;
                high = k == 0 || each > high ? each : high;
            }
            char range[32];
            std::snprintf(range, sizeof range, "%.3f-%.3f", low, high);
            std::string target = "-";
            if (c.AtMost > 0)
                target = std::string(ratio <= c.AtMost ? "ok" : "OVER") + " <=" + std::to_string(c.AtMost).substr(0, 4);
            std::printf("%-34s %-32s %8.3f %15s %9s\n", c.Ours.c_str(), c.Limit.c_str(), ratio, range, target.c_str());
        }
        std::fflush(stdout);
    }

    bool Failed = false;

private:
    static double Median(std::vector<double> values)
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        size_t half = values.size() / 2;
        return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
    }

    std::map<std::string, std::vector<double>> Seconds;
};

} // namespace

void Compare(const char* ours, const char* limit, double atMost) { Comparisons.push_back({ours, limit, atMost}); }

int main(int argc, char** argv)
{
    RegisterOutlineBenchmarks();
    RegisterPassBenchmarks();
    RegisterPaletteBenchmarks();
    RegisterFrameBenchmarks();
    RegisterLookBenchmarks();
    RegisterRecordBenchmarks();
#if VELORIN_HEADLESS_BENCH
    RegisterHeadlessBenchmarks();
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                 : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // A benchmark whose result was wrong failed, whatever its speed.
    return reporter.Failed ? 1 : 0;
}
