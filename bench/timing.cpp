#include "timing.h"

#include <algorithm>
#include <chrono>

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

Timing Measure(const Task& task, const Plan& plan)
{
    Timing timing;
    double spent = TimedRun(task);
    if (spent >= 1000) {
        timing.runs.push_back(spent);
    }
    while (static_cast<int>(timing.runs.size()) < plan.repetitions && (timing.runs.empty() || spent < plan.budgetMs)) {
        const double one = TimedRun(task);
        timing.runs.push_back(one);
        spent += one;
    }
    return timing;
}

}  // namespace telvara::bench
