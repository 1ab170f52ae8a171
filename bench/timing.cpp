/*
 * Times a task against a reference by alternating runs of the two; the median, minimum and maximum
 * taken from the results need at least one recorded run.
 */
#include "timing.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace telvara::bench {
namespace {

double TimedRun(const Task& task)
{
    task.prepare();
    const auto start = std::chrono::steady_clock::now();
    task.run();
    const auto end = std::chrono::steady_clock::now();
    task.finish();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

double Timing::Median() const
{
    // Sorts a copy, so runs keeps the order of measurement; 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5.
    std::vector<double> sorted = runs;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

double Timing::Min() const
{
    return *std::min_element(runs.begin(), runs.end());
}

double Timing::Max() const
{
    return *std::max_element(runs.begin(), runs.end());
}

SideBySide Measure(const Task& step, const Task& reference, const Plan& plan)
{
    SideBySide timings;
    double spent = 0;
    for (auto [task, timing] : {std::pair{&step, &timings.step}, std::pair{&reference, &timings.reference}}) {
        const double warmUp = TimedRun(*task);
        // A warm-up uses up budget even when it is too short to be recorded.
        spent += warmUp;
        if (warmUp >= 1000) {
            timing->runs.push_back(warmUp);
        }
    }
    // The empty check comes before the budget, so a task whose warm-up went unrecorded still gets
    // one run after the other task has spent everything.
    auto more = [&](const Timing& timing) {
        return static_cast<int>(timing.runs.size()) < plan.repetitions && (timing.runs.empty() || spent < plan.budgetMs);
    };
    while (more(timings.step) || more(timings.reference)) {
        for (auto [task, timing] : {std::pair{&step, &timings.step}, std::pair{&reference, &timings.reference}}) {
            if (more(*timing)) {
                const double one = TimedRun(*task);
                timing->runs.push_back(one);
                spent += one;
            }
        }
    }
    return timings;
}

}  // namespace telvara::bench
