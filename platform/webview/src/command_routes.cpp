// The commands of the host itself (events, dialogs, the window's close), the list the page may
// call, and where each of the page's requests goes.
#include <string>
#include <utility>

#include "chiplore/error.hpp"
#include "chiplore/json_value.hpp"
#include "chiplore/json_writer.hpp"
#include "message_values.hpp"
#include "webview/bridge.hpp"

namespace chiplore::webview {
namespace {

std::string args_error(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

}  // namespace

// Decides by name alone where a command goes. Without the prefix it is the program's own; with it,
// only an exact entry of the table passes. So load gives app, plugin:event|listen gives
// event_listen and plugin:event|other gives refused. A name shorter than the prefix is fine, as
// substr stops at its end.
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

// Reads the options member of the arguments. Missing or null options, and missing or null members,
// leave the defaults of DialogOptions; a member of the wrong type ends the reading with an error,
// and members not named here are ignored.
std::expected<DialogOptions, std::string> parse_dialog_options(std::string_view args_json, std::string_view command) {
  auto args = json::parse(args_json);
  if (!args || args->kind() != json::Kind::object) return std::unexpected(args_error("options", command, "not an object"));
  DialogOptions out;
  const json::Value* opts = args->find("options");
  if (opts == nullptr || opts->is_null()) return out;
  if (opts->kind() != json::Kind::object) {
    return std::unexpected(args_error("options", command, json::invalid_type(*opts, "a map").message()));
  }
  // Both helpers return the error text, or nothing when the value was stored or is absent, so a
  // true result in the ifs below means failure.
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

// Runs one request whose token on_page_message has checked, at once or when open_commands releases
// the held ones. The handler may answer after this returns, so the reply holds copies of the id
// and the epoch, and the bridge must outlive it.
void Bridge::dispatch(PageMessage msg) {
  const HostCommand which = route_command(msg.command);
  if (which == HostCommand::app) {
    if (!handler_) {
      queue_reply(page_epoch_, msg.id, CommandReply{false, "Command " + msg.command + " not found"});
      backend_.wake();
      return;
    }
    // The epoch is taken now: on_page_reset raises it, so an answer that comes after a reload
    // still carries the old page's number and can be told from one for the new page, whose request
    // ids start at 1 again.
    const std::uint64_t epoch = page_epoch_;
    const std::uint64_t id = msg.id;
    ReplyFn reply = [this, epoch, id, member = msg.deferred_member](CommandReply answer) {
      queue_reply(epoch, id, std::move(answer), member);
      backend_.wake();
    };
    // A request that defers a member of its answer has it whole.
    const std::string_view member = backend_.ahead_member();
    const std::size_t part_bytes = backend_.ahead_part_bytes();
    // Parts of the answer go ahead only for a request that defers nothing, and only when the
    // backend names a member and a size above zero. Otherwise the handler gets a null sink.
    if (msg.deferred_member.empty() && !member.empty() && part_bytes > 0) {
      // The epoch is compared each time a part is offered, so once the page has been reset its
      // parts are refused with false and do not reach send_ahead.
      ListPartSink ahead{std::string(member), part_bytes, [this, epoch, id](std::string& part) {
                          return epoch == page_epoch_ && backend_.send_ahead(id, part);
                        }};
      // The sink is a local, so the handler may use the pointer only until it returns.
      handler_(msg.command, msg.args_json, std::move(reply), &ahead);
    } else {
      handler_(msg.command, msg.args_json, std::move(reply), nullptr);
    }
    return;
  }
  host_command(which, msg);
}

// Each case but app answers once, either before returning or, for the dialogs, from a callback
// when the user is done. That callback holds a copy of answer, with id and epoch by value, because
// msg may be gone by then.
void Bridge::host_command(HostCommand which, const PageMessage& msg) {
  const std::uint64_t epoch = page_epoch_;
  const std::uint64_t id = msg.id;
  auto answer = [this, epoch, id](bool ok, std::string body) {
    queue_reply(epoch, id, CommandReply{ok, std::move(body)});
    backend_.wake();
  };
  auto args = json::parse(msg.args_json);  // already checked to be an object
  const json::Value& a = *args;
  // On false the error has already been answered, so the caller just returns.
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
  // The result is JSON text in both cases: a payload of {"n":1} is written out again, and a
  // missing one becomes null.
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
      // The id goes back as a bare number, which the page's complete needs to record the listener
      // under it; later events name the listener by this id.
      answer(true, std::to_string(listeners_.add(std::move(event), *handler)));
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
      listeners_.remove(event, *event_id);
      answer(true, "null");
      return;
    }
    case HostCommand::event_emit:
    // Both take the same path: the target is not read, and the event goes out by its name.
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
      // A string is shown as it is and another value as its JSON text, so the list [1] reads [1];
      // null or nothing gives an empty message.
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
      // Read here because options is moved into file_dialog below; a save ignores multiple.
      const bool multiple = !save && options->multiple;
      backend_.file_dialog(save, std::move(*options), [answer, multiple](std::vector<std::string> paths) {
        // Nothing chosen gives null. With multiple the answer is a list even for one path, ["/a"],
        // and otherwise the bare string "/a".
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
      // Answered first, so that the reply is queued before the window is asked to close.
      answer(true, "null");
      backend_.close_window();
      return;
    case HostCommand::app:
      return;
  }
}

}  // namespace chiplore::webview
