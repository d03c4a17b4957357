// Tests that need a device kind of their own: the kind is fixed the first time a process asks
// for it, so each runs in a child process, which inherits the kind if an earlier test fixed it.
#pragma once

#include <base/os/DeviceCaps.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace program_test {

// What a child answers when its process had the other device kind fixed already.
inline constexpr int kKindFixed = 77;

// Runs `body` (its number of faults, or kKindFixed) in a child process and expects no fault;
// skipped on kKindFixed. `what` heads the child's output when it fails.
inline void expect_no_faults_in_child(const std::function<int()>& body, const std::string& what,
                                      int timeout_ms = 60000) {
  const halvane_testing::ChildResult result = halvane_testing::run_in_child(
      [&] {
        const int faults = body();
        std::fflush(stdout);
        return faults;
      },
      timeout_ms);
  if (result.exit_code == kKindFixed) GTEST_SKIP() << "an earlier test fixed the device kind";
  EXPECT_EQ(result.exit_code, 0) << what << "\n" << result.output;
}

// The same for the common shape: `make()` builds the fixture (and with it the device) of the
// kind `smartphone` asks for, `check(made)` answers its number of faults.
template <class Make, class Check>
void expect_no_faults_in_child(bool smartphone, Make make, Check check, const std::string& what,
                               int timeout_ms = 60000) {
  expect_no_faults_in_child(
      [&] {
        auto&& made = make();
        if (is_smartphone() != smartphone) return kKindFixed;
        return check(made);
      },
      what, timeout_ms);
}

}  // namespace program_test
