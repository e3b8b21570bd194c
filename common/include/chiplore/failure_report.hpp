// Where a thread's entry point sends a failure it contained (an exception
// that ended the thread's work but not the program), so that it reaches the
// program's crash log. The application sets the reporter at start-up;
// until then a report does nothing.
//
//   } catch (...) {
//     chiplore::report_contained_failure();   // inside the catch block
//     ...record it as the thread's own error...
//   }
#pragma once

namespace chiplore {

// Called inside the catch block, with the exception being handled.
using FailureReporter = void (*)() noexcept;

void set_failure_reporter(FailureReporter reporter) noexcept;

// Inside a catch block: hands the exception being handled to the reporter.
void report_contained_failure() noexcept;

}  // namespace chiplore
