#pragma once

// Output and timing helpers shared by the benchmark programs. Every figure is
// printed as "<name>: <value> <unit>" and every comparison as
// "<name>: <ratio>x (target <op> <value>) ok|MISS".

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <malloc.h>

inline void report_value(const std::string& name, double value, const char* unit)
{
    std::printf("%s: %.2f %s\n", name.c_str(), value, unit);
    std::fflush(stdout);
}

inline void report_ratio(const std::string& name, double ratio, const char* op, double target)
{
    const std::string how(op);
    const bool ok = how == "<=" ? ratio <= target
                  : how == "<"  ? ratio < target
                  : how == ">=" ? ratio >= target
                                : ratio > target;
    std::printf("%s: %.2fx (target %s %g) %s\n", name.c_str(), ratio, op, target, ok ? "ok" : "MISS");
    std::fflush(stdout);
}

// Median wall time of a few runs, in milliseconds.
template <class F>
double median_ms(F&& work, int runs = 7)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Medians of two workloads measured in turns, so that a slow phase of the
// machine weighs on both alike.
template <class F, class G>
std::pair<double, double> median_pair_ms(F&& first, G&& second, int runs = 11)
{
    std::vector<double> a;
    std::vector<double> b;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        first();
        a.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        second();
        b.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[a.size() / 2], b[b.size() / 2]};
}

// Heap memory in use by this process, in megabytes. Counted by the allocator,
// so memory freed earlier and reused does not hide what a step keeps.
inline double heap_mb()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1024.0 / 1024.0;
}

// The longest this thread's event loop is away from its events from now on,
// as typing would feel it: a timer every 5 ms notes each gap.
class StallWatch
{
public:
    StallWatch()
    {
        heart_.setInterval(5);
        QObject::connect(&heart_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, static_cast<double>(beat_.nsecsElapsed()) / 1e6);
            beat_.restart();
        });
        beat_.start();
        heart_.start();
    }
    // The longest gap so far; the watch goes on.
    double longest_ms() const { return longest_; }

private:
    QTimer heart_;
    QElapsedTimer beat_;
    double longest_ = 0;
};
