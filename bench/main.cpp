// Runs every benchmark in its group's order, then shows the ratios that matter: ours against
// the limit beside it, with the target where there is one.
#include <unistd.h>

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

// Seconds of CPU time per iteration; with repetitions, the median.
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
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median)
                continue;
            std::string name = run.run_name.function_name;
            if (median)
                FromMedian[name] = true;
            else if (FromMedian[name])
                continue;
            Seconds[name] = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-34s %-32s %8s %8s\n", "Ours", "against", "ratio", "target");
        for (const Comparison& c : Comparisons) {
            auto ours = Seconds.find(c.Ours);
            auto limit = Seconds.find(c.Limit);
            if (ours == Seconds.end() || limit == Seconds.end() || limit->second <= 0)
                continue;
            double ratio = ours->second / limit->second;
            std::string target = "-";
            if (c.AtMost > 0)
                target = std::string(ratio <= c.AtMost ? "ok" : "OVER") + " <=" + std::to_string(c.AtMost).substr(0, 4);
            std::printf("%-34s %-32s %8.3f %8s\n", c.Ours.c_str(), c.Limit.c_str(), ratio, target.c_str());
        }
        std::fflush(stdout);
    }

    bool Failed = false;

private:
    std::map<std::string, double> Seconds;
    std::map<std::string, bool> FromMedian;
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
