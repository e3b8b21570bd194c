// The names by which the host's scripts and the web-process extension reach
// the page-side bridge (bridge_script.cpp): every C++ place that builds
// script or calls into the page takes them from here. The page's own code
// names the object once too (ui/src/backend/bridge.ts, BRIDGE_GLOBAL).
#pragma once

namespace chiplore::webview {

// The frozen global object the bridge script defines in the top frame.
inline constexpr char kBridgeObject[] = "__CHIPLORE_BRIDGE__";
// Its method that completes a request: (id, ok, value), value being the
// answer when ok, else the error text.
inline constexpr char kCompleteRequest[] = "_r";
// Its method that hands an event to listeners: (event, event ids, payload).
inline constexpr char kDeliverEvent[] = "_e";

}  // namespace chiplore::webview
