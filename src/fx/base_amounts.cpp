/*
 * Fills the base amounts of one tournament row: it settles on one day for the rates, then puts the
 * three amounts through convert_currency.
 */
#include "fx/base_amounts.hpp"

#include <optional>
#include <string>

#include "fx/currency.hpp"

namespace chiplore::fx {

void convert_to_base(models::TournamentRow& row, std::string_view base) {
  const std::optional<std::string>& day = row.accounting_date ? row.accounting_date
                                          : row.end_time      ? row.end_time
                                                              : row.start_time;
  const auto date = day ? std::optional<std::string_view>(*day) : std::nullopt;
  auto to_base = [&](double amount) { return convert_currency(amount, row.currency, date, base).value_or(amount); };
  row.base_buy_in = to_base(row.buy_in);
  row.base_prize_amount = to_base(row.prize_amount);
  row.base_bounties_won = to_base(row.bounties_won);
  // Currency, day and base are the same for all three calls, so either all convert or all fall
  // back, and this sum never mixes currencies.
  row.base_profit = (row.base_bounties_won + row.base_prize_amount) - row.base_buy_in;
}

}  // namespace chiplore::fx
