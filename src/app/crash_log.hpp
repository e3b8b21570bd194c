// The crash log: once the hook is installed, every panic, every exception
// that ends a thread's work and every fatal signal (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT) appends a report to "chiplore-crash.log", and nothing is
// printed to standard error. Before that, reports go to standard error.
//
// A report, byte for byte:
//
//   \n[2026-12-16T11:00:00.123+00:00] panic\n
//   location: src/app/setup.cpp:42\n
//   message: watch manager mutex poisoned\n
//   backtrace:\n
//      0: chiplore::app::...\n
//                at /path/file.cpp:42\n
//      1: g_main_loop_run\n
//                at /lib/x86_64-linux-gnu/libglib-2.0.so.0(+0x54cce)\n
//   ...\n
//
// A frame without a known source place gives its module and the offset in
// it, which `addr2line -e MODULE OFFSET` resolves. A fatal signal's message
// names the signal and, for a fault, the address; a signal that another
// process sent names the sender's process id instead.
#pragma once

#include <filesystem>
#include <functional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace chiplore::app {

// The label of every report's first line.
inline constexpr std::string_view kPanicLabel = "panic";
inline constexpr std::string_view kUnknownPayload = "unknown panic payload";

// What panic() throws once the report is written; the thread's entry point
// stops there without writing it again.
// While one is alive on a thread, that thread is unwinding a reported
// panic (also when the exception cannot be named any more, as when it
// leaves a noexcept function).
class PanicError : public std::runtime_error {
 public:
  explicit PanicError(const std::string& message);
  PanicError(const PanicError& other);
  PanicError& operator=(const PanicError&) = default;
  ~PanicError() override;

  static bool in_flight() noexcept;
};

// Sends every later report to this file (its folder is created when
// missing), and installs the terminate handler and the fatal-signal
// handlers, and takes the failures that the import and watcher threads
// contain (chiplore/failure_report.hpp). The hook it replaces is dropped.
// May be called again with another path.
void install_crash_hook(const std::filesystem::path& crash_log);
// Reads the symbols and line tables that backtraces name their frames with
// (about half a second with the window's libraries loaded), so that the
// report of a fatal signal can name its frames and their source places too.
// Until then a signal's report gives each frame's module and offset and the
// name the module exports there, as reading the tables inside a signal
// handler is not safe; other reports read them when first needed. For a
// moment after start-up, on any thread.
void load_backtrace_symbols() noexcept;
// Gives the calling thread a stack of its own for the fatal-signal handlers,
// so that a stack overflow on it can still be reported. install_crash_hook
// does this for the thread that calls it; a thread that must be covered
// while another one installs the hook (the event loop's, when setup runs
// beside it) calls this itself.
void install_signal_stack();

// Reports the broken invariant and ends the work of the calling thread by
// throwing PanicError (on the main thread that ends the program).
[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());

// Reports and ends the process with exit code 101, the code of a panic that
// ends the main thread: for failures such as a setup step.
[[noreturn]] void fatal(std::string_view message, std::source_location where = std::source_location::current());
// fatal() in two steps, for a failure the user is shown before the process
// ends: the report is written first, so that it exists even when the
// program is killed while the message is on screen; then the process ends
// with exit code 101 without a second report.
void report_fatal(std::string_view message, std::source_location where = std::source_location::current()) noexcept;
[[noreturn]] void exit_after_fatal() noexcept;

// Writes one report now (to the crash log once installed, else to standard
// error) with the calling thread's backtrace. Never fails.
void report_panic(std::string_view message, std::string_view file, unsigned line) noexcept;

// Inside a catch block at a thread's entry point: reports the exception
// that ended the thread's work, its what() as the message ("unknown panic
// payload" when it is no std::exception). A PanicError, reported when it was
// raised, is not written again.
void report_current_exception() noexcept;
// The message of the exception being handled, as report_current_exception writes it.
std::string current_exception_message();

// Runs the body; an exception ends it and is reported. False when it failed.
bool run_contained(const std::function<void()>& body) noexcept;

// The report's text without its backtrace (for tests and the writers).
std::string format_report_head(std::string_view time, std::string_view file, unsigned line,
                               std::string_view message);

// The UTC time in the crash log's form, without allocating (the signal path uses it).
// Writes at most 40 bytes into `out` and gives the length.
std::size_t format_report_time(long long seconds, long nanoseconds, char* out) noexcept;

}  // namespace chiplore::app
