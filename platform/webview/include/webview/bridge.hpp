// The native side of the page's bridge, free of any toolkit. Its sources:
// - bridge.cpp: which page it serves and when its commands may run;
// - page_message.cpp: reading the page's messages, and origin_of;
// - command_routes.cpp: where each request goes, the host's own commands
//   and the ACL that refuses the rest, the file dialogs' options;
// - listeners.cpp: the page's event listeners;
// - reply_order.cpp: answers and events back to the page in one ordered
//   queue;
// - window_close.cpp: a close of the window put to the page first;
// - bridge_script.cpp: the scripts run in the page (the page-side bridge,
//   answers and events as script, the start-up probe);
// - member_scan.cpp: what a backend checks and finds in a large answer
//   before it carries it (is_nul_free_utf8, find_top_level_member).
// A command's answer and the list sent ahead of it are the types of
// command_reply.hpp, which the application shares. A backend (GTK today)
// gives the bridge a way to wake the main loop, run script in the page and
// show dialogs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "webview/command_reply.hpp"

namespace chiplore::webview {

// ---- Messages from the page ------------------------------------------------

// The page posts one text per message: a JSON header line, a line feed, and
// the arguments' JSON text (kept as sent, so key order survives).
struct PageMessage {
  enum class Kind { ready, invoke };
  Kind kind = Kind::invoke;
  std::uint64_t id = 0;  // the page's request id; 0 for ready
  std::string token;
  std::string command;
  std::string args_json;  // an object; "{}" when none was sent
  // A top-level member of the answer that the web process may parse only
  // when the page first reads it (see DeferredMember); empty for none.
  std::string deferred_member;
};

struct MessageError {
  std::optional<std::uint64_t> id;  // set when the request can still be answered
  std::string message;
};

inline constexpr std::size_t kMaxPageMessageBytes = 16u << 20;

std::expected<PageMessage, MessageError> parse_page_message(std::string_view text,
                                                            std::size_t max_bytes = kMaxPageMessageBytes);

// ---- Host commands ---------------------------------------------------------

enum class HostCommand {
  app,  // one of the application's commands: the dispatcher decides
  event_listen,
  event_unlisten,
  event_emit,
  event_emit_to,
  dialog_message,
  dialog_open,
  dialog_save,
  window_prevent_close,
  window_destroy,
  refused,
};

HostCommand route_command(std::string_view command);
// "Command KEY not allowed by ACL"
std::string acl_refusal(std::string_view command);

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct DialogOptions {
  std::string title;
  bool directory = false;
  bool multiple = false;
  std::string default_path;
  std::vector<FileFilter> filters;
};

// Reads {options: {...}} of "plugin:dialog|open" / "plugin:dialog|save".
std::expected<DialogOptions, std::string> parse_dialog_options(std::string_view args_json, std::string_view command);

// The event a close of the window sends the page first (see Bridge::ask_close),
// and how long the window waits for the page's answer: a page that neither
// holds nor closes by then (a stalled script) does not keep it open.
inline constexpr std::string_view kCloseRequestedEvent = "close-requested";
inline constexpr int kCloseAnswerWaitMs = 2000;

// ---- Scripts run in the page -------------------------------------------------

// The page-side object, with the per-process token that the page's messages
// must carry. Each command in `prefetch` is invoked with no arguments as the
// page starts, its answer kept for the page's takePrefetched(command); when
// `deferred_member` names one of those answers' top-level members, the page's
// process parses that member's value when the page first reads it.
std::string bridge_script(std::string_view token, std::span<const std::string> prefetch = {},
                          std::string_view deferred_member = {});
// The start-up probe of bench/startup_bench: marks the first drawn page, then
// times `command` (invoked with no arguments, its answer an object) and an
// event's round trip through the bridge.
std::string trace_probe_script(std::string_view command);
std::string reply_script(std::uint64_t id, bool ok, std::string_view body);
std::string event_script(std::string_view event, const std::vector<std::uint64_t>& event_ids,
                         std::string_view payload_json);

// True when an answer can travel to the web process as one C string and be
// parsed there as it is: well-formed UTF-8 without a NUL byte. Checks a
// multi-megabyte, mostly ASCII answer a word at a time.
bool is_nul_free_utf8(std::string_view text) noexcept;

// Where the value of a top-level member lies in an answer's JSON text.
struct DeferredMember {
  std::string name;
  std::size_t begin = 0;  // the value's first byte
  std::size_t end = 0;    // one past its last byte
};

// The value of member `name` of the object that `json` is, found without
// parsing it; nullopt when the text is not an object, has no such member at
// its top level, or is not well formed as far as the scan reads it.
std::optional<DeferredMember> find_top_level_member(std::string_view json, std::string_view name);

// ---- The bridge --------------------------------------------------------------

using CommandHandler = std::function<void(std::string_view command, std::string_view args_json, ReplyFn reply)>;
// The same with the offer, null when there is none; valid during the call.
using AheadCommandHandler =
    std::function<void(std::string_view command, std::string_view args_json, ReplyFn reply, ListPartSink* ahead)>;

class BridgeBackend {
 public:
  virtual ~BridgeBackend() = default;
  // Any thread: have drain() called soon on the main loop.
  virtual void wake() = 0;
  // Main thread: run a script in the page's top frame.
  virtual void run_script(std::string script) = 0;
  // Main thread: hand a command's answer to the page; the default runs
  // reply_script. A backend may carry large answers its own way, and hand
  // the value of the top-level member `deferred_member` (empty for none)
  // over to be parsed when first read (it finds the member with
  // find_top_level_member). With `ahead_order` the answer's list went ahead
  // in parts (send_ahead).
  virtual void deliver_reply(std::uint64_t id, bool ok, std::string body, std::string_view deferred_member,
                             const std::optional<std::string>& ahead_order) {
    (void)deferred_member;
    (void)ahead_order;
    run_script(reply_script(id, ok, body));
  }
  // Main thread: the member whose value a command may send ahead of its
  // answer, and about how long each part is; empty or 0 for none (the default).
  virtual std::string_view ahead_member() const { return {}; }
  virtual std::size_t ahead_part_bytes() const { return 0; }
  // Main thread, while request `id`'s command runs: one part of its list.
  // False when the part cannot go ahead: the answer then comes whole.
  virtual bool send_ahead(std::uint64_t id, std::string& part) {
    (void)id;
    (void)part;
    return false;
  }
  // Main thread: dialogs. The answer comes later on the main thread: paths
  // chosen (empty when cancelled).
  virtual void file_dialog(bool save, DialogOptions options,
                           std::function<void(std::vector<std::string>)> done) = 0;
  virtual void message_dialog(std::string text, std::function<void()> done) = 0;
  // Main thread: the page's answers to a close request (Bridge::ask_close):
  // it asks the user first and the window waits for it, or the window
  // closes now (soon after this returns, not inside the page's message).
  virtual void hold_close() = 0;
  virtual void close_window() = 0;
  // Main thread: the page that earlier sends were for is gone.
  virtual void page_reset() {}
};

// The page's event listeners, each by the id the page was given for it.
class Listeners {
 public:
  // The new listener's id.
  std::uint64_t add(std::string event, std::uint64_t handler);
  // Unknown ids, and ids of another event, are left alone.
  void remove(std::string_view event, std::uint64_t event_id);
  // The ids of the listeners of `event`, in the order they were added.
  std::vector<std::uint64_t> of(std::string_view event) const;
  // A new page listens to nothing yet; ids are never given twice.
  void clear() { by_id_.clear(); }

 private:
  struct Listener {
    std::string event;
    std::uint64_t handler = 0;
  };
  std::map<std::uint64_t, Listener> by_id_;
  std::uint64_t next_id_ = 1;
};

class Bridge {
 public:
  Bridge(BridgeBackend& backend, std::string token, std::string app_origin);

  const std::string& token() const { return token_; }
  const std::string& app_origin() const { return app_origin_; }
  void set_command_handler(CommandHandler handler);
  void set_command_handler(AheadCommandHandler handler) { handler_ = std::move(handler); }

  // Main thread. page_uri is the top frame's address when the message came.
  // Messages from another origin, or without the token, are ignored.
  void on_page_message(std::string_view text, std::string_view page_uri);
  // Main thread: a new document is loading, or the web process died. Answers
  // for the old page are dropped; the queue waits for the new page's ready.
  void on_page_reset();
  // Main thread: until called, commands wait (the application is setting up).
  void open_commands();

  // Any thread.
  void emit(std::string_view event, std::string_view payload_json);

  // Main thread: the user asked to close the window. When the page listens
  // for kCloseRequestedEvent it is sent the event and true is returned: the
  // page then holds the close ("plugin:window|prevent_close") while it asks
  // the user, or closes the window ("plugin:window|destroy"). False when no
  // page listens: nothing keeps the window open.
  bool ask_close();

  // Main thread: sends what is queued, in order, once the page is ready.
  void drain();

  // Main thread: the count of pages, bumped by on_page_reset. Answers and
  // the parts of lists sent ahead are for the page of one epoch: those of an
  // earlier one are dropped, here and in the web process.
  std::uint64_t page_epoch() const { return page_epoch_; }

 private:
  struct Outgoing {
    bool is_event = false;
    std::uint64_t epoch = 0;
    std::uint64_t id = 0;
    bool ok = false;
    std::string name;  // event
    std::string body;  // reply body or event payload
    std::string deferred_member;  // reply: the member its request deferred
    std::optional<std::string> ahead_order;  // reply: the order of the list sent ahead
  };

  void dispatch(PageMessage msg);
  void queue_reply(std::uint64_t epoch, std::uint64_t id, CommandReply reply,
                   std::string deferred_member = {});
  void host_command(HostCommand which, const PageMessage& msg);

  BridgeBackend& backend_;
  std::string token_;
  std::string app_origin_;
  AheadCommandHandler handler_;

  // Main thread only.
  bool page_ready_ = false;
  bool commands_open_ = false;
  std::uint64_t page_epoch_ = 1;
  std::vector<PageMessage> held_;
  Listeners listeners_;

  // Any thread.
  std::mutex mutex_;
  std::deque<Outgoing> outbox_;
};

// "scheme://host[:port]" of an address; empty when it has none.
std::string origin_of(std::string_view uri);

}  // namespace chiplore::webview
