#include "host/ending_signals.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

namespace host::ending_signals {
namespace {

// Each case runs in a child process of its own: the signal ends it (or not),
// and what its actions did arrives through a pipe.
int g_out = -1;

void say(char c) {
  (void)!::write(g_out, &c, 1);
}

struct Outcome {
  std::string said;
  int status = 0;
};

Outcome in_child(const std::function<void()>& body) {
  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    g_out = pipe_fds[1];
    body();
    say('E');  // the body came to its end
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  Outcome o;
  char buf[64];
  ssize_t n = 0;
  while ((n = ::read(pipe_fds[0], buf, sizeof buf)) > 0)
    o.said.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  EXPECT_EQ(::waitpid(pid, &o.status, 0), pid);
  return o;
}

bool killed_by(const Outcome& o, int sig) {
  return WIFSIGNALED(o.status) && WTERMSIG(o.status) == sig;
}

Next first(int) {
  say('1');
  return Next::kGoOn;
}
Next second(int) {
  say('2');
  return Next::kGoOn;
}
void earlier_handler(int) {
  say('b');
}
volatile std::sig_atomic_t g_held = 0;
Next holder(int sig) {
  say('h');
  g_held = sig;
  return Next::kHold;
}

TEST(EndingSignals, ActionsRunNewestFirstThenTheSignalEndsTheProcess) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sig);
    const Outcome o = in_child([sig] {
      std::signal(sig, SIG_DFL);
      add(first);
      add(second);
      ::raise(sig);
    });
    EXPECT_EQ(o.said, "21");
    EXPECT_TRUE(killed_by(o, sig)) << o.status;
  }
}

TEST(EndingSignals, TheHandlerInForceBeforeGetsTheSignalAfterTheActions) {
  const Outcome o = in_child([] {
    std::signal(SIGTERM, earlier_handler);
    add(first);
    ::raise(SIGTERM);
    say(handled(SIGTERM) ? 'y' : 'n');  // the earlier handler is back in force
  });
  EXPECT_EQ(o.said, "1bnE");
  EXPECT_TRUE(WIFEXITED(o.status));
}

TEST(EndingSignals, AnIgnoredSignalStaysIgnored) {
  const Outcome o = in_child([] {
    std::signal(SIGHUP, SIG_IGN);
    add(first);
    say(handled(SIGHUP) ? 'y' : 'n');
    ::raise(SIGHUP);
  });
  EXPECT_EQ(o.said, "nE");
  EXPECT_TRUE(WIFEXITED(o.status));
}

// A holder keeps the process going; raised again after it has gone, the
// signal runs the older actions and ends the process.
TEST(EndingSignals, AHeldSignalTakesItsCourseWhenRaisedAgain) {
  const Outcome o = in_child([] {
    std::signal(SIGTERM, SIG_DFL);
    add(first);
    const int id = add(holder);
    ::raise(SIGTERM);
    say(g_held == SIGTERM ? 'k' : 'x');
    remove(id);
    ::raise(g_held);
  });
  EXPECT_EQ(o.said, "hk1");
  EXPECT_TRUE(killed_by(o, SIGTERM));
}

TEST(EndingSignals, TheLastRemovalPutsTheEarlierHandlersBack) {
  const Outcome o = in_child([] {
    std::signal(SIGINT, earlier_handler);
    const int a = add(first);
    const int b = add(second);
    remove(b);
    say(handled(SIGINT) ? 'y' : 'n');
    remove(a);
    say(handled(SIGINT) ? 'y' : 'n');
    ::raise(SIGINT);
  });
  EXPECT_EQ(o.said, "ynbE");
  EXPECT_TRUE(WIFEXITED(o.status));
}

}  // namespace
}  // namespace host::ending_signals
