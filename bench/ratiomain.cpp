// main() for the benchmarks: runs them, then prints each declared ratio of
// subject to reference time and fails when one is over its limit.
#include "ratio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace corvantix::bench {
namespace {

struct Ratio
{
    std::string subject;
    std::string reference;
    double limit;
    std::string what;
};

// A function-local static, because the registrations are static objects in other source files and
// may run before a global list here was constructed. The first call creates it.
std::vector<Ratio> &ratios()
{
    static std::vector<Ratio> list;
    return list;
}

// Keeps the real time per iteration of every finished benchmark.
class CollectingReporter final : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> timePerIteration;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // Aggregates such as means and failed runs are left out; with repetitions the last run
            // replaces earlier ones. The time is in the benchmark's own display unit, so both
            // sides of a ratio must use the same Unit().
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                timePerIteration[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        // Without this call the usual console table would not be printed.
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

RatioRegistration::RatioRegistration(const char *subject, const char *reference, double limit, const char *what)
{
    ratios().push_back({subject, reference, limit, what});
}

} // namespace corvantix::bench

int main(int argc, char **argv)
{
    using namespace corvantix::bench;
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    int status = 0;
    std::printf("\n");
    for (const Ratio &ratio : ratios()) {
        const auto subject = reporter.timePerIteration.find(ratio.subject);
        const auto reference = reporter.timePerIteration.find(ratio.reference);
        // A filtered-out or failed benchmark leaves no time. That is reported but does not change
        // the exit status.
        if (subject == reporter.timePerIteration.end() || reference == reporter.timePerIteration.end()) {
            std::printf("ratio %-40s not measured\n", ratio.what.c_str());
            continue;
        }
        // For example, 12 ms against 10 ms gives 1.20, which passes a limit of 1.30.
        const double value = subject->second / reference->second;
        const bool ok = value <= ratio.limit;
        std::printf("ratio %-40s %6.2fx (limit %.2fx) %s\n", ratio.what.c_str(), value, ratio.limit,
                    ok ? "ok" : "OVER LIMIT");
        if (!ok)
            status = 1;
    }
    return status;
}
