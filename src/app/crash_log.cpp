#include "app/crash_log.hpp"

#include <backtrace.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include <fmt/format.h>

#include "chiplore/failure_report.hpp"

namespace chiplore::app {
namespace {

constexpr std::array kFatalSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::string_view kUnknownFile = "<unknown>";

// The crash log's path as a C string; kept for the life of the process,
// because a signal handler may read it at any moment.
std::atomic<const char*> g_log_path{nullptr};
// Set once a report for the failure that ends the process is written, so
// the abort that follows does not write a second one.
std::atomic<bool> g_final_report_written{false};
// Set once that report has reached the file.
std::atomic<bool> g_final_report_done{false};

thread_local int t_live_panics = 0;

// The program file's full path, for frames in the program itself (the
// loader knows it by the name it was started with only).
char g_program_path[4096] = "";

backtrace_state* g_backtrace = nullptr;
std::once_flag g_backtrace_once;
// Set once the symbols and line tables of every loaded module are read.
std::atomic<bool> g_symbols_loaded{false};

void ignore_backtrace_error(void*, const char*, int) {}

backtrace_state* backtrace_state_once() {
  std::call_once(g_backtrace_once, [] { g_backtrace = backtrace_create_state(nullptr, 1, ignore_backtrace_error, nullptr); });
  return g_backtrace;
}

// ---- Writing without allocating (shared by every path) ----------------------

// A fixed buffer that drops what does not fit.
struct FixedText {
  char* data;
  std::size_t capacity;
  std::size_t size = 0;

  void append(std::string_view text) noexcept {
    const std::size_t n = std::min(text.size(), capacity - size);
    std::memcpy(data + size, text.data(), n);
    size += n;
  }
  void append_unsigned(unsigned long long value, int min_digits = 1) noexcept {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0 && n < 24);
    while (n < min_digits && n < 24) digits[n++] = '0';
    char out[24];
    for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    append(std::string_view(out, static_cast<std::size_t>(n)));
  }
  // "0x" and 16 digits, or without `full` only the digits that count.
  void append_hex(std::uintptr_t value, bool full = true) noexcept {
    char out[2 + 16];
    out[0] = '0';
    out[1] = 'x';
    for (int i = 0; i < 16; ++i) out[2 + i] = "0123456789abcdef"[(value >> (60 - 4 * i)) & 0xF];
    std::size_t skip = 0;
    if (!full) {
      while (skip < 15 && out[2 + skip] == '0') ++skip;
    }
    append(std::string_view(out, 2));
    append(std::string_view(out + 2 + skip, 16 - skip));
  }
};

void write_all(int fd, const char* data, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Creates every missing folder above the file; failures are ignored.
void make_parent_dirs(const char* file) noexcept {
  char path[4096];
  const std::size_t len = std::strlen(file);
  if (len == 0 || len >= sizeof path) return;
  std::memcpy(path, file, len + 1);
  for (std::size_t i = 1; i < len; ++i) {
    if (path[i] != '/') continue;
    path[i] = '\0';
    (void)::mkdir(path, 0755);
    path[i] = '/';
  }
}

// Appends the whole report in one write (or sends it to standard error
// when no crash log is set).
void deliver(const char* data, std::size_t size) noexcept {
  const char* path = g_log_path.load();
  if (path == nullptr) {
    write_all(STDERR_FILENO, data, size);
    return;
  }
  make_parent_dirs(path);
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  write_all(fd, data, size);
  ::close(fd);
}

// ---- The backtrace ----------------------------------------------------------

// Where a frame's code lies: its module and the offset into that file that
// addr2line takes, and the module's exported symbol there, if any. The
// loader's lock that this takes is a recursive one, so a thread that fails
// inside the loader can still ask.
struct ModulePlace {
  const char* path = nullptr;
  std::uintptr_t offset = 0;
  const char* symbol = nullptr;
};

ModulePlace module_place(std::uintptr_t pc) noexcept {
  ModulePlace place;
  Dl_info info{};
  link_map* map = nullptr;
  if (::dladdr1(reinterpret_cast<void*>(pc), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
      map == nullptr) {
    return place;
  }
  const bool program = map->l_name == nullptr || map->l_name[0] == '\0';
  place.path = !program ? map->l_name : g_program_path[0] != '\0' ? g_program_path : info.dli_fname;
  place.offset = pc - map->l_addr;
  place.symbol = info.dli_sname;
  return place;
}

// One frame: its number, its function (as given, else the module's
// exported symbol there), and its source place, else its module and offset.
void append_frame(FixedText& out, int frame, std::uintptr_t pc, const char* file, int line,
                  std::string_view function) noexcept {
  ModulePlace place;
  if (function.empty() || file == nullptr) place = module_place(pc);
  if (function.empty() && place.symbol != nullptr) function = place.symbol;
  if (out.size > 0 && out.data[out.size - 1] != '\n') out.append("\n");
  for (unsigned width = frame < 10 ? 3 : frame < 100 ? 2 : frame < 1000 ? 1 : 0; width > 0; --width) out.append(" ");
  out.append_unsigned(static_cast<unsigned>(frame));
  out.append(": ");
  out.append(function.empty() ? std::string_view("<unknown>") : function);
  out.append("\n             at ");
  if (file != nullptr) {
    out.append(file);
    out.append(":");
    out.append_unsigned(static_cast<unsigned>(line < 0 ? 0 : line));
  } else if (place.path != nullptr) {
    out.append(place.path);
    out.append("(+");
    out.append_hex(place.offset, false);
    out.append(")");
  } else {
    out.append_hex(pc);
  }
}

struct TraceText {
  std::string text;
  int frame = 0;
};

int add_frame(void* data, std::uintptr_t pc, const char* file, int line, const char* function) {
  auto* trace = static_cast<TraceText*>(data);
  std::string name;
  if (function == nullptr) function = module_place(pc).symbol;
  if (function != nullptr) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(function, nullptr, nullptr, &status);
    name = status == 0 && demangled != nullptr ? demangled : function;
    std::free(demangled);
  }
  std::string frame(name.size() + 4096, '\0');
  FixedText out{frame.data(), frame.size()};
  if (!trace->text.empty()) out.append("\n");
  append_frame(out, trace->frame++, pc, file, line, name);
  trace->text.append(frame.data(), out.size);
  return 0;
}

std::string capture_backtrace() {
  TraceText trace;
  if (backtrace_state* state = backtrace_state_once()) {
    backtrace_full(state, 2, add_frame, ignore_backtrace_error, &trace);
  }
  if (trace.text.empty()) trace.text = "<no backtrace>";
  return trace.text;
}

// The signal path's frames, written straight into its fixed buffer. Names
// stay as the symbols give them (demangling allocates); c++filt reads them.
struct RawTrace {
  FixedText out;
  int frame = 0;
};

int add_frame_raw(void* data, std::uintptr_t pc, const char* file, int line, const char* function) {
  auto* trace = static_cast<RawTrace*>(data);
  append_frame(trace->out, trace->frame++, pc, file, line, function != nullptr ? function : "");
  return 0;
}

int add_address_raw(void* data, std::uintptr_t pc) {
  return add_frame_raw(data, pc, nullptr, 0, nullptr);
}

std::string_view signal_name(int sig) noexcept {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "unknown signal";
  }
}

std::string_view signal_meaning(int sig) noexcept {
  switch (sig) {
    case SIGSEGV: return "invalid memory reference";
    case SIGBUS: return "bus error";
    case SIGFPE: return "arithmetic error";
    case SIGILL: return "illegal instruction";
    case SIGABRT: return "aborted";
    default: return "unknown";
  }
}

// "SIGSEGV (invalid memory reference) at address 0x…" for a fault; a signal
// that kill, sigqueue or tgkill delivered names its sender instead, as no
// instruction of the program caused it.
void append_signal(FixedText& out, int sig, const siginfo_t* info) noexcept {
  out.append(signal_name(sig));
  const bool sent = info != nullptr && (info->si_code == SI_USER || info->si_code == SI_QUEUE ||
                                        (info->si_code == SI_TKILL && info->si_pid != ::getpid()));
  if (sent) {
    out.append(" sent by process ");
    out.append_unsigned(static_cast<unsigned long long>(info->si_pid));
    return;
  }
  out.append(" (");
  out.append(signal_meaning(sig));
  out.append(")");
  // The kernel's own signals carry the address; one the program raised
  // itself (abort, raise) has none.
  if (sig != SIGABRT && info != nullptr && info->si_code > 0) {
    out.append(" at address ");
    out.append_hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
  }
}

void now_text(char* out, std::size_t& len) noexcept {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  len = format_report_time(static_cast<long long>(ts.tv_sec), ts.tv_nsec, out);
}

void on_fatal_signal(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  // Only the first fatal failure writes a report (so the buffer is static).
  if (!g_final_report_written.exchange(true)) {
    static char buffer[64 * 1024];
    FixedText out{buffer, sizeof buffer};
    char time[48];
    std::size_t time_len = 0;
    now_text(time, time_len);
    out.append("\n[");
    out.append(std::string_view(time, time_len));
    out.append("] ");
    out.append(kPanicLabel);
    out.append("\nlocation: ");
    out.append(kUnknownFile);
    out.append(":0\nmessage: fatal signal ");
    append_signal(out, sig, info);
    out.append("\nbacktrace:\n");
    const std::size_t trace_start = out.size;
    if (g_backtrace != nullptr) {
      RawTrace trace{FixedText{out.data + out.size, out.capacity - out.size}};
      // Reading the symbols and line tables opens and parses every module's
      // files, which must not start in the middle of a failure: without
      // them, each frame's module and offset, and the name the module
      // exports there.
      if (g_symbols_loaded.load()) {
        backtrace_full(g_backtrace, 0, add_frame_raw, ignore_backtrace_error, &trace);
      } else {
        backtrace_simple(g_backtrace, 0, add_address_raw, ignore_backtrace_error, &trace);
      }
      out.size += trace.out.size;
    }
    if (out.size == trace_start) out.append("<no backtrace>");
    if (out.size == out.capacity) out.size = out.capacity - 1;  // room for the final line feed
    out.append("\n");
    deliver(out.data, out.size);
    g_final_report_done.store(true);
  } else {
    // Another thread is writing the report: let it finish before the process ends.
    for (int i = 0; i < 200 && !g_final_report_done.load(); ++i) {
      timespec pause{0, 5'000'000};
      ::nanosleep(&pause, nullptr);
    }
  }
  // End the process as the signal would have: default action, signal unblocked.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  errno = saved_errno;
  ::raise(sig);
  ::_exit(128 + sig);
}

void on_terminate() {
  bool already_reported = false;
  std::string message = "terminate called without an active exception";
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const PanicError&) {
      already_reported = true;
    } catch (...) {
      message = current_exception_message();
    }
  }
  if (!g_final_report_written.exchange(true) && !already_reported && !PanicError::in_flight()) {
    report_panic(message, kUnknownFile, 0);
  }
  g_final_report_done.store(true);
  std::abort();
}

constexpr std::size_t kSignalStackBytes = 256 * 1024;

}  // namespace

PanicError::PanicError(const std::string& message) : std::runtime_error(message) { ++t_live_panics; }
PanicError::PanicError(const PanicError& other) : std::runtime_error(other) { ++t_live_panics; }
PanicError::~PanicError() { --t_live_panics; }
bool PanicError::in_flight() noexcept { return t_live_panics > 0; }

std::size_t format_report_time(long long seconds, long nanoseconds, char* out) noexcept {
  // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
  long long days = seconds / 86400;
  long long rem = seconds % 86400;
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  const long long z = days + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);

  FixedText text{out, 40};
  text.append_unsigned(static_cast<unsigned long long>(year), 4);
  text.append("-");
  text.append_unsigned(static_cast<unsigned long long>(month), 2);
  text.append("-");
  text.append_unsigned(static_cast<unsigned long long>(day), 2);
  text.append("T");
  text.append_unsigned(static_cast<unsigned long long>(rem / 3600), 2);
  text.append(":");
  text.append_unsigned(static_cast<unsigned long long>(rem % 3600 / 60), 2);
  text.append(":");
  text.append_unsigned(static_cast<unsigned long long>(rem % 60), 2);
  if (nanoseconds != 0) {
    // The fewest of 3, 6 or 9 digits that show the fraction exactly.
    text.append(".");
    if (nanoseconds % 1'000'000 == 0) {
      text.append_unsigned(static_cast<unsigned long long>(nanoseconds / 1'000'000), 3);
    } else if (nanoseconds % 1'000 == 0) {
      text.append_unsigned(static_cast<unsigned long long>(nanoseconds / 1'000), 6);
    } else {
      text.append_unsigned(static_cast<unsigned long long>(nanoseconds), 9);
    }
  }
  text.append("+00:00");
  return text.size;
}

std::string format_report_head(std::string_view time, std::string_view file, unsigned line,
                               std::string_view message) {
  return fmt::format("\n[{}] {}\nlocation: {}:{}\nmessage: {}\nbacktrace:\n", time, kPanicLabel, file, line, message);
}

void install_crash_hook(const std::filesystem::path& crash_log) {
  // The old path stays readable: a handler may be using it right now.
  auto* path = new std::string(crash_log.string());
  g_log_path.store(path->c_str());
  if (g_program_path[0] == '\0') {
    const ssize_t n = ::readlink("/proc/self/exe", g_program_path, sizeof g_program_path - 1);
    g_program_path[n > 0 ? n : 0] = '\0';
  }

  // The state is made now, so the signal path never has to allocate it. The
  // symbols are read later (load_backtrace_symbols): that takes about half a
  // second, which start-up should not wait for.
  (void)backtrace_state_once();
  set_failure_reporter(report_current_exception);
  std::set_terminate(on_terminate);
  install_signal_stack();
  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int sig : kFatalSignals) ::sigaction(sig, &action, nullptr);
}

void install_signal_stack() {
  // Once per thread; each thread has its own, kept until the process ends.
  static thread_local bool installed = false;
  if (installed) return;
  stack_t stack{};
  stack.ss_sp = new char[kSignalStackBytes];
  stack.ss_size = kSignalStackBytes;
  installed = ::sigaltstack(&stack, nullptr) == 0;
}

int ignore_frame(void*, std::uintptr_t, const char*, int, const char*) { return 0; }

void load_backtrace_symbols() noexcept {
  backtrace_state* state = backtrace_state_once();
  if (state == nullptr || g_symbols_loaded.load()) return;
  // The first full backtrace reads them for every module loaded by now.
  backtrace_full(state, 0, ignore_frame, ignore_backtrace_error, nullptr);
  g_symbols_loaded.store(true);
}

void report_panic(std::string_view message, std::string_view file, unsigned line) noexcept {
  try {
    char time[48];
    std::size_t time_len = 0;
    now_text(time, time_len);
    std::string report = format_report_head(std::string_view(time, time_len), file, line, message);
    report += capture_backtrace();
    report += '\n';
    deliver(report.data(), report.size());
  } catch (...) {
    // Out of memory while reporting: the report is lost, the failure goes on.
  }
}

void panic(std::string_view message, std::source_location where) {
  report_panic(message, where.file_name(), where.line());
  throw PanicError(std::string(message));
}

void report_fatal(std::string_view message, std::source_location where) noexcept {
  if (g_final_report_written.exchange(true)) return;
  report_panic(message, where.file_name(), where.line());
  g_final_report_done.store(true);
}

void exit_after_fatal() noexcept { std::_Exit(101); }

void fatal(std::string_view message, std::source_location where) {
  report_fatal(message, where);
  exit_after_fatal();
}

std::string current_exception_message() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return std::string(kUnknownPayload);
  }
}

void report_current_exception() noexcept {
  try {
    try {
      throw;
    } catch (const PanicError&) {
      return;  // written when it was raised
    } catch (...) {
      report_panic(current_exception_message(), kUnknownFile, 0);
    }
  } catch (...) {
  }
}

bool run_contained(const std::function<void()>& body) noexcept {
  try {
    body();
    return true;
  } catch (...) {
    report_current_exception();
    return false;
  }
}

}  // namespace chiplore::app
