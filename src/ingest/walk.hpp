// Recursive walk of a folder for the files the import reads.
#pragma once

#include <filesystem>
#include <functional>

namespace chiplore::ingest {

// Calls `take` for every regular file below `folder` (any depth) whose
// extension is "txt" in any letter case. Links are not followed; folders
// and entries that cannot be read are skipped, and a folder met again (by
// its device and inode, as through a bind mount) is not read twice.
void for_each_txt_file(const std::filesystem::path& folder,
                       const std::function<void(const std::filesystem::path&)>& take);

}  // namespace chiplore::ingest
