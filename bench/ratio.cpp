#include "bench/ratio.h"

#include <time.h>

#include <cstdio>
#include <map>
#include <tuple>
#include <vector>

namespace bench {

namespace {

using Sides = std::map<std::string, double>;

// Never destroyed, so they outlive the printer below.
std::map<std::string, Sides>& timings() {
  static auto* t = new std::map<std::string, Sides>;
  return *t;
}
std::vector<std::tuple<std::string, std::string, std::string>>& comparisons() {
  static auto* c = new std::vector<std::tuple<std::string, std::string, std::string>>;
  return *c;
}

// Prints the ratios once the benchmarks are over (at exit, whoever owns main).
struct RatioPrinter {
  ~RatioPrinter() {
    for (const auto& [name, sides] : timings()) {
      for (const auto& [ours, peer, suffix] : comparisons()) {
        const auto o = sides.find(ours);
        const auto p = sides.find(peer);
        if (o != sides.end() && p != sides.end() && o->second > 0) {
          std::printf("RATIO %s%s %.2f\n", name.c_str(), suffix.c_str(), p->second / o->second);
        }
      }
    }
    std::fflush(stdout);
  }
} ratio_printer;

}  // namespace

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void record_time(const std::string& name, const std::string& side, double seconds_per_iteration) {
  timings()[name][side] = seconds_per_iteration;
}

void compare_sides(const std::string& ours, const std::string& peer, const std::string& suffix) {
  comparisons().emplace_back(ours, peer, suffix);
}

}  // namespace bench
