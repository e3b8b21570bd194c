#include "webview/bridge.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "chiplore/error.hpp"
#include "chiplore/json_value.hpp"
#include "chiplore/json_writer.hpp"
#include "chiplore/utf8.hpp"

namespace chiplore::webview {
namespace {

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  json::append_string(out, text);
  return out;
}

// The id of a header that is too large or unreadable, read from its fixed
// start ({"id":N,...}), so the request can still be refused instead of hanging.
std::optional<std::uint64_t> leading_id(std::string_view text) {
  constexpr std::string_view prefix = "{\"id\":";
  if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::uint64_t id = 0;
  std::size_t i = prefix.size();
  std::size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 15; ++i, ++digits) {
    id = id * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  if (digits == 0 || id == 0 || i >= text.size() || (text[i] != ',' && text[i] != '}')) return std::nullopt;
  return id;
}

const json::Value* member(const json::Value& obj, std::string_view key) {
  return obj.kind() == json::Kind::object ? obj.find(key) : nullptr;
}

std::string args_error(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

// A positive whole number that a page-side id can be.
std::optional<std::uint64_t> id_value(const json::Value* v) {
  if (v == nullptr) return std::nullopt;
  if (v->kind() == json::Kind::unsigned_integer && v->as_unsigned() > 0) return v->as_unsigned();
  return std::nullopt;
}

// A member name the page may ask to have deferred: a short plain word.
bool is_member_name(const json::Value* v) {
  if (v->kind() != json::Kind::string) return false;
  const std::string& text = v->as_string();
  if (text.empty() || text.size() > 64) return false;
  for (const char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// ---- the top-level member scan ----

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view t, std::size_t i) {
  while (i < t.size() && is_space(t[i])) ++i;
  return i;
}

// From the opening quote at `i` to one past the closing one; npos when cut.
std::size_t skip_string(std::string_view t, std::size_t i) {
  const char* const data = t.data();
  std::size_t at = i + 1;
  for (;;) {
    const void* q = at < t.size() ? std::memchr(data + at, '"', t.size() - at) : nullptr;
    if (q == nullptr) return std::string_view::npos;
    const std::size_t quote = static_cast<std::size_t>(static_cast<const char*>(q) - data);
    std::size_t slashes = 0;
    while (quote - slashes > i + 1 && data[quote - slashes - 1] == '\\') ++slashes;
    if (slashes % 2 == 0) return quote + 1;
    at = quote + 1;
  }
}

// From a value's first byte to one past its last; npos when it is not well
// formed as far as brackets and strings go (numbers and words are not read).
std::size_t skip_value(std::string_view t, std::size_t i) {
  if (i >= t.size()) return std::string_view::npos;
  const char first = t[i];
  if (first == '"') return skip_string(t, i);
  if (first != '{' && first != '[') {
    while (i < t.size() && t[i] != ',' && t[i] != '}' && t[i] != ']' && !is_space(t[i])) ++i;
    return i;
  }
  std::string closers;  // what each open bracket waits for
  while (i < t.size()) {
    const char c = t[i];
    if (c == '"') {
      i = skip_string(t, i);
      if (i == std::string_view::npos) return i;
      continue;
    }
    if (c == '{') closers.push_back('}');
    else if (c == '[') closers.push_back(']');
    else if (c == '}' || c == ']') {
      if (closers.empty() || closers.back() != c) return std::string_view::npos;
      closers.pop_back();
      if (closers.empty()) return i + 1;
    }
    ++i;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<DeferredMember> find_top_level_member(std::string_view json, std::string_view name) {
  std::size_t i = skip_space(json, 0);
  if (i >= json.size() || json[i] != '{') return std::nullopt;
  i = skip_space(json, i + 1);
  if (i < json.size() && json[i] == '}') return std::nullopt;
  while (i < json.size()) {
    if (json[i] != '"') return std::nullopt;
    const std::size_t key_end = skip_string(json, i);
    if (key_end == std::string_view::npos) return std::nullopt;
    const std::string_view key = json.substr(i + 1, key_end - i - 2);
    i = skip_space(json, key_end);
    if (i >= json.size() || json[i] != ':') return std::nullopt;
    const std::size_t begin = skip_space(json, i + 1);
    const std::size_t end = skip_value(json, begin);
    if (end == std::string_view::npos || end == begin) return std::nullopt;
    if (key == name) return DeferredMember{std::string(name), begin, end};
    // A comma goes on to the next member; the object's end or anything else finds nothing.
    i = skip_space(json, end);
    if (i >= json.size() || json[i] != ',') return std::nullopt;
    i = skip_space(json, i + 1);
  }
  return std::nullopt;
}

std::expected<PageMessage, MessageError> parse_page_message(std::string_view text, std::size_t max_bytes) {
  if (text.size() > max_bytes) {
    return std::unexpected(MessageError{leading_id(text), "bridge message of " + std::to_string(text.size()) +
                                                              " bytes exceeds the limit of " +
                                                              std::to_string(max_bytes) + " bytes"});
  }
  const std::size_t nl = text.find('\n');
  const std::string_view header_text = text.substr(0, nl);
  const std::string_view args_text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);

  auto header = json::parse(header_text);
  if (!header) {
    return std::unexpected(MessageError{leading_id(header_text), "invalid bridge message: " + header.error().message()});
  }
  if (header->kind() != json::Kind::object) {
    return std::unexpected(MessageError{std::nullopt, "invalid bridge message: the header is not an object"});
  }
  PageMessage msg;
  const json::Value* kind = member(*header, "k");
  const json::Value* token = member(*header, "t");
  if (kind == nullptr || kind->kind() != json::Kind::string || token == nullptr ||
      token->kind() != json::Kind::string) {
    return std::unexpected(MessageError{std::nullopt, "invalid bridge message: no kind or token"});
  }
  msg.token = token->as_string();
  if (kind->as_string() == "ready") {
    msg.kind = PageMessage::Kind::ready;
    return msg;
  }
  if (kind->as_string() != "invoke") {
    return std::unexpected(MessageError{std::nullopt, "invalid bridge message: unknown kind " + quoted(kind->as_string())});
  }
  msg.kind = PageMessage::Kind::invoke;
  const auto id = id_value(member(*header, "id"));
  if (!id) return std::unexpected(MessageError{std::nullopt, "invalid bridge message: no request id"});
  msg.id = *id;
  const json::Value* cmd = member(*header, "cmd");
  if (cmd == nullptr || cmd->kind() != json::Kind::string) {
    return std::unexpected(MessageError{msg.id, "invalid bridge message: no command name"});
  }
  msg.command = cmd->as_string();
  if (const json::Value* d = member(*header, "d"); d != nullptr) {
    if (!is_member_name(d)) return std::unexpected(MessageError{msg.id, "invalid bridge message: bad deferred member"});
    msg.deferred_member = d->as_string();
  }
  if (args_text.empty()) {
    msg.args_json = "{}";
    return msg;
  }
  auto args = json::parse(args_text);
  if (!args) return std::unexpected(MessageError{msg.id, "invalid bridge message: arguments: " + args.error().message()});
  if (args->kind() != json::Kind::object) {
    return std::unexpected(MessageError{msg.id, "invalid bridge message: the arguments are not a JSON object"});
  }
  msg.args_json = std::string(args_text);
  return msg;
}

HostCommand route_command(std::string_view command) {
  constexpr std::string_view kPrefix = "plugin:";
  if (command.substr(0, kPrefix.size()) != kPrefix) return HostCommand::app;
  // The host commands the page may call; every other one is refused.
  struct Entry {
    std::string_view key;
    HostCommand which;
  };
  static constexpr Entry kAllowed[] = {
      {"plugin:event|listen", HostCommand::event_listen},
      {"plugin:event|unlisten", HostCommand::event_unlisten},
      {"plugin:event|emit", HostCommand::event_emit},
      {"plugin:event|emit_to", HostCommand::event_emit_to},
      {"plugin:dialog|message", HostCommand::dialog_message},
      {"plugin:dialog|open", HostCommand::dialog_open},
      {"plugin:dialog|save", HostCommand::dialog_save},
      // The page's answers to a close of the window (Bridge::ask_close).
      {"plugin:window|prevent_close", HostCommand::window_prevent_close},
      {"plugin:window|destroy", HostCommand::window_destroy},
  };
  for (const Entry& e : kAllowed) {
    if (e.key == command) return e.which;
  }
  return HostCommand::refused;
}

std::string acl_refusal(std::string_view command) {
  return "Command " + excerpt(command) + " not allowed by ACL";
}

std::expected<DialogOptions, std::string> parse_dialog_options(std::string_view args_json, std::string_view command) {
  auto args = json::parse(args_json);
  if (!args || args->kind() != json::Kind::object) return std::unexpected(args_error("options", command, "not an object"));
  DialogOptions out;
  const json::Value* opts = args->find("options");
  if (opts == nullptr || opts->is_null()) return out;
  if (opts->kind() != json::Kind::object) {
    return std::unexpected(args_error("options", command, json::invalid_type(*opts, "a map").message()));
  }
  auto text = [&](std::string_view key, std::string& into) -> std::optional<std::string> {
    const json::Value* v = opts->find(key);
    if (v == nullptr || v->is_null()) return std::nullopt;
    if (v->kind() != json::Kind::string) return args_error("options", command, std::string(key) + ": " + json::invalid_type(*v, "a string").message());
    into = v->as_string();
    return std::nullopt;
  };
  auto flag = [&](std::string_view key, bool& into) -> std::optional<std::string> {
    const json::Value* v = opts->find(key);
    if (v == nullptr || v->is_null()) return std::nullopt;
    if (v->kind() != json::Kind::boolean) return args_error("options", command, std::string(key) + ": " + json::invalid_type(*v, "a boolean").message());
    into = v->as_bool();
    return std::nullopt;
  };
  if (auto e = text("title", out.title)) return std::unexpected(*e);
  if (auto e = text("defaultPath", out.default_path)) return std::unexpected(*e);
  if (auto e = flag("directory", out.directory)) return std::unexpected(*e);
  if (auto e = flag("multiple", out.multiple)) return std::unexpected(*e);
  if (const json::Value* f = opts->find("filters"); f != nullptr && !f->is_null()) {
    if (f->kind() != json::Kind::array) return std::unexpected(args_error("options", command, "filters: not a list"));
    for (const json::Value& item : f->items()) {
      const json::Value* name = member(item, "name");
      const json::Value* exts = member(item, "extensions");
      if (name == nullptr || name->kind() != json::Kind::string || exts == nullptr || exts->kind() != json::Kind::array) {
        return std::unexpected(args_error("options", command, "filters: each needs a name and a list of extensions"));
      }
      FileFilter filter{name->as_string(), {}};
      for (const json::Value& e : exts->items()) {
        if (e.kind() != json::Kind::string) return std::unexpected(args_error("options", command, "filters: an extension is not a string"));
        filter.extensions.push_back(e.as_string());
      }
      out.filters.push_back(std::move(filter));
    }
  }
  return out;
}

std::string reply_script(std::uint64_t id, bool ok, std::string_view body) {
  std::string s = "window.__CHIPLORE_BRIDGE__._r(" + std::to_string(id) + (ok ? ",true," : ",false,");
  if (ok) {
    s += body.empty() ? std::string_view("null") : body;
  } else {
    json::append_string(s, body);
  }
  s += ");";
  return s;
}

std::string event_script(std::string_view event, const std::vector<std::uint64_t>& event_ids,
                         std::string_view payload_json) {
  std::string s = "window.__CHIPLORE_BRIDGE__._e(";
  json::append_string(s, event);
  s += ",[";
  for (std::size_t i = 0; i < event_ids.size(); ++i) {
    if (i) s += ',';
    s += std::to_string(event_ids[i]);
  }
  s += "],";
  s += payload_json.empty() ? std::string_view("null") : payload_json;
  s += ");";
  return s;
}

bool is_nul_free_utf8(std::string_view text) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    // Eight ASCII bytes, none of them zero, in one step.
    if (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, sizeof w);
      if (((w | ((w - kOnes) & ~w)) & kHighs) == 0) {
        p += 8;
        continue;
      }
    }
    const auto byte = static_cast<unsigned char>(*p);
    if (byte == 0) return false;
    if (byte < 0x80) {
      ++p;
      continue;
    }
    // A run of non-ASCII bytes ends where an ASCII byte starts, and no
    // sequence spans an ASCII byte: each run can be checked on its own.
    const char* run_end = p + 1;
    while (run_end < end && static_cast<unsigned char>(*run_end) >= 0x80) ++run_end;
    if (!utf8::is_valid(std::string_view(p, static_cast<std::size_t>(run_end - p)))) return false;
    p = run_end;
  }
  return true;
}

std::string origin_of(std::string_view uri) {
  const std::size_t colon = uri.find("://");
  if (colon == std::string_view::npos || colon == 0) return {};
  const std::size_t end = uri.find_first_of("/?#", colon + 3);
  return std::string(uri.substr(0, end));
}

// ---- Bridge --------------------------------------------------------------

Bridge::Bridge(BridgeBackend& backend, std::string token, std::string app_origin)
    : backend_(backend), token_(std::move(token)), app_origin_(std::move(app_origin)) {}

void Bridge::on_page_message(std::string_view text, std::string_view page_uri) {
  if (origin_of(page_uri) != app_origin_) {
    ++ignored_;
    std::fprintf(stderr, "chiplore: ignored a bridge message from %.*s\n", static_cast<int>(origin_of(page_uri).size()),
                 origin_of(page_uri).data());
    return;
  }
  auto msg = parse_page_message(text);
  if (!msg) {
    // Without the token we cannot tell our page from another frame: an
    // answer goes back only to a request whose header we could read.
    std::fprintf(stderr, "chiplore: %s\n", msg.error().message.c_str());
    if (msg.error().id && text.find(token_) != std::string_view::npos) {
      queue_reply(generation_, *msg.error().id, CommandReply{false, msg.error().message});
      backend_.wake();
    } else {
      ++ignored_;
    }
    return;
  }
  if (msg->token != token_) {
    ++ignored_;
    std::fprintf(stderr, "chiplore: ignored a bridge message from another frame\n");
    return;
  }
  if (msg->kind == PageMessage::Kind::ready) {
    // The page's script has started: what was queued for it can go.
    if (page_ready_) on_page_reset();
    page_ready_ = true;
    backend_.wake();
    return;
  }
  if (!commands_open_) {
    held_.push_back(std::move(*msg));
    return;
  }
  dispatch(std::move(*msg));
}

void Bridge::on_page_reset() {
  page_ready_ = false;
  ++generation_;
  listeners_.clear();
  held_.clear();
  backend_.page_reset();
}

void Bridge::set_command_handler(CommandHandler handler) {
  if (!handler) {
    handler_ = nullptr;
    return;
  }
  handler_ = [h = std::move(handler)](std::string_view command, std::string_view args, ReplyFn reply, ListPartSink*) {
    h(command, args, std::move(reply));
  };
}

void Bridge::open_commands() {
  commands_open_ = true;
  std::vector<PageMessage> held = std::move(held_);
  held_.clear();
  for (PageMessage& m : held) dispatch(std::move(m));
}

void Bridge::queue_reply(std::uint64_t generation, std::uint64_t id, CommandReply reply,
                         std::string deferred_member) {
  std::lock_guard lock(mutex_);
  Outgoing o;
  o.generation = generation;
  o.id = id;
  o.ok = reply.ok;
  o.body = std::move(reply.body);
  if (o.ok) {
    o.deferred_member = std::move(deferred_member);
    o.ahead_order = std::move(reply.ahead_order);
  }
  outbox_.push_back(std::move(o));
}

void Bridge::emit(std::string_view event, std::string_view payload_json) {
  {
    std::lock_guard lock(mutex_);
    Outgoing o;
    o.is_event = true;
    o.name = std::string(event);
    o.body = std::string(payload_json);
    outbox_.push_back(std::move(o));
  }
  backend_.wake();
}

void Bridge::dispatch(PageMessage msg) {
  const HostCommand which = route_command(msg.command);
  if (which == HostCommand::app) {
    if (!handler_) {
      queue_reply(generation_, msg.id, CommandReply{false, "Command " + msg.command + " not found"});
      backend_.wake();
      return;
    }
    const std::uint64_t generation = generation_;
    const std::uint64_t id = msg.id;
    ReplyFn reply = [this, generation, id, member = msg.deferred_member](CommandReply answer) {
      queue_reply(generation, id, std::move(answer), member);
      backend_.wake();
    };
    // A request that defers a member of its answer has it whole.
    const std::string_view member = backend_.ahead_member();
    const std::size_t part_bytes = backend_.ahead_part_bytes();
    if (msg.deferred_member.empty() && !member.empty() && part_bytes > 0) {
      ListPartSink ahead{std::string(member), part_bytes, [this, generation, id](std::string& part) {
                          return generation == generation_ && backend_.send_ahead(id, part);
                        }};
      handler_(msg.command, msg.args_json, std::move(reply), &ahead);
    } else {
      handler_(msg.command, msg.args_json, std::move(reply), nullptr);
    }
    return;
  }
  host_command(which, msg);
}

void Bridge::host_command(HostCommand which, const PageMessage& msg) {
  const std::uint64_t generation = generation_;
  const std::uint64_t id = msg.id;
  auto answer = [this, generation, id](bool ok, std::string body) {
    queue_reply(generation, id, CommandReply{ok, std::move(body)});
    backend_.wake();
  };
  auto args = json::parse(msg.args_json);  // already checked to be an object
  const json::Value& a = *args;
  auto event_name = [&](std::string& out) -> bool {
    const json::Value* e = a.find("event");
    if (e == nullptr) {
      answer(false, args_error("event", msg.command, "command " + msg.command + " missing required key event"));
      return false;
    }
    if (e->kind() != json::Kind::string || e->as_string().empty()) {
      answer(false, args_error("event", msg.command, "the event name must be a non-empty string"));
      return false;
    }
    out = e->as_string();
    return true;
  };
  auto payload_text = [&]() -> std::string {
    const json::Value* p = a.find("payload");
    return p == nullptr ? std::string("null") : json::to_text(*p);
  };

  switch (which) {
    case HostCommand::refused:
      answer(false, acl_refusal(msg.command));
      return;
    case HostCommand::event_listen: {
      std::string event;
      if (!event_name(event)) return;
      const auto handler = id_value(a.find("handler"));
      if (!handler) {
        answer(false, args_error("handler", msg.command, "expected the id of a registered callback"));
        return;
      }
      const std::uint64_t event_id = next_event_id_++;
      listeners_[event_id] = Listener{event, *handler};
      answer(true, std::to_string(event_id));
      return;
    }
    case HostCommand::event_unlisten: {
      std::string event;
      if (!event_name(event)) return;
      const auto event_id = id_value(a.find("eventId"));
      if (!event_id) {
        answer(false, args_error("eventId", msg.command, "expected an event id"));
        return;
      }
      // Unknown ids are fine: the listener is gone either way.
      auto it = listeners_.find(*event_id);
      if (it != listeners_.end() && it->second.event == event) listeners_.erase(it);
      answer(true, "null");
      return;
    }
    case HostCommand::event_emit:
    case HostCommand::event_emit_to: {
      std::string event;
      if (!event_name(event)) return;
      emit(event, payload_text());
      answer(true, "null");
      return;
    }
    case HostCommand::dialog_message: {
      const json::Value* m = a.find("message");
      std::string text;
      if (m != nullptr && m->kind() == json::Kind::string) {
        text = m->as_string();
      } else if (m != nullptr && !m->is_null()) {
        text = json::to_text(*m);
      }
      backend_.message_dialog(std::move(text), [answer] { answer(true, "null"); });
      return;
    }
    case HostCommand::dialog_open:
    case HostCommand::dialog_save: {
      auto options = parse_dialog_options(msg.args_json, msg.command);
      if (!options) {
        answer(false, options.error());
        return;
      }
      const bool save = which == HostCommand::dialog_save;
      const bool multiple = !save && options->multiple;
      backend_.file_dialog(save, std::move(*options), [answer, multiple](std::vector<std::string> paths) {
        if (paths.empty()) {
          answer(true, "null");
        } else if (multiple) {
          answer(true, json::to_text(paths));
        } else {
          answer(true, json::to_text(paths.front()));
        }
      });
      return;
    }
    case HostCommand::window_prevent_close:
      backend_.hold_close();
      answer(true, "null");
      return;
    case HostCommand::window_destroy:
      answer(true, "null");
      backend_.close_window();
      return;
    case HostCommand::app:
      return;
  }
}

// ---- closing the window ----------------------------------------------------

bool Bridge::ask_close() {
  if (!page_ready_) return false;
  const bool listens = std::any_of(listeners_.begin(), listeners_.end(),
                                   [](const auto& entry) { return entry.second.event == kCloseRequestedEvent; });
  if (!listens) return false;
  emit(kCloseRequestedEvent, "null");
  return true;
}

void Bridge::drain() {
  if (!page_ready_) return;
  std::deque<Outgoing> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(outbox_);
  }
  for (Outgoing& o : batch) {
    if (o.is_event) {
      std::vector<std::uint64_t> ids;
      for (const auto& [event_id, l] : listeners_) {
        if (l.event == o.name) ids.push_back(event_id);
      }
      if (!ids.empty()) backend_.run_script(event_script(o.name, ids, o.body));
    } else if (o.generation == generation_) {
      backend_.deliver_reply(o.id, o.ok, std::move(o.body), o.deferred_member, o.ahead_order);
    }
  }
}

}  // namespace chiplore::webview
