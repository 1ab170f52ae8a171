#pragma once

#include <functional>
#include <string>
#include <vector>

namespace telvara::bench {

// The times of one step's repetitions, in milliseconds.
struct Timing {
    std::vector<double> runs;

    double Median() const;
    double Min() const;
    double Max() const;
};

// One thing to time: prepare and finish run around each repetition, outside the clock.
struct Task {
    std::function<void()> prepare = [] {};
    std::function<void()> run;
    std::function<void()> finish = [] {};
};

// How many repetitions, and when to stop early: a step that takes long stops once the
// budget is spent, after at least one timed run.
struct Plan {
    int repetitions = 15;
    double budgetMs = 20000;
};

// A step and its reference, timed in turn on the steady clock so that a change in the
// machine's load weighs on both alike: one untimed warm-up run of each (unless it alone
// takes a second or more: then it counts), then the timed repetitions.
struct SideBySide {
    Timing step;
    Timing reference;
};
SideBySide Measure(const Task& step, const Task& reference, const Plan& plan);

}  // namespace telvara::bench
