// The instructions of one callgrind run, read from callgrind's own output format: the run's
// total, and per function (by name, whatever object or file it sits in) its own instructions and
// the inclusive cost of the calls it makes, by callee.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

class CallgrindProfile {
 public:
  // The file's profile; nothing, with `error` saying why, when it cannot be read or is not
  // callgrind output with a total.
  static std::optional<CallgrindProfile> read(const std::string& path, std::string& error);

  // Instructions of the whole run.
  uint64_t total() const { return total_; }
  // The function's own instructions and those of the calls it makes (for a function that does
  // not call itself); 0 for a function the run never entered.
  uint64_t inclusive(const std::string& name) const;
  // The inclusive cost of the function's calls, by callee name; empty for a function the run
  // never entered.
  const std::map<std::string, uint64_t>& callees(const std::string& name) const;
  // The name of the first function (in name order) whose name begins with `prefix`; empty when
  // none does.
  std::string find(const std::string& prefix) const;

 private:
  struct Function {
    uint64_t self = 0;
    std::map<std::string, uint64_t> calls;
  };

  uint64_t total_ = 0;
  std::unordered_map<std::string, Function> functions_;
};
