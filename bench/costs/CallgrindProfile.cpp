/*
 * Reads callgrind output line by line into a map from function name to costs, then answers queries
 * from that map. The parse is a small state machine: an "fn" line selects the current function,
 * "cfn" the callee, and "calls" marks the next cost line as belonging to that callee. Only the
 * first cost column is added up. Keys it does not know are skipped, and the first malformed line
 * ends the read with its number in the error.
 */
#include "CallgrindProfile.h"

#include <charconv>
#include <fstream>
#include <string_view>
#include <vector>

namespace {

// The views point into the caller's text, so they are valid only while that text is unchanged.
// Runs of blanks count as one separator: "16  250" gives "16" and "250".
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  while (at < line.size()) {
    const size_t start = line.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(line.find_first_of(" \t", start), line.size());
    fields.push_back(line.substr(start, end - start));
    at = end;
  }
  return fields;
}

// The whole text must be one decimal number: "12x", an empty text and a value too large for 64
// bits all fail.
bool parse_count(std::string_view text, uint64_t& value) {
  const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
  return fault == std::errc() && end == text.data() + text.size();
}

// A cost line starts with its position: a number, or one relative to the previous line's.
bool is_cost_line(std::string_view line) {
  // front() needs a line that is not empty; read() skips empty lines before it asks.
  const char c = line.front();
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '*';
}

}  // namespace

std::optional<CallgrindProfile> CallgrindProfile::read(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  CallgrindProfile profile;
  // Compressed names: "fn=(12) name" names function 12 once, "fn=(12)" refers to it after;
  // "cfn=" shares the table.
  std::unordered_map<std::string, std::string> names;
  // How many columns stand before the costs, and so the index of the first cost. "positions: instr
  // line" makes it 2; without such a line it is 1.
  size_t positions = 1;
  bool have_events = false, have_totals = false, have_summary = false;
  uint64_t totals = 0, summary = 0;
  // Points into profile.functions_. An unordered_map keeps its elements in place when it grows, so
  // the pointer survives later insertions.
  Function* function = nullptr;
  std::string callee;
  // Whether the next cost line is the inclusive cost of the call just named, not the function's
  // own.
  bool call = false;
  std::string line;
  size_t number = 0;
  auto fail = [&](const std::string& why) {
    error = path + ":" + std::to_string(number) + ": " + why;
    return std::nullopt;
  };
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    if (is_cost_line(line)) {
      if (!have_events) return fail("costs before the events line");
      if (!function) return fail("costs outside a function");
      const std::vector<std::string_view> fields = fields_of(line);
      if (fields.size() < positions) return fail("fewer positions than the positions line names");
      // A line with positions but no cost counts as 0: with one position column, "16" adds nothing
      // and "16 250" adds 250.
      uint64_t cost = 0;
      if (positions < fields.size() && !parse_count(fields[positions], cost))
        return fail("a cost that is not a number");
      (call ? function->calls[callee] : function->self) += cost;
      // A "calls" line covers one cost line. After it, "16 400" goes to the callee and a following
      // "17 5" to the function's own cost.
      call = false;
      continue;
    }
    // The first separator decides, so "fn=(3) a::b" splits at the '=' and the colons stay in the
    // name.
    const size_t split = line.find_first_of("=:");
    if (split == std::string::npos) return fail("neither a cost line nor a key");
    const std::string key = line.substr(0, split);
    const std::string_view value = std::string_view(line).substr(split + 1);
    if (line[split] == ':') {
      const std::vector<std::string_view> fields = fields_of(value);
      if (key == "positions") {
        positions = fields.size();
      } else if (key == "events") {
        have_events = !fields.empty();
      } else if (key == "totals" || key == "summary") {
        // Instructions come first whatever else callgrind was asked to count.
        uint64_t& count = key == "totals" ? totals : summary;
        if (fields.empty() || !parse_count(fields[0], count)) return fail("a " + key + " that is not a number");
        (key == "totals" ? have_totals : have_summary) = true;
      }
      continue;
    }
    if (key == "fn" || key == "cfn") {
      std::string name(value);
      if (!name.empty() && name[0] == '(') {
        const size_t close = name.find(')');
        if (close == std::string::npos) return fail("a compressed name without its ')'");
        // The id keeps its parentheses. "(12) main" stores "main" under "(12)", and a later "(12)"
        // alone finds nothing after the bracket and is looked up.
        const std::string id = name.substr(0, close + 1);
        const size_t start = name.find_first_not_of(' ', close + 1);
        if (start != std::string::npos) {
          name = name.substr(start);
          names[id] = name;
        } else if (auto known = names.find(id); known != names.end()) {
          name = known->second;
        } else {
          return fail("name " + id + " used before it is defined");
        }
      }
      if (key == "fn") {
        // A function may have several blocks in the file; the same entry is found again, so their
        // costs add up.
        function = &profile.functions_[name];
        call = false;
      } else {
        callee = name;
      }
    } else if (key == "calls") {
      // The callee is kept after a call, so a further "calls" line without a new "cfn" counts for
      // the same one.
      if (callee.empty()) return fail("a call without a callee");
      call = true;
    }
  }
  if (!have_totals && !have_summary) return fail("no totals line");
  // With both lines present, "totals" wins over "summary".
  profile.total_ = have_totals ? totals : summary;
  return profile;
}

uint64_t CallgrindProfile::inclusive(const std::string& name) const {
  const auto it = functions_.find(name);
  if (it == functions_.end()) return 0;
  uint64_t cost = it->second.self;
  // Each entry is already the inclusive cost of its callee, so one level is enough and nothing is
  // followed further down.
  for (const auto& call : it->second.calls) cost += call.second;
  return cost;
}

const std::map<std::string, uint64_t>& CallgrindProfile::callees(const std::string& name) const {
  // An empty map that outlives the call, so that a reference can be returned for an unknown name;
  // any other result lives as long as the profile.
  static const std::map<std::string, uint64_t> kNone;
  const auto it = functions_.find(name);
  return it == functions_.end() ? kNone : it->second.calls;
}

std::string CallgrindProfile::find(const std::string& prefix) const {
  std::string first;
  // The map has no order, so every name is looked at and the smallest match kept.
  for (const auto& entry : functions_)
    if (entry.first.starts_with(prefix) && (first.empty() || entry.first < first)) first = entry.first;
  return first;
}
