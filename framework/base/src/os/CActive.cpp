/*
 * Gives an active object its id, its cancellation and its timed completion, leaving the queues to
 * the current CActiveScheduler. An object must be idle when it is destroyed, so an owner cancels
 * it first.
 */
#include <base/os/CActive.h>

#include <base/core/Text.h>
#include <base/io/Log.h>
#include <base/os/CActiveScheduler.h>
#include <platform/kernel.h>

#include <cmath>
#include <string>

namespace {

// Ids are taken on the user-interface thread only.
int32_t g_next_id = 1;

void log_line(const char16_t* text, int32_t id) { get_log().write_string(text + decimal_text(id) + u"\n"); }

// The longest delay that a signed tick difference still orders correctly.
constexpr double kMaxDelayMs = 2147483647.0;

}  // namespace

CActive::CActive() : id_(g_next_id++) { log_line(u"CActive::CActive() ", id_); }

CActive::~CActive() {
  log_line(u"CActive::~CActive() ", id_);
  if (active_.load())
    fatal_error(u"CActive::~CActive()", u"Active object " + decimal_text(id_) + u" is already active");
}

void CActive::Cancel() {
  if (!active_.load()) return;
  if (CActiveScheduler* scheduler = CActiveScheduler::current()) scheduler->cancel(*this);
}

void CActive::complete_after(double seconds) {
  CActiveScheduler* scheduler = CActiveScheduler::current();
  if (scheduler == nullptr) return;
  // set_active treats an object that is already active as fatal, so a pending request is cancelled
  // before the new one.
  if (active_.load()) Cancel();
  // NaN, infinity, zero and negative delays all become 0 ms; fractions are cut, so 0.0019 s waits
  // 1 ms.
  double ms = std::isfinite(seconds) && seconds > 0 ? std::trunc(seconds * 1000.0) : 0.0;
  if (ms > kMaxDelayMs) ms = kMaxDelayMs;
  due_time_ = GetTickCount() + static_cast<uint32_t>(ms);
  scheduler->set_active(*this);
  scheduler->add_timed(*this);
  // Arms the timer for the new due time. A zero delay is notified at once, yet RunL still waits
  // for the posted message.
  scheduler->process_timers();
}
