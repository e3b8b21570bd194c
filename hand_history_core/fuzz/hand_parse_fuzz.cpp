// libFuzzer entry: any bytes as one hand block, with and without EV.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hand_history_core/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view block(reinterpret_cast<const char*>(data), size);
  chiplore::hh::HandParser parser;
  auto hand = chiplore::hh::parse_hand(parser, block, size % 2 == 1);
  if (hand) {
    // Touch the results so that a broken record shows up under the sanitizers.
    volatile std::size_t n = hand->results.size() + hand->actions.size() + parser.warnings.size();
    (void)n;
  }
  return 0;
}
