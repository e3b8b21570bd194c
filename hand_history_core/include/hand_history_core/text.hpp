// Small text routines shared by the line parsers.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "chiplore/white_space.hpp"
#include "hand_history_core/types.hpp"

namespace chiplore::hh {

// Money text ("$1,234.50", "€5", mis-decoded "â‚¬5") as a number in currency
// units; fails with InvalidCurrency carrying the text as given.
std::expected<double, ParseError> parse_money(std::string_view text);

// Chip text ("12,500") as a number; fails with InvalidChipCount.
std::expected<double, ParseError> parse_chips(std::string_view text);

// The seat name without outer white space and without the position endings
// " (button)", " (small blind)", " (big blind)".
std::string clean_player_name(std::string_view text);

// True when every byte is below 0x80.
bool is_ascii(std::string_view text) noexcept;

// The numeric syntax shared by parse_money and parse_chips: an optional sign,
// digits with an optional fraction and exponent, or inf/infinity/nan in any
// letter case; nothing else (no white space).
std::optional<double> read_decimal(std::string_view text) noexcept;

}  // namespace chiplore::hh
