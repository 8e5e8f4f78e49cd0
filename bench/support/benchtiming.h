#pragma once
// Timing for the benchmarks: the best of a few runs, in milliseconds, so that
// a run disturbed by the rest of the machine does not count.

#include <QElapsedTimer>
#include <algorithm>

// `prepare` runs before each run, untimed (emptying a table, say).
template <class Run, class Prepare> double bestOf(int runs, Run&& run, Prepare&& prepare) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

template <class Run> double bestOf(int runs, Run&& run) {
    return bestOf(runs, run, [] {});
}
