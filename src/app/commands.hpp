// The twenty commands the page can call: the table the dispatcher reads
// (name, where it runs, its arguments in reading order, its body).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.hpp"
#include "app/command_args.hpp"
#include "app/dashboard_read_ahead.hpp"
#include "chiplore/error.hpp"
#include "ingest/event_sink.hpp"
#include "watcher/watcher.hpp"
#include "webview/command_reply.hpp"

namespace chiplore::app {

// main: answered on the caller's thread, on the path of the call.
// task: run on the worker pool; the answer comes when it is done.
enum class Runs { main, task };

// The command the page asks for first, and the member of its answer that
// holds the list of every entry: nearly all of the answer's text, tens of
// megabytes in a long history. The window is told these two to carry that
// answer its own way; the names live here only.
inline constexpr std::string_view kFirstCommand = "get_dashboard";
inline constexpr std::string_view kEntryListMember = "tournaments";

// A caller that takes an answer's long list ahead of the answer, in parts,
// while the body is still reading it (the window's type). Only a body on
// the caller's thread sends it anything.
using ListPartSink = webview::ListPartSink;

// What a body works with besides its arguments.
struct CommandContext {
  AppState& state;
  std::shared_ptr<ingest::EventSink> events;  // every event goes out here
  std::filesystem::path data_dir;             // the application data folder
  watcher::WatchTiming watch_timing{};
  // The start-up's read-ahead of the first dashboard, if the program keeps one.
  std::shared_ptr<DashboardReadAhead> read_ahead{};
  // The call's taker of a long list, while a main command runs; else null.
  ListPartSink* ahead = nullptr;
};

// A body answers its result's JSON text, or the error whose outermost
// message the page is shown.
using CommandBody = Result<std::string> (*)(CommandContext& context, const Args& args);

struct Command {
  std::string_view name;
  Runs runs;
  std::vector<ArgSpec> args;
  CommandBody body;
};

// In the order of the command set.
const std::vector<Command>& command_table();

// Exact, case-sensitive match; nullptr for any other name.
const Command* find_command(std::string_view name);

}  // namespace chiplore::app
