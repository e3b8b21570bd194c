// The page's files, compiled into the program at build time (Brotli), and
// the answer the app scheme gives for a request path.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace chiplore::webview {

struct Asset {
  std::string_view path;          // "/index.html", "/assets/index-….js"
  std::string_view content_type;  // with charset for text
  std::size_t size;               // decompressed bytes
  std::span<const unsigned char> brotli;
};

// The generated table, sorted by path.
std::span<const Asset> embedded_assets();

// Exact match on the path text; nullptr for anything else (no normalising,
// so "/assets/../index.html" and "/" are not found).
const Asset* find_asset(std::span<const Asset> table, std::string_view path);

// What the scheme handler answers: 200 with the file, or 404 with a short text.
struct AssetResponse {
  int status = 404;
  std::string content_type;
  std::string body;
};
AssetResponse serve_asset(std::span<const Asset> table, std::string_view path);

// The page's Content-Security-Policy, sent with every answer of the app scheme.
std::string_view content_security_policy();

}  // namespace chiplore::webview
