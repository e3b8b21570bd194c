// A command's answer and the offer to carry its long list ahead of it: the
// window hands the page's commands to the application in these types, and
// the application answers in them. Nothing else of the window is seen
// there, nor anything of the application here.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace chiplore::webview {

// ok: body is the answer's JSON text ("null" when there is none).
// Not ok: body is the error text, plain (not JSON-quoted).
struct CommandReply {
  bool ok = false;
  std::string body;
  // ok, when the command sent its answer's long list ahead (see ListPartSink):
  // the body has null in the list's place, and this is the list's order, a
  // JSON array giving for each element its place among the parts' elements.
  std::optional<std::string> ahead_order = std::nullopt;
};

using ReplyFn = std::function<void(CommandReply)>;

// Offered to a command answered on the main loop when the window can carry
// its answer's long list ahead of the answer, in parts, while the command
// still reads it: the page can start on the list's first entries before
// the last are read.
struct ListPartSink {
  std::string member;          // the answer's top-level member it takes
  std::size_t part_bytes = 0;  // about how long each part is
  // One part: a JSON array of whole elements, in any order; false once it
  // takes no more (the command then answers with the whole text).
  std::function<bool(std::string& part)> send;
  // Set by a command that sent its list ahead and answers with null in the
  // member's place: the list's order, which its reply carries
  // (CommandReply::ahead_order).
  std::optional<std::string> order_json = std::nullopt;
};

}  // namespace chiplore::webview
