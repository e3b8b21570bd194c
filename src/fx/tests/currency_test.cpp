/*
 * Checks the rate lookup and the conversion with tables of cases, each run in one loop that prints
 * the failing case's codes. The expected figures come from the built-in rates, so changing a
 * quarter used here means changing its cases too. An expected nullopt stands for a gap that must
 * give no result.
 */
#include "fx/currency.hpp"

#include <gtest/gtest.h>

namespace chiplore::fx {
namespace {

TEST(Currency, RatesFollowTheQuarterOnOrBeforeTheDate) {
  struct Case {
    const char* code;
    const char* key;
    std::optional<double> rate;
  };
  // The two EUR dates around 2025-04-01 pin the quarter boundary, and the CAD ones pin both ends
  // of the table.
  const Case cases[] = {
      {"EUR", "2025-04-01", 0.92},  // a quarter's first day is that quarter
      {"EUR", "2025-03-31", 0.96},
      {"GBP", "2024-06-30", 0.79},
      {"CAD", "2027-05-01", 1.40},  // after the last quarter
      {"CAD", "2023-06-30", 1.33},  // before the first: the first quarter
      {"EUR", "", 0.91},            // the empty key sorts first
      {"usd", "anything", 1.0},
      {"USD", "", 1.0},
      {"eur", "2025-04-01", std::nullopt},  // codes are upper-case in the table
      {"JPY", "2025-04-01", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(fx_rate(c.code, c.key), c.rate) << c.code << " " << c.key;
}

TEST(Currency, ConvertsThroughTheDollar) {
  struct Case {
    double amount;
    const char* from;
    std::optional<std::string_view> date;
    const char* to;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {100, "EUR", "2025-05-10", "GBP", 100 / 0.92 * 0.77},
      {50, "USD", "2023-06-30", "EUR", 45.5},
      {200, "CAD", "2025-03-31T23:59:59.5+00:00", "usd", 200 / 1.44},
      {100, "USD", "2025-04-01", "EUR", 92.0},
      {100, "USD", "2025-03-31", "EUR", 96.0},
      {7, "eur", std::nullopt, "EUR", 7.0},  // equal codes need no date
      {7, "JPY", std::nullopt, "jpy", 7.0},
      {7, "eur", "2025-04-01", "USD", std::nullopt},
      {7, "JPY", "2025-04-01", "USD", std::nullopt},
      {7, "USD", "2025-04-01", "JPY", std::nullopt},
      {7, "EUR", std::nullopt, "USD", std::nullopt},
  };
  for (const Case& c : cases) {
    // Compares doubles exactly, so an expected quotient is written in the order the code
    // calculates: amount, divided by the source rate, times the target rate.
    EXPECT_EQ(convert_currency(c.amount, c.from, c.date, c.to), c.expected) << c.from << "->" << c.to;
  }
  // Written-out results, apart from the formula above: 100 / 0.92 is about 108.70 dollars, and
  // times 0.77 about 83.70 pounds.
  EXPECT_DOUBLE_EQ(*convert_currency(100, "EUR", "2025-05-10", "GBP"), 83.69565217391303);
  EXPECT_DOUBLE_EQ(*convert_currency(200, "CAD", "2025-03-31T23:00:00Z", "usd"), 138.88888888888889);
}

}  // namespace
}  // namespace chiplore::fx
