#include "host/ending_signals.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace host::ending_signals {
namespace {

constexpr std::array<int, 9> kSignals = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGABRT,
                                         SIGSEGV, SIGBUS,  SIGFPE, SIGILL};

bool is_request(int sig) {
  return sig == SIGINT || sig == SIGTERM || sig == SIGHUP || sig == SIGQUIT;
}
bool is_fault(int sig) {
  return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
}

std::array<std::atomic<Action>, kMostActions> g_actions{};
std::array<struct sigaction, kSignals.size()> g_before{};
std::array<std::atomic<bool>, kSignals.size()> g_ours{};

void on_signal(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  for (int i = kMostActions - 1; i >= 0; --i) {
    const Action action = g_actions[static_cast<std::size_t>(i)].load();
    if (action == nullptr) continue;
    if (action(sig) == Next::kHold) {
      errno = saved_errno;
      return;
    }
  }
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (kSignals[i] != sig || !g_ours[i].load()) continue;
    ::sigaction(sig, &g_before[i], nullptr);
    g_ours[i] = false;
  }
  errno = saved_errno;
  const bool from_kernel = info != nullptr && info->si_code > 0;
  if (!(is_fault(sig) && from_kernel)) ::raise(sig);
}

void install() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (g_ours[i]) continue;
    struct sigaction now {};
    ::sigaction(kSignals[i], nullptr, &now);
    if (is_request(kSignals[i]) && now.sa_handler == SIG_IGN) continue;  // stays ignored
    struct sigaction sa {};
    sa.sa_sigaction = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_NODEFER | SA_SIGINFO;
    ::sigaction(kSignals[i], &sa, &g_before[i]);
    g_ours[i] = true;
  }
}

// Puts the earlier actions back where ours is still in force; where
// something else has been put over ours, ours stays under it (with no
// actions it only passes the signal on).
void uninstall() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (!g_ours[i]) continue;
    struct sigaction now {};
    ::sigaction(kSignals[i], nullptr, &now);
    if ((now.sa_flags & SA_SIGINFO) == 0 || now.sa_sigaction != on_signal) continue;
    ::sigaction(kSignals[i], &g_before[i], nullptr);
    g_ours[i] = false;
  }
}

}  // namespace

int add(Action action) {
  for (std::size_t i = 0; i < g_actions.size(); ++i) {
    if (g_actions[i].load() != nullptr) continue;
    // Newest last: a free slot below a taken one would run it too early.
    bool above_taken = false;
    for (std::size_t k = i + 1; k < g_actions.size(); ++k) {
      if (g_actions[k].load() != nullptr) above_taken = true;
    }
    if (above_taken) continue;
    g_actions[i] = action;
    install();
    return static_cast<int>(i);
  }
  return -1;
}

void remove(int id) {
  if (id < 0 || id >= kMostActions) return;
  g_actions[static_cast<std::size_t>(id)] = nullptr;
  for (const auto& a : g_actions) {
    if (a.load() != nullptr) return;
  }
  uninstall();
}

bool handled(int sig) {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (kSignals[i] == sig) return g_ours[i].load();
  }
  return false;
}

}  // namespace host::ending_signals
