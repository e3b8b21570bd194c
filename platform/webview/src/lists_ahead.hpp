// The lists that come ahead of their answers, part by part (ReplyPart, then
// AheadReply, in answer_messages.hpp), and the last list put together, each
// for the page of one epoch: a message of a later epoch lets go of what the
// pages before it left. Needs JavaScriptCore; used on the web process's
// main thread.
#pragma once

#include <jsc/jsc.h>

#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "list_memory.hpp"

namespace chiplore::webview {

class ListsAhead {
 public:
  // What came of one list.
  struct Parts {
    Parts();
    Parts(Parts&& other) noexcept;
    Parts& operator=(Parts&&) = delete;
    ~Parts();

    GPtrArray* values;     // the parts' arrays, in the order they came
    bool broken = false;   // a part could not be read: the answer fails
    std::unique_ptr<PartReader> reader;  // null until a part was read
  };

  // One part of request `id`'s list; `text` (a NUL after it) is nullopt
  // when its file could not be read.
  void add_part(JSCContext* context, guint64 epoch, double id, std::optional<std::string_view> text);
  // Request `id`'s list as it came (no part at all: an empty one), let go
  // here.
  Parts take(guint64 epoch, double id);
  // Request `id`'s parts are not wanted.
  void drop(guint64 epoch, double id);
  // `parts` made the answer that the page has now: the next list takes
  // unchanged elements from it.
  void keep(JSCContext* context, guint64 epoch, Parts& parts);
  // A new document: the last list belonged to the one before.
  void forget_last_list() { last_.reset(); }

 private:
  void drop_before(guint64 epoch);

  std::map<std::pair<guint64, double>, Parts> pending_;
  guint64 last_epoch_ = 0;
  std::shared_ptr<const PreviousList> last_;
};

}  // namespace chiplore::webview
