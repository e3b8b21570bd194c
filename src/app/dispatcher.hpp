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

// The window's types (webview/command_reply.hpp): the page's commands come
// and go in them as they are.
using CommandReply = webview::CommandReply;
using ReplyFn = webview::ReplyFn;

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
