/*
 * Turns callgrind profiles into printable text, with counts given in millions of instructions. The
 * program's report subtracts main's inclusive cost from the total to get what ran before it, then
 * sorts the callees of program_main into phases by name and leaves what no phase claims for the
 * last line. The phase table is a static, built on first use and shared by later calls.
 */
#include "StartReport.h"

#include <cstdio>
#include <vector>

namespace {

constexpr double kStartLimit = 50e6;

// A phase of the program's start and the callees of program_main it holds: a callee belongs to
// the first phase one of whose names its own contains.
struct Phase {
  const char* title;
  std::vector<const char*> names;
};

const std::vector<Phase>& phases() {
  static const std::vector<Phase> kPhases = {
      {"skin load and check", {"Properties::load_skin(", "program_skin_fault"}},
      {"language", {"Properties::load_language("}},
      {"icon catalogue", {"IconCatalogue::IconCatalogue("}},
      {"model and settings", {"LauncherModel::LauncherModel(", "LauncherSettings::LauncherSettings("}},
      {"main form built", {"FormMain::FormMain("}},
      {"first paint (message loop to the first frame)", {"Form::do_modal("}},
      {"single instance", {"Application::"}},
  };
  return kPhases;
}

// The comparison takes the full count, not the rounded figure, and the limit itself still passes:
// 50,040,000 prints as 50.0 M and is marked over.
std::string count_line(const char* what, uint64_t count) {
  char text[128];
  std::snprintf(text, sizeof text, "%s: %.1f M instructions (limit 50 M)%s\n", what, static_cast<double>(count) / 1e6,
                static_cast<double>(count) > kStartLimit ? ", OVER THE LIMIT" : "");
  return text;
}

std::string phase_line(const char* title, int64_t count) {
  char text[128];
  std::snprintf(text, sizeof text, "  %-48s %7.1f M\n", title, static_cast<double>(count) / 1e6);
  return text;
}

}  // namespace

std::string today_start_report(const CallgrindProfile& today) { return count_line("today first frame", today.total()); }

std::string program_start_report(const CallgrindProfile& program) {
  std::string text = count_line("program first paint", program.total());
  const uint64_t main = program.inclusive("main");
  // When main's cost comes back as 0 the line shows 0, not the whole total.
  text += phase_line("dynamic linking and initialisers", main ? static_cast<int64_t>(program.total() - main) : 0);
  const std::string program_main = program.find("program_main(");
  std::vector<int64_t> sums(phases().size(), 0);
  for (const auto& [callee, cost] : program.callees(program_main)) {
    for (size_t i = 0; i < phases().size(); ++i) {
      bool found = false;
      for (const char* name : phases()[i].names) found = found || callee.find(name) != std::string::npos;
      if (!found) continue;
      sums[i] += static_cast<int64_t>(cost);
      // Stopping here keeps a callee that matches two phases from being added twice, which would
      // make the rest too small.
      break;
    }
  }
  // The phase lines and the rest add up to program_main's inclusive cost: 30 M with 27 M named
  // leaves 3.0 M.
  int64_t named = 0;
  for (size_t i = 0; i < phases().size(); ++i) {
    text += phase_line(phases()[i].title, sums[i]);
    named += sums[i];
  }
  text += phase_line("rest of program_main", static_cast<int64_t>(program.inclusive(program_main)) - named);
  return text;
}
