// test_share BACKING AT: mounts the test share (test_share.hpp) showing
// BACKING at AT, for tests that need it served by another process than the
// one under test (a process whose own server ends with it cannot end while
// a thread of it waits on the share). Writes "mounted" or "not mounted:
// REASON" on a line of its own; then SIGUSR1 hangs the share, SIGHUP hangs
// only what is below its root, SIGUSR2 makes it answer again, and SIGTERM,
// SIGINT or the end of standard input unmount it and end the program.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "test_share.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: test_share BACKING AT\n");
    return 2;
  }
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGUSR1, SIGHUP, SIGUSR2, SIGTERM, SIGINT}) sigaddset(&set, s);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // before the serving thread exists: it inherits the mask

  auto share = chiplore::platform::testing::TestShare::mount(argv[1], argv[2]);
  if (!share.mounted()) {
    std::printf("not mounted: %s\n", share.why_not().c_str());
    return 0;
  }
  std::printf("mounted\n");
  std::fflush(stdout);

  // Standard input's end is looked for between signals.
  const timespec tick{0, 200'000'000};
  while (true) {
    siginfo_t info{};
    const int s = sigtimedwait(&set, &info, &tick);
    if (s == SIGUSR1) share.hang();
    if (s == SIGHUP) share.hang_files();
    if (s == SIGUSR2) share.answer();
    if (s == SIGTERM || s == SIGINT) break;
    pollfd in{0, POLLIN, 0};
    if (::poll(&in, 1, 0) > 0) {
      char c;
      if (::read(0, &c, 1) <= 0) break;
    }
  }
  share.answer();
  return 0;
}
