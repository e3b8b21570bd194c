// Reading the page's messages: the header line and the arguments' text, and
// the origin a message came from.
#include <string>

#include "chiplore/json_value.hpp"
#include "chiplore/json_writer.hpp"
#include "message_values.hpp"
#include "webview/bridge.hpp"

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
  // At most 15 digits are taken, so the number cannot overflow 64 bits and stays below 2^53. With
  // a 16th digit the loop stops on a digit, which the check below refuses.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 15; ++i, ++digits) {
    id = id * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  // The digits must be followed by a comma or brace, so an id cut off by the end of the text is
  // not mistaken for a shorter one: {"id":42,"k" gives 42, while {"id":42 gives nothing. Zero is
  // refused as an id, and the size test must come before text[i] is read.
  if (digits == 0 || id == 0 || i >= text.size() || (text[i] != ',' && text[i] != '}')) return std::nullopt;
  return id;
}

// A member name the page may ask to have deferred: a short plain word.
bool is_member_name(const json::Value* v) {
  // The value is dereferenced at once, so the caller must have ruled out null.
  if (v->kind() != json::Kind::string) return false;
  const std::string& text = v->as_string();
  if (text.empty() || text.size() > 64) return false;
  for (const char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

}  // namespace

std::expected<PageMessage, MessageError> parse_page_message(std::string_view text, std::size_t max_bytes) {
  // The size is checked before anything is parsed, and a message of exactly max_bytes still
  // passes.
  if (text.size() > max_bytes) {
    return std::unexpected(MessageError{leading_id(text), "bridge message of " + std::to_string(text.size()) +
                                                              " bytes exceeds the limit of " +
                                                              std::to_string(max_bytes) + " bytes"});
  }
  // Only the first newline separates; later ones belong to the arguments. Without one, substr(0,
  // npos) makes the whole text the header and the arguments stay empty.
  const std::size_t nl = text.find('\n');
  const std::string_view header_text = text.substr(0, nl);
  const std::string_view args_text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);

  auto header = json::parse(header_text);
  if (!header) {
    // No parsed header exists to take the id from, so it is read from the raw text: {"id":7,"k":
    // does not parse, yet the error still carries 7.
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
  // A ready message needs only its token: it returns before the id and command are looked at, and
  // any text after the header is ignored.
  if (kind->as_string() == "ready") {
    msg.kind = PageMessage::Kind::ready;
    return msg;
  }
  if (kind->as_string() != "invoke") {
    return std::unexpected(MessageError{std::nullopt, "invalid bridge message: unknown kind " + quoted(kind->as_string())});
  }
  msg.kind = PageMessage::Kind::invoke;
  // The id is read ahead of the command, the deferred member and the arguments, so that an error
  // in any of these can carry it.
  const auto id = id_value(member(*header, "id"));
  if (!id) return std::unexpected(MessageError{std::nullopt, "invalid bridge message: no request id"});
  msg.id = *id;
  const json::Value* cmd = member(*header, "cmd");
  if (cmd == nullptr || cmd->kind() != json::Kind::string) {
    return std::unexpected(MessageError{msg.id, "invalid bridge message: no command name"});
  }
  msg.command = cmd->as_string();
  // Leaving out "d" is fine, but one that is present and not a plain name fails the whole message.
  if (const json::Value* d = member(*header, "d"); d != nullptr) {
    if (!is_member_name(d)) return std::unexpected(MessageError{msg.id, "invalid bridge message: bad deferred member"});
    msg.deferred_member = d->as_string();
  }
  // A header without a newline and one that ends in a newline both come here, and both mean a call
  // with an empty object.
  if (args_text.empty()) {
    msg.args_json = "{}";
    return msg;
  }
  // Parsing here only proves that the text is one JSON object. The parsed value is dropped and the
  // text itself is passed on as it came.
  auto args = json::parse(args_text);
  if (!args) return std::unexpected(MessageError{msg.id, "invalid bridge message: arguments: " + args.error().message()});
  if (args->kind() != json::Kind::object) {
    return std::unexpected(MessageError{msg.id, "invalid bridge message: the arguments are not a JSON object"});
  }
  msg.args_json = std::string(args_text);
  return msg;
}

std::string origin_of(std::string_view uri) {
  const std::size_t colon = uri.find("://");
  if (colon == std::string_view::npos || colon == 0) return {};
  const std::size_t end = uri.find_first_of("/?#", colon + 3);
  return std::string(uri.substr(0, end));
}

}  // namespace chiplore::webview
