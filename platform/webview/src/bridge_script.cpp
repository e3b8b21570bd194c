// The page-side half of the bridge, injected at document start in the top
// frame. Everything lives in this closure except the one frozen global
// object; the token keeps other frames' messages out.
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "chiplore/json_writer.hpp"
#include "page_names.hpp"
#include "webview/bridge.hpp"

namespace chiplore::webview {
namespace {

// A request goes out as a JSON header, a line break and the JSON arguments; stringify drops d when
// it is undefined. Its promise waits in pending before the post, and reply_script's call to
// complete settles it; an id no longer there is ignored. Ids start at 1, since ready uses 0. The
// answer to a listen is the listener's id, so complete records the listener before resolving, and
// an event right after finds it. Events go from listener id to callback id to function; a throw
// there is rethrown from a timer, so the remaining listeners still run.
constexpr std::string_view kScript = R"JS((() => {
  "use strict";
  if (window.@BRIDGE@) return;
  const TOKEN = "@TOKEN@";
  const PREFETCH = @PREFETCH@;
  const DEFERRED = @DEFERRED@;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.chiplore;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  let nextRequest = 1;
  let nextCallback = 1;
  const pending = new Map();
  const callbacks = new Map();
  const listeners = new Map();
  const prefetched = new Map();

  const errorText = (e) => String(e && e.message !== undefined ? e.message : e);
  const later = (e) => setTimeout(() => { throw e; }, 0);

  function invoke(command, args, options) {
    return send(command, args, undefined);
  }

  // `deferred`: a top-level member of the answer that the web process may
  // leave unparsed until it is first read.
  function send(command, args, deferred) {
    return new Promise((resolve, reject) => {
      const id = nextRequest++;
      let body;
      try {
        body = stringify(args === undefined || args === null ? {} : args);
      } catch (e) {
        reject(errorText(e));
        return;
      }
      pending.set(id, { resolve, reject, command: String(command), args });
      try {
        post(stringify({ id, t: TOKEN, k: "invoke", cmd: String(command), d: deferred }) + "\n" + body);
      } catch (e) {
        pending.delete(id);
        reject(errorText(e));
      }
    });
  }

  function complete(id, ok, value) {
    const p = pending.get(id);
    if (!p) return;
    pending.delete(id);
    if (ok && p.command === "plugin:event|listen" && typeof value === "number" && p.args) {
      listeners.set(value, { event: String(p.args.event), handler: p.args.handler });
    }
    (ok ? p.resolve : p.reject)(value);
  }

  function registerCallback(fn, once) {
    const id = nextCallback++;
    callbacks.set(id, { fn, once: !!once });
    return id;
  }

  function unregisterListener(event, eventId) {
    const l = listeners.get(eventId);
    if (l && l.event === event) listeners.delete(eventId);
  }

  function call(callbackId, value) {
    const c = callbacks.get(callbackId);
    if (!c) return;
    if (c.once) callbacks.delete(callbackId);
    try {
      c.fn(value);
    } catch (e) {
      later(e);
    }
  }

  function deliverEvent(event, eventIds, payload) {
    for (const id of eventIds) {
      const l = listeners.get(id);
      if (l && l.event === event) call(l.handler, { event, id, payload });
    }
  }

  // The answer to a command asked for as the page began to load, once; the
  // page asks for it itself when there is none.
  function takePrefetched(command) {
    const answer = prefetched.get(command);
    prefetched.delete(command);
    return answer;
  }

  const bridge = { invoke, registerCallback, unregisterListener };
  Object.defineProperties(bridge, {
    takePrefetched: { value: takePrefetched },
    @COMPLETE@: { value: (id, ok, value) => complete(id, ok, value) },
    @EVENT@: { value: deliverEvent },
  });
  Object.freeze(bridge);
  Object.defineProperty(window, "@BRIDGE@", { value: bridge, enumerable: false, configurable: false, writable: false });

  // The page's alert shows a native message box and does not block.
  Object.defineProperty(window, "alert", {
    value: function alert(message) {
      invoke("plugin:dialog|message", { message: message === undefined ? "" : String(message) }).catch(() => {});
    },
    writable: true,
    configurable: true,
  });

  post(stringify({ id: 0, t: TOKEN, k: "ready" }) + "\n{}");

  // What the page asks for first goes out now, after "ready" (which starts a
  // new page for the host), so it is built and carried while the page's own
  // scripts load. A failure is the taker's to report.
  for (const command of PREFETCH) {
    const answer = send(command, {}, DEFERRED || undefined);
    answer.catch(() => {});
    prefetched.set(command, answer);
  }
})();
)JS";

// Waits until the main view has content and the loading text is gone, then until nothing is
// aria-busy and 1200 ms more. The figures go out as text messages, the last one being done, or
// error with the reason. Seven round trips are timed; median sorts a copy and takes index 3. In
// the event run resolveEvent is replaced before each emit and awaited after it, so one event is
// under way at a time; 100 rounds in 250 ms come out as 2500 us each.
constexpr std::string_view kTraceProbe = R"JS((() => {
  "use strict";
  const COMMAND = @COMMAND@;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.chiplore_trace;
  if (!channel) return;
  const mark = (text) => channel.postMessage(String(text));
  const drawn = () => {
    const main = document.querySelector(".layout-main");
    return main && main.children.length > 0 && !document.body.textContent.includes("Loading local database...");
  };
  const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const parse = JSON.parse;
  async function measure() {
    const b = window.@BRIDGE@;
    if (!b) return mark("done");
    // Each round trip is followed by the page's own parse of that answer's
    // text, the least a round trip can cost, so both see the same moments
    // of a busy machine. The text is the one JSON.stringify gives of the
    // answer: the same members and values, whole numbers without ".0".
    const trips = [];
    const parses = [];
    for (let i = 0; i < 7; i++) {
      const t = performance.now();
      const d = await b.invoke(COMMAND, {});
      if (!d || typeof d !== "object") throw new Error("no answer");
      trips.push(performance.now() - t);
      const text = JSON.stringify(d);
      const p = performance.now();
      if (parse(text) === null) throw new Error("no answer text");
      parses.push(performance.now() - p);
    }
    mark("dashboard_roundtrip_ms " + median(trips).toFixed(1));
    mark("dashboard_parse_floor_ms " + median(parses).toFixed(1));
    mark("dashboard_roundtrip_first_ms " + trips[0].toFixed(1));
    let resolveEvent;
    const cb = b.registerCallback(() => resolveEvent(performance.now()), false);
    await b.invoke("plugin:event|listen", { event: "trace-ping", target: { kind: "Any" }, handler: cb });
    // The page's clock is coarse (about 1 ms): time a run of round trips.
    const rounds = 100;
    const t0 = performance.now();
    for (let i = 0; i < rounds; i++) {
      const arrived = new Promise((r) => { resolveEvent = r; });
      b.invoke("plugin:event|emit", { event: "trace-ping", payload: i });
      await arrived;
    }
    const perEventUs = ((performance.now() - t0) / rounds) * 1000;
    mark("event_latency_us " + perEventUs.toFixed(0));
    mark("done");
  }
  const start = () => {
    if (drawn()) {
      requestAnimationFrame(() => {
        mark("dashboard-drawn");
        // The round trips are timed once the view has settled: its charts
        // loaded and their entry animation (a second) played.
        const settled = () => {
          if (document.querySelector('[aria-busy="true"]')) return requestAnimationFrame(settled);
          setTimeout(() => measure().catch((e) => mark("error " + e)), 1200);
        };
        settled();
      });
      return true;
    }
    return false;
  };
  document.addEventListener("DOMContentLoaded", () => {
    if (start()) return;
    const observer = new MutationObserver(() => {
      if (start()) observer.disconnect();
    });
    observer.observe(document.documentElement, { childList: true, subtree: true, characterData: true });
  });
})();
)JS";

// The script with each of its marks replaced: the bridge's names, then
// `marks` in order.
std::string fill(std::string_view script,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> marks = {}) {
  std::string s(script);
  // The search goes on after the inserted text, so a value that holds its own mark cannot loop
  // forever. Text put in earlier is still searched for later marks, so no value may hold one of
  // those.
  auto replace = [&s](std::string_view mark, std::string_view text) {
    for (std::size_t at = s.find(mark); at != std::string::npos; at = s.find(mark, at + text.size())) {
      s.replace(at, mark.size(), text);
    }
  };
  // The names go in bare, after a dot or as object keys, so they have to be valid script
  // identifiers. call_of uses the same constants, so the host calls what the page defined.
  replace("@BRIDGE@", kBridgeObject);
  replace("@COMPLETE@", kCompleteRequest);
  replace("@EVENT@", kDeliverEvent);
  for (const auto& [mark, text] : marks) replace(mark, text);
  return s;
}

// "window.<bridge>.<method>("
std::string call_of(std::string_view method) {
  std::string s = "window.";
  s += kBridgeObject;
  s += '.';
  s += method;
  s += '(';
  return s;
}

}  // namespace

// Makes the script that settles one request of the page. On success body must already be JSON, for
// it is pasted in as an expression; on failure it is plain text and becomes a string literal. Id 7
// with [1] ends in (7,true,[1]); and a failure with the text no file ends in (7,false,"no file");
std::string reply_script(std::uint64_t id, bool ok, std::string_view body) {
  std::string s = call_of(kCompleteRequest) + std::to_string(id) + (ok ? ",true," : ",false,");
  if (ok) {
    // With nothing after the comma the page would get undefined, not null.
    s += body.empty() ? std::string_view("null") : body;
  } else {
    json::append_string(s, body);
  }
  s += ");";
  return s;
}

// One script reaches all the listed listeners of an event: ping for ids 3 and 5 with payload 1
// ends in ("ping",[3,5],1); and the page skips an id it no longer holds or holds for another event
// name. An empty list is valid and runs nothing.
std::string event_script(std::string_view event, const std::vector<std::uint64_t>& event_ids,
                         std::string_view payload_json) {
  std::string s = call_of(kDeliverEvent);
  json::append_string(s, event);
  s += ",[";
  for (std::size_t i = 0; i < event_ids.size(); ++i) {
    if (i) s += ',';
    s += std::to_string(event_ids[i]);
  }
  s += "],";
  // The payload is pasted in unquoted and so has to be one whole JSON value.
  s += payload_json.empty() ? std::string_view("null") : payload_json;
  s += ");";
  return s;
}

// The command goes in as a string literal with its own quotes, which is why its mark stands
// unquoted in the script.
std::string trace_probe_script(std::string_view command) {
  return fill(kTraceProbe, {{"@COMMAND@", json::to_text(std::string(command))}});
}

// The token is pasted as it is between quotes that the script already has, so it must hold no
// quote, backslash or line break. The other two marks stand unquoted and receive a JSON list and a
// JSON string, which are script literals already. An empty deferred_member becomes "", which
// counts as false in the script, so the prefetched requests then carry no d.
std::string bridge_script(std::string_view token, std::span<const std::string> prefetch,
                          std::string_view deferred_member) {
  // The pairs only view their texts; the strings made here last until fill has returned its own
  // copy.
  return fill(kScript, {{"@TOKEN@", token},
                        {"@PREFETCH@", json::to_text(std::vector<std::string>(prefetch.begin(), prefetch.end()))},
                        {"@DEFERRED@", json::to_text(std::string(deferred_member))}});
}

}  // namespace chiplore::webview
