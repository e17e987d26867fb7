// SetThreadExecutionState over logind. A thread that asks for the system to stay up
// (ES_SYSTEM_REQUIRED with ES_CONTINUOUS) holds a "block" inhibitor of sleep, shutdown and the
// lid switch until it clears that state or ends. logind keeps an inhibitor while the file
// descriptor it handed out is open, so holding the inhibitor is holding that descriptor; the bus
// connection is closed as soon as the descriptor is ours.
#include <errno.h>
#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "win32/extensions.h"
#include "win32/kernel.h"

namespace {

// A bus that hangs, or a logind that does not answer, costs the caller no more than this.
constexpr uint64_t kBudgetUs = 1000000;
constexpr const char *kWhat = "sleep:shutdown:handle-lid-switch";
constexpr EXECUTION_STATE kKnownFlags =
    ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED | ES_USER_PRESENT | ES_AWAYMODE_REQUIRED | ES_CONTINUOUS;

std::mutex g_reasonLock;
std::string g_who = program_invocation_short_name;
std::string g_why;

struct ThreadExecutionState {
  EXECUTION_STATE flags = ES_CONTINUOUS;
  int inhibitor = -1;
  // As on Windows, a thread's state ends with the thread.
  ~ThreadExecutionState() {
    if (inhibitor >= 0) close(inhibitor);
  }
};
thread_local ThreadExecutionState t_state;

uint64_t NowUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

struct InhibitCall {
  bool answered = false;
  int descriptor = -1;
};

int OnInhibitReply(sd_bus_message *reply, void *userData, sd_bus_error *) {
  auto *call = static_cast<InhibitCall *>(userData);
  call->answered = true;
  int descriptor = -1;
  // An error reply (refused, no logind, sd-bus's own time-out) leaves the descriptor at -1.
  if (!sd_bus_message_is_method_error(reply, nullptr) && sd_bus_message_read(reply, "h", &descriptor) > 0 &&
      descriptor >= 0) {
    // The message owns the descriptor it carries.
    call->descriptor = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
  }
  return 0;
}

// logind's inhibitor descriptor, or -1. The call is made asynchronously and the bus driven here
// up to the deadline: sd_bus_call would wait for a bus that never finishes authenticating.
int TakeInhibitor(const std::string &who, const std::string &why) {
  const uint64_t deadline = NowUs() + kBudgetUs;
  sd_bus *bus = nullptr;
  // DBUS_SYSTEM_BUS_ADDRESS, else the system bus's socket: missing without D-Bus (containers).
  if (sd_bus_open_system(&bus) < 0) return -1;
  InhibitCall call;
  sd_bus_message *request = nullptr;
  sd_bus_slot *slot = nullptr;
  int result = sd_bus_message_new_method_call(bus, &request, "org.freedesktop.login1", "/org/freedesktop/login1",
                                              "org.freedesktop.login1.Manager", "Inhibit");
  if (result >= 0) result = sd_bus_message_append(request, "ssss", kWhat, who.c_str(), why.c_str(), "block");
  if (result >= 0) result = sd_bus_call_async(bus, &slot, request, OnInhibitReply, &call, kBudgetUs);
  sd_bus_message_unref(request);
  while (result >= 0 && !call.answered) {
    result = sd_bus_process(bus, nullptr);
    if (result != 0) continue;  // more to process, or an error that ends the loop
    const uint64_t now = NowUs();
    if (now >= deadline) break;
    result = sd_bus_wait(bus, deadline - now);
  }
  sd_bus_slot_unref(slot);
  // Closed without flushing: nothing is left to send, and a hung peer would block a flush.
  sd_bus_close_unref(bus);
  return call.descriptor;
}

}  // namespace

void Win32SetExecutionStateReason(const char *who, const char *why) {
  std::lock_guard<std::mutex> guard(g_reasonLock);
  g_who = who != nullptr ? who : "";
  g_why = why != nullptr ? why : "";
}

EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags) {
  if ((flags & ~kKnownFlags) != 0) return 0;
  ThreadExecutionState &state = t_state;
  const EXECUTION_STATE previous = state.flags;
  // Without ES_CONTINUOUS the call only resets the idle timers once: logind keeps none for us.
  if ((flags & ES_CONTINUOUS) == 0) return previous;
  if ((flags & ES_SYSTEM_REQUIRED) != 0 && state.inhibitor < 0) {
    std::string who, why;
    {
      std::lock_guard<std::mutex> guard(g_reasonLock);
      who = g_who;
      why = g_why;
    }
    state.inhibitor = TakeInhibitor(who, why);
    if (state.inhibitor < 0) return 0;
  } else if ((flags & ES_SYSTEM_REQUIRED) == 0 && state.inhibitor >= 0) {
    close(state.inhibitor);
    state.inhibitor = -1;
  }
  state.flags = flags;
  return previous;
}
