// The window's close put to the page first, while the page listens for it.
#include "webview/bridge.hpp"

namespace chiplore::webview {

bool Bridge::ask_close() {
  if (!page_ready_ || listeners_.of(kCloseRequestedEvent).empty()) return false;
  emit(kCloseRequestedEvent, "null");
  return true;
}

}  // namespace chiplore::webview
