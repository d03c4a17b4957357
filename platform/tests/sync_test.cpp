#include <platform/kernel.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

using halvane_testing::run_in_child;
using halvane_testing::TempDevice;

namespace {

// Every wait in these tests is bounded; this one is long enough for a loaded machine.
constexpr DWORD kPatience = 10000;

}  // namespace

TEST(CriticalSection, RecursiveAndExclusive) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);  // the owner enters again without blocking
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);

  long counter = 0;  // a plain counter: only the lock keeps it right
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        EnterCriticalSection(&cs);
        counter = counter + 1;
        LeaveCriticalSection(&cs);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
  DeleteCriticalSection(&cs);
}

TEST(Interlocked, ReturnNewOrPreviousValues) {
  LONG v = 0;
  EXPECT_EQ(InterlockedIncrement(&v), 1);
  EXPECT_EQ(InterlockedDecrement(&v), 0);
  EXPECT_EQ(InterlockedDecrement(&v), -1);
  EXPECT_EQ(InterlockedExchange(&v, 5), -1);
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 4), 5);  // no match: unchanged
  EXPECT_EQ(v, 5);
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 5), 5);
  EXPECT_EQ(v, 9);

  LONG shared = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) InterlockedIncrement(&shared);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(shared, 80000);
}

TEST(Mutex, RecursiveForOwnerAndExclusiveForOthers) {
  TempDevice dev;
  for (const char16_t* name : {u"Halvane", static_cast<const char16_t*>(nullptr)}) {
    SCOPED_TRACE(name ? "named" : "unnamed");
    HANDLE m = CreateMutexW(nullptr, TRUE, name);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
    std::thread([m] { EXPECT_EQ(WaitForSingleObject(m, 30), WAIT_TIMEOUT); }).join();
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    std::thread([m] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT); }).join();
    EXPECT_TRUE(ReleaseMutex(m));
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    // Released: another thread takes it, and its end leaves the mutex abandoned.
    std::thread([m] {
      EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
      SetLastError(0);
    }).join();
    EXPECT_EQ(WaitForSingleObject(m, kPatience), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(CloseHandle(m));
  }
}

TEST(Mutex, SecondCreateReportsExistingWhileAnyHandleIsOpen) {
  TempDevice dev;
  HANDLE a = CreateMutexW(nullptr, FALSE, u"Halvane");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE b = CreateMutexW(nullptr, TRUE, u"Halvane");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // An existing mutex is not taken by asking for initial ownership: the caller has to wait.
  auto other = std::async(std::launch::async, [a] { return WaitForSingleObject(a, 0); });
  EXPECT_EQ(other.get(), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_ABANDONED);  // the async thread ended holding it
  EXPECT_TRUE(ReleaseMutex(b));

  // Names belong to one kind of object; names are case-sensitive.
  SetLastError(0);
  EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, u"Halvane"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  HANDLE other_case = CreateMutexW(nullptr, FALSE, u"HALVANE");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(other_case);

  // Seen from another process too, and gone once every handle is closed.
  auto child = run_in_child([] {
    HANDLE m = CreateMutexW(nullptr, FALSE, u"Halvane");
    return m && GetLastError() == ERROR_ALREADY_EXISTS ? 0 : 1;
  });
  EXPECT_EQ(child.exit_code, 0) << child.output;
  CloseHandle(a);
  CloseHandle(b);
  HANDLE again = CreateMutexW(nullptr, TRUE, u"Halvane");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);  // owned from creation, recursively
  CloseHandle(again);
}

TEST(Mutex, OtherProcessWaitsUntilRelease) {
  TempDevice dev;
  HANDLE m = CreateMutexW(nullptr, TRUE, u"Halvane");
  HANDLE waiting = CreateEventW(nullptr, FALSE, FALSE, u"waiting");
  ASSERT_NE(m, nullptr);
  auto child = std::async(std::launch::async, [] {
    return run_in_child([] {
      HANDLE mine = CreateMutexW(nullptr, TRUE, u"Halvane");
      if (GetLastError() != ERROR_ALREADY_EXISTS) return 10;
      if (WaitForSingleObject(mine, 50) != WAIT_TIMEOUT) return 11;
      SetEvent(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"waiting"));
      if (WaitForSingleObject(mine, kPatience) != WAIT_OBJECT_0) return 12;
      return 0;  // ends while it owns the mutex
    });
  });
  ASSERT_EQ(WaitForSingleObject(waiting, kPatience), WAIT_OBJECT_0);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_TRUE(ReleaseMutex(m));
  auto result = child.get();
  EXPECT_EQ(result.exit_code, 0) << result.output;
  // The child ended without releasing: the mutex comes back abandoned.
  EXPECT_EQ(WaitForSingleObject(m, kPatience), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(waiting);
  CloseHandle(m);
}

TEST(Mutex, WaiterGetsItWhenHolderDies) {
  TempDevice dev;
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, u"held");
  HANDLE die = CreateEventW(nullptr, TRUE, FALSE, u"die");
  auto child = std::async(std::launch::async, [] {
    return run_in_child([] {
      HANDLE m = CreateMutexW(nullptr, TRUE, u"Halvane");
      SetEvent(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"held"));
      WaitForSingleObject(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"die"), kPatience);
      TerminateProcess(GetCurrentProcess(), m ? 0 : 1);
      return 2;
    });
  });
  ASSERT_EQ(WaitForSingleObject(held, kPatience), WAIT_OBJECT_0);
  HANDLE m = CreateMutexW(nullptr, FALSE, u"Halvane");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
  auto waiter = std::async(std::launch::async, [m] {
    DWORD result = WaitForSingleObject(m, kPatience);
    ReleaseMutex(m);
    return result;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  SetEvent(die);
  EXPECT_EQ(waiter.get(), WAIT_ABANDONED);
  EXPECT_EQ(child.get().exit_code, 0);
  CloseHandle(m);
  CloseHandle(held);
  CloseHandle(die);
}

TEST(Event, ResetModesAndModify) {
  TempDevice dev;
  struct Case {
    const char16_t* name;
    BOOL manual;
  };
  for (const Case& c : {Case{nullptr, FALSE}, Case{nullptr, TRUE}, Case{u"e_auto", FALSE}, Case{u"e_manual", TRUE}}) {
    SCOPED_TRACE(std::string(c.name ? "named " : "unnamed ") + (c.manual ? "manual" : "auto"));
    HANDLE e = CreateEventW(nullptr, c.manual, TRUE, c.name);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), c.manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    EXPECT_TRUE(ResetEvent(e));
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(e, 40), WAIT_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(40));
    EXPECT_TRUE(SetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(e));

    // A pulse with nobody waiting is lost; with a waiter it frees the waiter and leaves the
    // event reset. The waiter may not be waiting yet at the first pulses: pulse until it is.
    EXPECT_TRUE(PulseEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    auto waiter = std::async(std::launch::async, [e] { return WaitForSingleObject(e, kPatience); });
    while (waiter.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) PulseEvent(e);
    EXPECT_EQ(waiter.get(), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);

    SetLastError(0);
    EXPECT_FALSE(EventModify(e, 99));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    CloseHandle(e);
  }
}

TEST(Event, SharedBetweenProcesses) {
  TempDevice dev;
  HANDLE go = CreateEventW(nullptr, FALSE, FALSE, u"go");
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, u"gate");
  auto child = std::async(std::launch::async, [] {
    return run_in_child([] {
      // A second create opens the same event and ignores its own settings.
      HANDLE gate = CreateEventW(nullptr, FALSE, TRUE, u"gate");
      if (GetLastError() != ERROR_ALREADY_EXISTS) return 10;
      if (WaitForSingleObject(gate, 0) != WAIT_TIMEOUT) return 11;
      if (!SetEvent(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"go"))) return 12;
      if (WaitForSingleObject(gate, kPatience) != WAIT_OBJECT_0) return 13;
      if (WaitForSingleObject(gate, 0) != WAIT_OBJECT_0) return 14;  // manual: stays set
      return 0;
    });
  });
  EXPECT_EQ(WaitForSingleObject(go, kPatience), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(go, 0), WAIT_TIMEOUT);  // auto: taken by the first wait
  EXPECT_TRUE(SetEvent(gate));
  auto result = child.get();
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(WaitForSingleObject(gate, 0), WAIT_OBJECT_0);
  CloseHandle(go);
  CloseHandle(gate);
}

TEST(Event, OpenFailsUnlessSomeProcessHoldsIt) {
  TempDevice dev;
  SetLastError(0);
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"SYSTEM/ShellAPIReady"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // Made by a process that has ended since: gone with it.
  auto child = run_in_child([] { return CreateEventW(nullptr, TRUE, TRUE, u"SYSTEM/ShellAPIReady") ? 0 : 1; });
  EXPECT_EQ(child.exit_code, 0);
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"SYSTEM/ShellAPIReady"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  HANDLE made = CreateEventW(nullptr, TRUE, TRUE, u"SYSTEM/ShellAPIReady");
  HANDLE opened = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"SYSTEM/ShellAPIReady");
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);
  CloseHandle(made);
  CloseHandle(opened);
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"SYSTEM/ShellAPIReady"), nullptr);
}

namespace {

int32_t this_thread_id() { return static_cast<int32_t>(::syscall(SYS_gettid)); }

// Runs `body` on a new thread of this process whose id is `tid`, the id of a thread that has
// ended; false when that id could not be had again. The next id is pinned through
// ns_last_pid where this process may write it; otherwise the ids are walked once round,
// when there are few enough of them.
bool on_thread_with_id(int32_t tid, const std::function<void()>& body) {
  long pid_max = 0;
  std::ifstream("/proc/sys/kernel/pid_max") >> pid_max;
  const bool can_pin = ::access("/proc/sys/kernel/ns_last_pid", W_OK) == 0;
  const long attempts = can_pin ? 200 : (pid_max > 0 && pid_max <= 70000 ? 2 * pid_max : 0);
  for (long i = 0; i < attempts; ++i) {
    if (can_pin) std::ofstream("/proc/sys/kernel/ns_last_pid") << tid - 1;
    bool ran = false;
    std::thread([&] {
      if (this_thread_id() != tid) return;
      ran = true;
      body();
    }).join();
    if (ran) return true;
  }
  return false;
}

}  // namespace

// Thread ids come back once their threads end. A new thread with the id of a mutex's owner
// that ended holding it is someone else: it does not own the mutex, and finds it abandoned.
TEST(Mutex, ThreadWithAnEndedOwnersIdDoesNotOwnIt) {
  TempDevice dev;
  auto child = run_in_child([] {
    HANDLE m = CreateMutexW(nullptr, FALSE, u"Halvane");
    if (!m) return 1;
    int32_t owner = 0;
    std::thread([&] {
      if (WaitForSingleObject(m, 0) == WAIT_OBJECT_0) owner = this_thread_id();
    }).join();
    if (!owner) return 2;
    // Start times count in clock ticks: the next thread starts several ticks later.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    DWORD seen = WAIT_FAILED;
    BOOL released_twice = FALSE;
    if (!on_thread_with_id(owner, [&] {
          seen = WaitForSingleObject(m, 0);
          if (seen == WAIT_OBJECT_0 || seen == WAIT_ABANDONED) released_twice = ReleaseMutex(m) && ReleaseMutex(m);
        }))
      return 77;
    std::printf("the thread with the old owner's id got %u, released twice: %d\n", static_cast<unsigned>(seen),
                released_twice);
    CloseHandle(m);
    return seen == WAIT_ABANDONED && !released_twice ? 0 : 3;
  });
  if (child.exit_code == 77) GTEST_SKIP() << "this host gives no thread the same id again soon enough";
  EXPECT_EQ(child.exit_code, 0) << child.output;
}
