/*
 * Converts money by way of the US dollar with a fixed table of quarterly rates. convert_currency
 * cuts the date to its day and asks fx_rate once for each side; fx_rate finds the column by
 * currency code and the row by date. Dates are compared as text, which works because "%Y-%m-%d"
 * sorts in calendar order, and the search relies on the rows staying sorted.
 */
#include "chiplore/ascii.hpp"
#include "fx/currency.hpp"

#include <algorithm>
#include <array>

namespace chiplore::fx {
namespace {

struct QuarterRates {
  std::string_view quarter;  // first day of the quarter, "%Y-%m-%d"
  double eur;
  double gbp;
  double cad;
};

// Units per US dollar, ascending by quarter.
constexpr std::array<QuarterRates, 12> kRates{{
    {"2024-01-01", 0.91, 0.79, 1.33},
    {"2024-04-01", 0.93, 0.79, 1.36},
    {"2024-07-01", 0.92, 0.79, 1.37},
    {"2024-10-01", 0.92, 0.77, 1.35},
    {"2025-01-01", 0.96, 0.80, 1.44},
    {"2025-04-01", 0.92, 0.77, 1.42},
    {"2025-07-01", 0.85, 0.73, 1.37},
    {"2025-10-01", 0.86, 0.74, 1.39},
    {"2026-01-01", 0.86, 0.74, 1.40},
    {"2026-04-01", 0.87, 0.75, 1.40},
    {"2026-07-01", 0.87, 0.75, 1.40},
    {"2026-10-01", 0.87, 0.75, 1.40},
}};

struct CurrencyColumn {
  std::string_view code;  // compared byte for byte
  // Points at a member of QuarterRates, so a further currency takes a field there and an entry in
  // kCurrencies.
  double QuarterRates::*rate;
};

constexpr std::array<CurrencyColumn, 3> kCurrencies{{
    {"EUR", &QuarterRates::eur},
    {"GBP", &QuarterRates::gbp},
    {"CAD", &QuarterRates::cad},
}};

}  // namespace

std::optional<double> fx_rate(std::string_view currency, std::string_view date_key) {
  // The dollar is the table's unit and has no column; answered here, it needs no usable key.
  if (ascii::iequals(currency, "usd")) return 1.0;
  const auto column = std::find_if(kCurrencies.begin(), kCurrencies.end(),
                                   [&](const CurrencyColumn& c) { return c.code == currency; });
  if (column == kCurrencies.end()) return std::nullopt;
  // The first quarter after the key; the one before it applies.
  auto after = std::upper_bound(kRates.begin(), kRates.end(), date_key,
                                [](std::string_view key, const QuarterRates& q) { return key < q.quarter; });
  // For "2025-05-10" the search stops at 2025-07-01, so the 2025-04-01 row applies. At begin()
  // there is no earlier row to step back to.
  const QuarterRates& row = after == kRates.begin() ? kRates.front() : *std::prev(after);
  return row.*(column->rate);
}

std::optional<double> convert_currency(double amount, std::string_view from, std::optional<std::string_view> date,
                                       std::string_view to) {
  if (ascii::iequals(from, to)) return amount;
  if (!date) return std::nullopt;
  const std::string_view key = date->substr(0, 10);
  const auto source = fx_rate(from, key);
  if (!source) return std::nullopt;
  const auto target = fx_rate(to, key);
  if (!target) return std::nullopt;
  if (*source == 0.0) return std::nullopt;
  return (amount / *source) * *target;
}

}  // namespace chiplore::fx
