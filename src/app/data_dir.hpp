// The per-user application data folder, which holds the database and the
// crash log.
#pragma once

#include <filesystem>

#include "chiplore/error.hpp"

namespace chiplore::app {

// $XDG_DATA_HOME/com.chiplore.app, else $HOME/.local/share/com.chiplore.app;
// "unknown path" when neither variable gives an absolute folder. Creates nothing.
Result<std::filesystem::path> app_data_dir();

}  // namespace chiplore::app
