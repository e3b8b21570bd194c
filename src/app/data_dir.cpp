#include "app/data_dir.hpp"

#include <cstdlib>
#include <optional>

#include "app/identity.hpp"

namespace chiplore::app {

namespace {

// A variable that is set to an absolute folder; relative values are
// ignored, as the base-directory rules ask.
std::optional<std::filesystem::path> absolute_from_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

Result<std::filesystem::path> app_data_dir() {
  if (auto data_home = absolute_from_env("XDG_DATA_HOME")) return *data_home / kIdentifier;
  if (auto home = absolute_from_env("HOME")) return *home / ".local" / "share" / kIdentifier;
  return fail("unknown path");
}

}  // namespace chiplore::app
