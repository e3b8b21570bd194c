// The database tests' temporary folders.
#pragma once

#include "chiplore/testing/temp_dir.hpp"

namespace chiplore::db::testing {
using chiplore::testing::TempDir;
}  // namespace chiplore::db::testing
