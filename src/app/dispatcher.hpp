// Matches a call's name against the command table, reads its arguments and
// runs its body in place (main) or on the worker pool (task), then answers
// the result's JSON text or the error's outermost message.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/commands.hpp"
#include "app/worker_pool.hpp"

namespace chiplore::app {

// ok: body is the answer's JSON text ("null" when there is none).
// Not ok: body is the error text, plain (not JSON-quoted).
struct CommandReply {
  bool ok;
  std::string body;
  // ok, when the list was sent ahead (see ListPartSink): its order.
  std::optional<std::string> ahead_order = std::nullopt;
};

using ReplyFn = std::function<void(CommandReply)>;

class Dispatcher {
 public:
  Dispatcher(CommandContext context, WorkerPool& pool) : context_(std::move(context)), pool_(pool) {}

  // Answers exactly once: inline for an unknown name and the main commands,
  // from a pool thread for the task commands. A main command may send part
  // of its answer to `ahead` first.
  void dispatch(std::string_view name, std::string_view args_json, ReplyFn reply, ListPartSink* ahead = nullptr);

 private:
  CommandReply run(const Command& command, std::string_view args_json);

  CommandContext context_;
  WorkerPool& pool_;
};

}  // namespace chiplore::app
