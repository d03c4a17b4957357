// What the benchmarks share: each benchmark's fastest repetition, and the closing table of
// ratios reference time / ours (above 1: ours is faster). The table goes to the standard output
// and is appended to the file HALVANE_BENCH_TABLE names, where scripts/bench gathers the tables
// of every benchmark into one.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Repetitions (--benchmark_repetitions) also report their minimum, the figure least disturbed
// by whatever else runs on the machine.
inline benchmark::internal::Benchmark* with_minimum(benchmark::internal::Benchmark* b) {
  return b->ComputeStatistics("min",
                              [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

// Keeps the smallest CPU time per iteration of every benchmark, from its single runs or from the
// "min" of its repetitions (the only figure kept when only aggregates are reported).
class MinTimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || (run.run_type == Run::RT_Aggregate && run.aggregate_name != "min")) continue;
      const double t = run.GetAdjustedCPUTime();
      auto [it, added] = seconds_.emplace(run.run_name.str(), t);
      if (!added) it->second = std::min(it->second, t);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The time of one iteration in the benchmark's unit; negative when it was not measured.
  double time(const std::string& name) const {
    auto it = seconds_.find(name);
    return it == seconds_.end() ? -1 : it->second;
  }

 private:
  std::map<std::string, double> seconds_;
};

// A cell of the table: the ratio, "-" when either side was not measured, or the reason the
// reference is not compared.
inline std::string ratio_cell(double theirs, double ours, const std::string& note = {}) {
  if (!note.empty()) return note;
  if (theirs <= 0 || ours <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", theirs / ours);
  return text;
}

class RatioTable {
 public:
  RatioTable(std::string title, std::vector<std::string> references)
      : title_(std::move(title)), references_(std::move(references)) {}

  void row(const std::string& label, const std::vector<std::string>& cells) { rows_.push_back({label, cells}); }
  void section(const std::string& label) { rows_.push_back({label, {}}); }
  bool empty() const { return rows_.empty(); }

  std::string text() const {
    size_t width = 24;
    for (const Row& r : rows_) width = std::max(width, r.label.size() + 2);
    std::string out = title_ + "\n" + pad("", width);
    for (const std::string& ref : references_) out += pad(ref, 12, true);
    out += "\n";
    for (const Row& r : rows_) {
      if (r.cells.empty()) {
        out += r.label + "\n";
        continue;
      }
      out += pad("  " + r.label, width);
      for (const std::string& cell : r.cells) out += pad(cell, 12, true);
      out += "\n";
    }
    return out;
  }

 private:
  struct Row {
    std::string label;
    std::vector<std::string> cells;
  };
  static std::string pad(const std::string& s, size_t width, bool right = false) {
    if (s.size() >= width) return right ? " " + s : s + " ";
    const std::string fill(width - s.size(), ' ');
    return right ? fill + s : s + fill;
  }
  std::string title_;
  std::vector<std::string> references_;
  std::vector<Row> rows_;
};

// Prints the tables and appends them to the file HALVANE_BENCH_TABLE names, if any.
inline void publish(const std::string& text) {
  std::printf("\n%s", text.c_str());
  std::fflush(stdout);
  if (const char* path = std::getenv("HALVANE_BENCH_TABLE"); path != nullptr && *path != 0) {
    if (std::FILE* f = std::fopen(path, "a")) {
      std::fputs(text.c_str(), f);
      std::fputs("\n", f);
      std::fclose(f);
    } else {
      std::fprintf(stderr, "cannot append the table to %s\n", path);
    }
  }
}

}  // namespace bench
