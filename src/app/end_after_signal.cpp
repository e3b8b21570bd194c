#include "app/end_after_signal.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace chiplore::app {
namespace {

constexpr std::array kEndSignals{SIGTERM, SIGINT};

// Written by the handlers (one byte: the signal's number), read by the
// thread that ends the process; set before any handler is installed.
int g_notify_fd = -1;
// The handler found in place for each of kEndSignals, run after the note.
std::array<struct sigaction, kEndSignals.size()> g_previous{};

void on_end_signal(int sig, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  const unsigned char note = static_cast<unsigned char>(sig);
  (void)!::write(g_notify_fd, &note, 1);  // non-blocking: a second signal never waits here
  for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
    if (kEndSignals[i] != sig) continue;
    const struct sigaction& previous = g_previous[i];
    if ((previous.sa_flags & SA_SIGINFO) != 0) {
      previous.sa_sigaction(sig, info, context);
    } else {
      previous.sa_handler(sig);
    }
  }
  errno = saved_errno;
}

// Waits for the first note, then ends the process once `grace` has passed.
void end_after_note(int read_fd, std::chrono::milliseconds grace) {
  unsigned char note = 0;
  ssize_t got = 0;
  do {
    got = ::read(read_fd, &note, 1);
  } while (got < 0 && errno == EINTR);
  if (got != 1) return;
  std::this_thread::sleep_for(grace);
  std::_Exit(128 + note);
}

void install(std::chrono::milliseconds grace) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  (void)::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  g_notify_fd = fds[1];
  // The signals go to the other threads: this one only waits for the note
  // (it inherits the mask it is started with).
  sigset_t end_signals;
  sigset_t before;
  sigemptyset(&end_signals);
  for (int sig : kEndSignals) sigaddset(&end_signals, sig);
  (void)::pthread_sigmask(SIG_BLOCK, &end_signals, &before);
  std::thread(end_after_note, fds[0], grace).detach();
  (void)::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
    struct sigaction current {};
    if (::sigaction(kEndSignals[i], nullptr, &current) != 0) continue;
    // Ignored stays ignored; the default action already ends the process.
    const bool plain = (current.sa_flags & SA_SIGINFO) == 0;
    if (plain && (current.sa_handler == SIG_IGN || current.sa_handler == SIG_DFL)) continue;
    g_previous[i] = current;
    struct sigaction chained = current;
    chained.sa_sigaction = on_end_signal;
    chained.sa_flags = current.sa_flags | SA_SIGINFO;
    (void)::sigaction(kEndSignals[i], &chained, nullptr);
  }
}

}  // namespace

void end_after_signal(std::chrono::milliseconds grace) {
  static std::once_flag once;
  std::call_once(once, install, grace);
}

}  // namespace chiplore::app
