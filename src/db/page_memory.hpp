// Where SQLite's page cache keeps its pages.
//
// A connection's page cache holds thousands of blocks of one size, a page
// and its header, for as long as the connection lives. Taken from the general
// heap, they are laid out between the short-lived blocks of whatever runs
// while the file is read: the dashboard's entries are read in the very loop
// that fills the cache. Once those entries are freed, the next answer's texts
// land in the gaps between cached pages, scattered over several times the
// memory, and every later read and serialisation of a long history waits on
// that memory. So SQLite's blocks of the page cache's size come from a region
// of their own, and everything else it asks for from malloc, as before.
//
// SQLITE_CONFIG_PAGECACHE gives the same layout, but SQLite threads its free
// list through every line of that buffer when it starts, so the whole buffer
// is resident from the first query on: 64 MiB more for a file the memory map
// covers and whose cache stays nearly empty. Here a block costs memory only
// once it is taken.
#pragma once

#include <cstddef>

namespace chiplore::db {

// Installs the allocator; SQLite takes it only before it initialises itself,
// so this runs before the first connection opens. False when SQLite was
// already in use (or no region could be reserved): then SQLite's own
// allocator stays, which is just as correct.
bool use_page_memory() noexcept;

}  // namespace chiplore::db
