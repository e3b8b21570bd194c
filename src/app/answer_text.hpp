// The answer texts several commands share: a result's JSON, the
// maintenance commands' message and path, and the null answer of a command
// that changed the data, which tells the page to reload.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "chiplore/error.hpp"
#include "chiplore/json.hpp"
#include "ingest/event_sink.hpp"

namespace chiplore::app {

template <class T>
Result<std::string> answer(Result<T> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return json::to_text(*result);
}

// A maintenance command's answer: what was done and the file it wrote or read.
Result<std::string> maintenance_answer(std::string_view message, const std::filesystem::path& path);

// Sends the data-updated event with an all-zero import summary.
void announce_data_updated(ingest::EventSink& events);

// null once `done`, after the data-updated event; else its error.
Result<std::string> answer_null_with_update(ingest::EventSink& events, Result<void> done);

}  // namespace chiplore::app
