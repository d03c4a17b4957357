/*
 * Exercises the scope-bound holders for locks, COM and memory, together with the atomic counters.
 * Contention is tested with threads for the critical section and with a child process for the
 * named mutex. An event and a marker file fix the order of steps between the two processes.
 */
#include <base/core/Locks.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

using halvane_testing::TempDevice;

TEST(Locks, CriticalSectionLockAndCounters) {
  CriticalSection section;
  long plain = 0;
  LONG counted = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        atomic_increment(counted);
        CriticalSectionLock outer(section);
        CriticalSectionLock inner(section);  // recursive for its holder
        // A plain read and write, so only the section prevents lost updates: 4 threads times 10000
        // rounds must give 40000.
        plain = plain + 1;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(plain, 40000);
  EXPECT_EQ(counted, 40000);

  LONG zero = 0;
  // Both calls return the new value: 0 goes to 1, then back to 0.
  EXPECT_EQ(atomic_increment(zero), 1);
  EXPECT_EQ(atomic_decrement(zero), 0);
}

TEST(Locks, NamedMutexLockMakesAnotherProcessWait) {
  TempDevice dev;
  // Manual reset keeps the event signalled once set, and it exists before the child opens it by
  // name.
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, u"started");
  std::future<halvane_testing::ChildResult> child;
  {
    NamedMutexLock lock(u"Halvane");
    ASSERT_TRUE(lock.is_held());
    {
      NamedMutexLock again(u"Halvane");  // the holder's own thread does not wait
      EXPECT_TRUE(again.is_held());
    }
    child = std::async(std::launch::async, [&dev] {
      return halvane_testing::run_in_child(
          [&dev] {
            SetEvent(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"started"));
            NamedMutexLock lock(u"Halvane");
            // The marker is written while the parent still holds the mutex, so a child that really
            // waited finds it and exits with 0.
            return dev.exists("\\temp\\released") ? 0 : 1;
          },
          20000);
    });
    ASSERT_EQ(WaitForSingleObject(started, 10000), WAIT_OBJECT_0);
    // The child signals before it tries the lock; the pause gives a lock that fails to wait time
    // to look too early and miss the marker.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    dev.write_file("\\temp\\released", "");
  }
  // Collected only after the parent's lock is gone, since the child can't finish while it is held.
  auto result = child.get();
  EXPECT_EQ(result.exit_code, 0) << result.output;
  CloseHandle(started);
}

TEST(Locks, NamedMutexLockThatFailedRunsUnprotected) {
  TempDevice dev;
  // Kernel objects of different kinds share one set of names, so a mutex can't be created under
  // this one.
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, u"Taken");  // the name belongs to an event
  {
    NamedMutexLock lock(u"Taken");
    EXPECT_FALSE(lock.is_held());
  }
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  CloseHandle(event);
}

TEST(Locks, ComScopeCountsPerThread) {
  {
    ComScope scope;
    // S_FALSE still counts as a successful initialisation and needs its own CoUninitialize.
    EXPECT_EQ(CoInitializeEx(nullptr, 0), S_FALSE);  // already initialised on this thread
    CoUninitialize();
    std::thread([] {
      EXPECT_EQ(CoInitializeEx(nullptr, 0), S_OK);
      CoUninitialize();
    }).join();
  }
  // S_OK rather than S_FALSE shows that the scope undid its initialisation when it ended.
  EXPECT_EQ(CoInitializeEx(nullptr, 0), S_OK);
  CoUninitialize();
}

TEST(Locks, BufferHolderFreesItsBlock) {
  BufferHolder buffer(16);
  ASSERT_NE(buffer.get(), nullptr);
  buffer.as<char>()[15] = 'x';  // the whole block is usable (the sanitizer checks)
  buffer.free_buffer();
  EXPECT_EQ(buffer.get(), nullptr);
}
