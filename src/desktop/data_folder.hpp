// One program per data folder: a second start finds the first one's lock
// and ends before it opens a window or touches the database.
#pragma once

#include "app/data_dir.hpp"

namespace chiplore::desktop {

// The text the user is shown when another program has the data folder.
std::string already_running_text(const std::filesystem::path& data_dir);

// Takes the data folder's lock into `lock`, to be held for the life of the
// process. When another program holds it, or when the folder's lock file
// cannot be opened or locked (a folder or a dangling link in its place):
// says so on standard error, then in a message box when a display can be
// opened (unless the tests' dialog seam is set), and answers false. A
// folder that cannot be resolved or made is left to setup, which reports
// what is wrong with it.
bool hold_data_folder(app::DataDirLock& lock, int& argc, char**& argv);

}  // namespace chiplore::desktop
