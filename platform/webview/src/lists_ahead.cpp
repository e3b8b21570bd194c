/*
 * Gathers the parts of each list under its epoch and request id until take() hands them over or
 * drop() discards them. Each list has its own reader, which may draw on the last list kept in the
 * same epoch. keep() replaces that list once an answer was made from the parts.
 */
#include "lists_ahead.hpp"

namespace chiplore::webview {

ListsAhead::Parts::Parts() : values(g_ptr_array_new_with_free_func(g_object_unref)) {}

// Takes a second reference instead of emptying the other, so both destructors can unref the array.
ListsAhead::Parts::Parts(Parts&& other) noexcept
    : values(g_ptr_array_ref(other.values)), broken(other.broken), reader(std::move(other.reader)) {}

ListsAhead::Parts::~Parts() { g_ptr_array_unref(values); }

void ListsAhead::drop_before(guint64 epoch) {
  while (!pending_.empty() && pending_.begin()->first.first < epoch) pending_.erase(pending_.begin());
  if (last_epoch_ < epoch) last_.reset();
}

void ListsAhead::add_part(JSCContext* context, guint64 epoch, double id, std::optional<std::string_view> text) {
  drop_before(epoch);
  Parts& parts = pending_[{epoch, id}];
  if (!text || parts.broken) {
    parts.broken = true;
    return;
  }
  // Chosen at the first part and held by the reader, so a later change of last_ does not affect a
  // list already under way.
  if (parts.reader == nullptr) parts.reader = std::make_unique<PartReader>(last_epoch_ == epoch ? last_ : nullptr);
  JSCValue* value = parts.reader->read(context, *text);
  if (value != nullptr && jsc_value_is_array(value)) {
    g_ptr_array_add(parts.values, value);
  } else {
    if (value != nullptr) g_object_unref(value);
    parts.broken = true;
  }
  jsc_context_clear_exception(context);
}

ListsAhead::Parts ListsAhead::take(guint64 epoch, double id) {
  drop_before(epoch);
  const auto at = pending_.find({epoch, id});
  if (at == pending_.end()) return Parts();
  Parts taken(std::move(at->second));
  pending_.erase(at);
  return taken;
}

void ListsAhead::drop(guint64 epoch, double id) {
  drop_before(epoch);
  pending_.erase({epoch, id});
}

void ListsAhead::keep(JSCContext* context, guint64 epoch, Parts& parts) {
  if (parts.reader == nullptr) return;
  if (auto list = parts.reader->keep(context, parts.values)) {
    last_epoch_ = epoch;
    last_ = std::move(list);
  }
}

}  // namespace chiplore::webview
