// The crash log: every panic, escaped exception and fatal signal leaves a
// report in "chiplore-crash.log" once the hook is installed; nothing is
// printed to standard error from then on.
#pragma once

#include <filesystem>
#include <source_location>
#include <string_view>

namespace chiplore::app {

// Reports the broken invariant and ends the work of the calling thread by
// throwing PanicError (the thread's entry point stops there; on the main
// thread the program ends).
[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());

// Reports and ends the process with exit code 101, the code of a panic that
// ends the main thread: for failures such as a setup step.
[[noreturn]] void fatal(std::string_view message, std::source_location where = std::source_location::current());

}  // namespace chiplore::app
