// File-change notifier: watches folders recursively and reports changed
// entries to a handler on the notifier's own thread. One interface; the
// Linux implementation sits on inotify.
//
// A folder given to watch_recursive can go away under the watch: deleted,
// moved, unmounted, replaced by a file, or a file system mounted over it.
// The notifier then ends its watches and reports it once as Lost; it learns
// of most of these from the system at once, and of the rest (a mount over
// the folder, a link that now leads elsewhere) by looking at what the path
// names every kLostCheckInterval. Watching it again is the caller's move.
//
// A folder on a share that stops answering (its stat blocks) holds up only
// what touches it: the look at its path runs on a thread of its own, and the
// changes of the other folders are reported meanwhile.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "chiplore/error.hpp"

namespace chiplore::platform {

enum class FsEventKind {
  Any,     // a change that could not be classified
  Access,  // opened, read or closed without a change
  Create,  // an entry appeared (created, or moved into a watched folder)
  Modify,  // an entry's content or attributes changed
  Remove,  // an entry disappeared (deleted, or moved out)
  Other,
  Lost,    // a folder given to watch_recursive is no longer watched (its path, as given)
};

// How often the notifier checks that each watched folder's path still names
// the folder it watches (same device and inode). Soon after a file system
// is mounted over a folder, so that what is written onto it from then on is
// seen as written (a stat of each folder's path a few times a second).
inline constexpr std::chrono::milliseconds kLostCheckInterval{250};

// How long destroying a notifier waits for its threads. One that is still
// stuck in the system then (on a share that stopped answering) is left to
// end on its own, or with the program.
inline constexpr std::chrono::milliseconds kStopWait{1000};

struct FsEvent {
  FsEventKind kind = FsEventKind::Any;
  std::vector<std::filesystem::path> paths;
};

// Called on one of the notifier's threads, one call at a time, for every
// change, or with the error of a failure the notifier met while running (for
// example a folder that appeared but could not be watched). It must not call
// back into the notifier.
using FsEventHandler = std::function<void(Result<FsEvent>)>;

class FsWatcher {
 public:
  FsWatcher() = default;
  FsWatcher(const FsWatcher&) = delete;
  FsWatcher& operator=(const FsWatcher&) = delete;
  // Reports the changes still queued, ends every watch, joins the notifier's
  // threads, then drops the handler. A thread stuck in the system past
  // kStopWait is left behind; the handler goes once it has ended.
  virtual ~FsWatcher() = default;

  // Watches the folder and every folder below it, also those that appear
  // later. Fails with a message naming the folder when it cannot be watched.
  // Safe to call from any thread but the handler's, also to watch again a
  // folder reported Lost. Blocks while the folder's file system does not
  // answer; the other folders' changes are reported meanwhile.
  virtual Result<void> watch_recursive(const std::filesystem::path& folder) = 0;
};

// The notifier of this platform, its thread already running.
Result<std::unique_ptr<FsWatcher>> create_fs_watcher(FsEventHandler handler);

}  // namespace chiplore::platform
