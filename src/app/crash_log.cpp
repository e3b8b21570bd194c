#include "app/crash_log.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace chiplore::app {

void panic(std::string_view message, std::source_location where) {
  std::fprintf(stderr, "panicked at %s:%u:\n%.*s\n", where.file_name(), static_cast<unsigned>(where.line()),
               static_cast<int>(message.size()), message.data());
  throw std::logic_error(std::string(message));
}

void fatal(std::string_view message, std::source_location where) {
  std::fprintf(stderr, "panicked at %s:%u:\n%.*s\n", where.file_name(), static_cast<unsigned>(where.line()),
               static_cast<int>(message.size()), message.data());
  std::_Exit(101);
}

}  // namespace chiplore::app
