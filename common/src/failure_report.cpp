/*
 * Keeps one process-wide callback in an atomic pointer and calls it on each report, doing nothing
 * while none is set.
 */
#include "chiplore/failure_report.hpp"

#include <atomic>

namespace chiplore {
namespace {

std::atomic<FailureReporter> g_reporter{nullptr};

}  // namespace

void set_failure_reporter(FailureReporter reporter) noexcept { g_reporter.store(reporter); }

void report_contained_failure() noexcept {
  if (FailureReporter reporter = g_reporter.load()) reporter();
}

}  // namespace chiplore
