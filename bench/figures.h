// A benchmark figure: the project's and the baseline's measure per round,
// printed as the median, least and greatest ratio with the raw medians.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace bench {

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Figure {
    std::string name;
    double goal;       // the ratio the project should stay at or below
    std::string unit;  // of the raw measures
    int decimals;      // of the raw measures
    std::vector<double> project, baseline;

    void add(double projectValue, double baselineValue) {
        project.push_back(projectValue);
        baseline.push_back(baselineValue);
    }

    // NAME ratio MEDIAN (min MIN max MAX)  project P UNIT  baseline B UNIT  goal <= G
    void print() const {
        std::vector<double> ratios;
        for (size_t i = 0; i < project.size(); ++i) ratios.push_back(baseline[i] > 0 ? project[i] / baseline[i] : 0);
        auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("%s ratio %.2f (min %.2f max %.2f)  project %.*f %s  baseline %.*f %s  goal <= %.2f\n",
                    name.c_str(), median(ratios), ratios.empty() ? 0 : *lo, ratios.empty() ? 0 : *hi, decimals,
                    median(project), unit.c_str(), decimals, median(baseline), unit.c_str(), goal);
        std::fflush(stdout);
    }
};

// A round's project and baseline measures, the baseline first in odd rounds,
// so that neither side always finds the caches as the other left them.
template <class Project, class Baseline>
auto inTurn(int round, Project&& project, Baseline&& baseline) {
    decltype(baseline()) b{};
    if (round % 2) b = baseline();
    auto p = project();
    if (!(round % 2)) b = baseline();
    return std::make_pair(p, b);
}

// Seconds that `reps` calls of f take.
template <class F>
double secondsFor(int reps, F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace bench
