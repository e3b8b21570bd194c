// Conversion of money amounts between currencies with the built-in table of
// quarterly rates per US dollar. Every gap (unknown code, no date, zero rate)
// gives no result; callers keep the unconverted amount then.
//
//   auto eur = convert_currency(100.0, "USD", "2025-05-10T20:00:00+00:00", "EUR");  // 92.0
#pragma once

#include <optional>
#include <string_view>

namespace chiplore::fx {

// Units of `currency` that one US dollar buys in the quarter of `date_key`
// ("%Y-%m-%d"): the latest quarter on or before it, else the first one.
std::optional<double> fx_rate(std::string_view currency, std::string_view date_key);

// amount / rate(from) * rate(to) on the date's quarter; equal codes (ignoring
// ASCII case) give the amount unchanged, even without a date.
std::optional<double> convert_currency(double amount, std::string_view from, std::optional<std::string_view> date,
                                       std::string_view to);

}  // namespace chiplore::fx
