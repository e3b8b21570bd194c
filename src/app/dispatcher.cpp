/*
 * Turns one page call into one reply. dispatch looks the name up, then run reads the arguments and
 * calls the body with the shared context_; a failure in either step becomes a reply that is not
 * ok. Main commands finish before dispatch returns, while the others reply later from the pool.
 */
#include "app/dispatcher.hpp"

#include <fmt/format.h>

#include "app/crash_log.hpp"

namespace chiplore::app {

CommandReply Dispatcher::run(const Command& command, std::string_view args_json) {
  auto args = read_args(command.name, command.args, args_json);
  if (!args) return {false, args.error().message()};
  auto result = command.body(context_, *args);
  if (!result) return {false, result.error().message()};
  return {true, std::move(*result)};
}

void Dispatcher::dispatch(std::string_view name, std::string_view args_json, ReplyFn reply, ListPartSink* ahead) {
  const Command* command = find_command(name);
  if (command == nullptr) {
    reply({false, fmt::format("Command {} not found", excerpt(name))});
    return;
  }
  if (command->runs == Runs::main) {
    // Cleared first, so an order left by an earlier call cannot end up in this answer.
    if (ahead != nullptr) ahead->order_json.reset();
    context_.ahead = ahead;
    CommandReply answer = run(*command, args_json);
    context_.ahead = nullptr;
    if (answer.ok && ahead != nullptr && ahead->order_json) answer.ahead_order = std::move(ahead->order_json);
    reply(std::move(answer));
    return;
  }
  // The task owns its copy of the call; nobody waits for it.
  auto task = [this, command, args = std::string(args_json), reply]() {
    CommandReply answer{false, {}};
    try {
      answer = run(*command, args);
    } catch (...) {
      // The failure ends this task only; the page still gets an answer.
      report_current_exception();
      answer = {false, current_exception_message()};
    }
    reply(std::move(answer));
  };
  // The task holds its own copy of reply, so this one can still answer when the pool refuses it.
  if (!pool_.post(std::move(task))) reply({false, "the application is shutting down"});
}

}  // namespace chiplore::app
