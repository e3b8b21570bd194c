#include "webview/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace chiplore::webview {

const Asset* find_asset(std::span<const Asset> table, std::string_view path) {
  auto it = std::lower_bound(table.begin(), table.end(), path,
                             [](const Asset& a, std::string_view p) { return a.path < p; });
  if (it == table.end() || it->path != path) return nullptr;
  return &*it;
}

AssetResponse serve_asset(std::span<const Asset> table, std::string_view path) {
  AssetResponse r;
  const Asset* a = find_asset(table, path);
  if (a == nullptr) {
    r.status = 404;
    r.content_type = "text/plain; charset=utf-8";
    r.body = "404 Not Found: ";
    r.body += path;
    return r;
  }
  r.body.resize(a->size);
  std::size_t decoded = a->size;
  const BrotliDecoderResult res = BrotliDecoderDecompress(
      a->brotli.size(), a->brotli.data(), &decoded, reinterpret_cast<uint8_t*>(r.body.data()));
  if (res != BROTLI_DECODER_RESULT_SUCCESS || decoded != a->size) {
    // The table is built with the program; a bad entry is a broken build.
    r.status = 500;
    r.content_type = "text/plain; charset=utf-8";
    r.body = "500 embedded file is damaged: ";
    r.body += path;
    return r;
  }
  r.status = 200;
  r.content_type = a->content_type;
  return r;
}

std::string_view content_security_policy() {
  // The page's own origin only; inline styles for the charts; images and
  // fonts also from data addresses. Our host has no separate asset or bridge
  // scheme (the bridge is a script message handler), so those sources drop out.
  return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data:; font-src 'self' data:; connect-src 'self'";
}

}  // namespace chiplore::webview
