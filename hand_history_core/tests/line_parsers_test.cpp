/*
 * Feeds single lines of text to the parser's step functions and checks what each leaves in the
 * HandParser: the hand, the section, the street commitments. A step succeeds even when it ignores
 * its line; an error carries a message quoting the rejected text. A step acts on the state already
 * in the parser, so the tests first run the header step or set the section or street by hand.
 * Calls within a test build on each other, since sequence numbers, the hand's ante and the
 * commitments carry over from line to line.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hand_history_core/line_parsers.hpp"

namespace hh = chiplore::hh;
using hh::ActionType;
using hh::HandParser;
using hh::Section;
using hh::Street;

namespace {

// The leading space lets a buy-in be joined on directly. No ante is given in the brackets, so the
// ante test can see the value come from an ante line.
const std::string kTail = " Hold'em No Limit - Level I (10/20) - 2024/01/05 20:00:00 ET";

std::string header(const std::string& buy_in) {
  return "PokerStars Hand #1001: Tournament #2002, " + buy_in + kTail;
}

// Returns a parser that has read a good header and stands in the Table section. EXPECT is needed
// here because gtest's fatal ASSERT macros work only in functions returning void.
HandParser after_header(const std::string& buy_in) {
  HandParser p;
  EXPECT_TRUE(hh::header_step(p, header(buy_in)).has_value()) << buy_in;
  return p;
}

}  // namespace

TEST(HeaderStep, BuyInParts) {
  struct Case {
    // Euro rows split the literal after \xAC: a hex escape takes in all hex digits that follow, so
    // it would swallow the 20.
    std::string buy_in;
    // nullopt means that the field must stay empty, which is not the same as 0. Total and prize
    // are dereferenced below without a check, so a new row must fill both.
    std::optional<double> total, prize, bounty, fee;
    int type;
  };
  // Two parts are prize and fee, or prize and bounty when they are about equal: 10 and 9.995 still
  // make a bounty, kept as written, with total 19.995. With three parts the middle one is the
  // bounty. 1000+100 has neither sign nor point and is divided by 100, giving 10 + 1 = 11.
  const std::vector<Case> cases{
      {"$0.98+$0.12 USD", 1.10, 0.98, std::nullopt, 0.12, 0},
      {"$5+$5+$1 USD", 11, 5, 5, 1, 2},
      {"$10+$10 USD", 20, 10, 10, std::nullopt, 2},
      {"$10+$9.995 USD", 19.995, 10, 9.995, std::nullopt, 2},
      {"1000+100", 11, 10, std::nullopt, 1, 0},  // chip-style cents
      {"0.5+0.5", 1, 0.5, 0.5, std::nullopt, 2},  // a point: no division
      {"500+$50 USD", 550, 500, std::nullopt, 50, 0},  // sign on the second part only
      {"Freeroll", 0, 0, std::nullopt, std::nullopt, 0},
      {"\xE2\x82\xAC" "20+" "\xE2\x82\xAC" "20+" "\xE2\x82\xAC" "4 EUR", 44, 20, 20, 4, 2},
  };
  for (const Case& c : cases) {
    const HandParser p = after_header(c.buy_in);
    const hh::BuyIn& b = p.hand.tournament.buy_in;
    // Stops the test before the dereferences below, which would be undefined on an empty optional.
    ASSERT_TRUE(b.total && b.prize_pool_part) << c.buy_in;
    // Sums such as 0.98 + 0.12 are not exact in binary, hence a tolerance instead of equality.
    EXPECT_NEAR(*b.total, *c.total, 1e-9) << c.buy_in;
    EXPECT_NEAR(*b.prize_pool_part, *c.prize, 1e-9) << c.buy_in;
    EXPECT_EQ(b.bounty.has_value(), c.bounty.has_value()) << c.buy_in;
    // Presence was compared just above, so a bounty on one side only has already failed there and
    // is not hidden by this condition.
    if (b.bounty && c.bounty) {
      EXPECT_NEAR(*b.bounty, *c.bounty, 1e-9) << c.buy_in;
    }
    EXPECT_EQ(b.fee.has_value(), c.fee.has_value()) << c.buy_in;
    if (b.fee && c.fee) {
      EXPECT_NEAR(*b.fee, *c.fee, 1e-9) << c.buy_in;
    }
    EXPECT_EQ(p.hand.tournament.tournament_type, c.type) << c.buy_in;
  }
}

TEST(HeaderStep, FieldsAndFailure) {
  HandParser p;
  // The uneven spacing and the T before the tournament number must not end up in the fields: #T31
  // gives 31. The third number in the brackets is the ante, so (10/20 2) gives 10, 20 and 2.
  ASSERT_TRUE(hh::header_step(p,
                              "PokerStars Hand #250:  Tournament #T31, Freeroll  Hold'em No Limit - Level XL "
                              "(10/20 2) - 2024/01/05 20:00:00 CET [2024/01/05 14:00:00 ET]")
                  .has_value());
  EXPECT_EQ(p.hand.hand_id, "250");
  EXPECT_EQ(p.hand.tournament.tournament_id, "31");
  EXPECT_EQ(p.hand.tournament.game_type, "Hold'em No Limit");
  EXPECT_EQ(p.hand.tournament.level, "XL");
  EXPECT_EQ(p.hand.tournament.small_blind, 10);
  EXPECT_EQ(p.hand.tournament.big_blind, 20);
  EXPECT_EQ(p.hand.tournament.ante, 2);
  // Both time stamps stay together as one unconverted text.
  EXPECT_EQ(p.hand.date_time_text, "2024/01/05 20:00:00 CET [2024/01/05 14:00:00 ET]");
  EXPECT_EQ(p.section, Section::Table);

  HandParser q;
  // Without a tournament part the header does not match. The section stays at Header, so a later
  // line can still be tried as the header.
  const std::string cash = "PokerStars Hand #1: Hold'em No Limit ($0.01/$0.02 USD) - 2024/01/05 20:00:00 ET";
  const auto r = hh::header_step(q, cash);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "Invalid header format: " + cash);
  EXPECT_EQ(q.section, Section::Header);
}

TEST(TableAndSeatSteps, TableLineSeatsAndBounties) {
  HandParser p = after_header("$5+$5+$1 USD");
  // A table size that is out of range does not fail the line: 300 leaves max_seats empty, while
  // the id, the button and the move to Seats go through.
  ASSERT_TRUE(hh::table_step(p, "Table '2002 7' 300-max Seat #4 is the button").has_value());
  EXPECT_EQ(p.hand.table_id, "2002 7");
  EXPECT_FALSE(p.hand.max_seats);  // above 255
  EXPECT_EQ(p.hand.button_seat, 4);
  EXPECT_EQ(p.section, Section::Seats);

  // The button mark must be cut from the name without cutting its inner space. The bounty goes to
  // the player and also sets a flag on the parser.
  ASSERT_TRUE(hh::seat_step(p, "Seat 1: Ann Lee (button) (1500 in chips, $7.50 bounty)").has_value());
  // Here 300 is an error, unlike the table size above, and no player is added: the count stays at
  // 1.
  const auto bad = hh::seat_step(p, "Seat 300: Bo (1500 in chips)");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "Invalid seat information: Seat 300: Bo (1500 in chips)");
  ASSERT_EQ(p.hand.players.size(), 1u);
  EXPECT_EQ(p.hand.players[0].name, "Ann Lee");
  EXPECT_EQ(p.hand.players[0].stack, 1500);
  EXPECT_EQ(p.hand.players[0].bounty, 7.5);
  EXPECT_TRUE(p.seat_bounty_seen);
}

TEST(TableAndSeatSteps, NoTableLineGoesStraightToSeats) {
  HandParser p = after_header("$1+$0.10 USD");
  // The table line is optional. A seat line met in the Table section is handled as a seat in the
  // same call; if it only moved the section on, this player would be lost.
  ASSERT_TRUE(hh::table_step(p, "Seat 2: Cy (900 in chips)").has_value());
  EXPECT_EQ(p.section, Section::Seats);
  EXPECT_FALSE(p.hand.table_id);
  ASSERT_EQ(p.hand.players.size(), 1u);
}

// A three-part buy-in starts as type 2. The first line that is not a seat closes the seats, and as
// no seat showed a bounty the type becomes 3. That same line must still be recorded, as an ante or
// as a blind, hence the one action.
TEST(TableAndSeatSteps, BountyBuyInWithoutSeatBountiesIsTypeThree) {
  for (const std::string first : {"Ann: posts the ante 5", "Ann: posts small blind 10"}) {
    HandParser p = after_header("$5+$5+$1 USD");
    p.section = Section::Seats;
    ASSERT_TRUE(hh::seat_step(p, "Seat 1: Ann (1500 in chips)").has_value());
    ASSERT_TRUE(hh::seat_step(p, first).has_value());
    EXPECT_TRUE(p.seats_closed);
    EXPECT_EQ(p.hand.tournament.tournament_type, 3) << first;
    EXPECT_EQ(p.section, first.find("ante") != std::string::npos ? Section::Antes : Section::Blinds);
    ASSERT_EQ(p.hand.actions.size(), 1u);
  }
}

TEST(AnteStep, FirstAnteSetsTheHandsAnte) {
  HandParser p = after_header("$1+$0.10 USD");
  p.section = Section::Antes;
  ASSERT_TRUE(hh::ante_step(p, "Ann: posts the ante 5").has_value());
  // The second ante gets its own action with 7 but leaves the hand's ante at the 5 read first.
  ASSERT_TRUE(hh::ante_step(p, "Bo: posts the ante 7").has_value());
  EXPECT_EQ(p.hand.tournament.ante, 5);
  ASSERT_EQ(p.hand.actions.size(), 2u);
  EXPECT_EQ(p.hand.actions[1].action_type, ActionType::Ante);
  EXPECT_EQ(p.hand.actions[1].amount, 7);
  EXPECT_EQ(p.hand.actions[1].sequence, 2u);
  // A blind ends the antes: the step moves the section on and records the blind in the same call.
  ASSERT_TRUE(hh::ante_step(p, "Bo: posts big blind 20").has_value());
  EXPECT_EQ(p.section, Section::Blinds);
  EXPECT_EQ(p.hand.actions.back().action_type, ActionType::BigBlind);
}

TEST(ActionStep, RaisesAreMeasuredFromTheStreetsCommitment) {
  HandParser p;
  // Traced by player: Ann posts 100 and raises to 600, adding 500. Bo calls 100 and 300, which
  // makes 400, then raises to 700, adding 300. Cy bets 50 and calls 20, which makes 70. Calls and
  // bets add their figure to the commitment; a raise replaces it with the "to" figure.
  for (const char* line : {"Ann: posts big blind 100", "Ann: raises 500 to 600", "Bo: calls 100",
                           "Bo: calls 300", "Cy: bets 50 and is all-in", "Bo: raises 100 to 700 and is all-in",
                           "Cy: calls 20 and is all-in"}) {
    ASSERT_TRUE(hh::action_step(p, line).has_value()) << line;
  }
  const auto& a = p.hand.actions;
  ASSERT_EQ(a.size(), 7u);
  EXPECT_EQ(a[1].action_type, ActionType::Raise);
  EXPECT_EQ(a[1].amount, 500);  // 600 less the 100 blind
  EXPECT_EQ(a[4].action_type, ActionType::BetAllIn);
  EXPECT_EQ(a[5].action_type, ActionType::RaiseAllIn);
  // The line says "raises 100", so this case shows that the first figure of a raise is not what
  // gets stored.
  EXPECT_EQ(a[5].amount, 300);  // 700 less the 400 already called
  EXPECT_EQ(a[6].action_type, ActionType::CallAllIn);
  EXPECT_EQ(p.street_commitments.get("Ann"), 600);
  EXPECT_EQ(p.street_commitments.get("Bo"), 700);
  EXPECT_EQ(p.street_commitments.get("Cy"), 70);
}

TEST(ActionStep, PotsAndReturnedBets) {
  struct Case {
    std::string line;
    ActionType type;
    std::string player;
    double amount;
  };
  // The side pot's number picks the action type. No number, 0, 7 and 999 all fall back to the
  // first side pot instead of failing the line.
  const std::vector<Case> cases{
      {"Ann collected 100 from pot", ActionType::CollectMainPot, "Ann", 100},
      {"Ann Lee collected 100 from main pot", ActionType::CollectMainPot, "Ann Lee", 100},
      {"Ann collected 90 from side pot", ActionType::CollectSidePot1, "Ann", 90},
      {"Ann collected 90 from side pot-0", ActionType::CollectSidePot1, "Ann", 90},
      {"Ann collected 90 from side pot-1", ActionType::CollectSidePot1, "Ann", 90},
      {"Ann collected 90 from side pot-3", ActionType::CollectSidePot3, "Ann", 90},
      {"Ann collected 90 from side pot-6", ActionType::CollectSidePot6, "Ann", 90},
      {"Ann collected 90 from side pot-7", ActionType::CollectSidePot1, "Ann", 90},
      {"Ann collected 90 from side pot-999", ActionType::CollectSidePot1, "Ann", 90},
      {"Uncalled bet (40) returned to Bo Diddley", ActionType::UncalledBetReturned, "Bo Diddley", 40},
  };
  for (const Case& c : cases) {
    HandParser p;
    // Actions take their street from the parser, so River must come back from each of these lines.
    p.street = Street::River;
    ASSERT_TRUE(hh::action_step(p, c.line).has_value());
    ASSERT_EQ(p.hand.actions.size(), 1u) << c.line;
    const hh::HandAction& a = p.hand.actions[0];
    EXPECT_EQ(a.action_type, c.type) << c.line;
    EXPECT_EQ(a.player, c.player) << c.line;
    EXPECT_EQ(a.amount, c.amount) << c.line;
    EXPECT_EQ(a.street, Street::River) << c.line;
  }
}

TEST(ActionStep, DealtCardsAndHero) {
  HandParser p;
  p.hand.players.push_back({1, "Ann", 1000, std::nullopt, false});
  // The cards and the action are recorded even for a name without a seat; only the hero flag needs
  // a match.
  ASSERT_TRUE(hh::action_step(p, "Dealt to Stranger [Ah Kd]").has_value());
  EXPECT_FALSE(p.hand.players[0].is_hero);  // no seat of that name
  // Four cards are dealt, but the stored pair holds just the first two, 4h and Jc.
  ASSERT_TRUE(hh::action_step(p, "Dealt to Ann [4h Jc 9c 2s]").has_value());
  EXPECT_TRUE(p.hand.players[0].is_hero);
  ASSERT_TRUE(hh::action_step(p, "Dealt to Ann [AhKd]").has_value());  // one card text only
  // Three dealt-to lines give three actions but two pairs, because [AhKd] has no space and so no
  // second card.
  ASSERT_EQ(p.hand.dealt.size(), 2u);
  EXPECT_EQ(p.hand.dealt[0].first, "Ah");
  EXPECT_EQ(p.hand.dealt[1].first, "4h");
  EXPECT_EQ(p.hand.dealt[1].second, "Jc");
  ASSERT_EQ(p.hand.actions.size(), 3u);
  EXPECT_EQ(p.hand.actions[0].action_type, ActionType::Dealt);
  EXPECT_EQ(p.hand.actions[0].player, "Stranger");
  EXPECT_FALSE(p.hand.actions[0].amount);
}

TEST(ActionStep, UnknownAndStatusLinesAreIgnored) {
  HandParser p;
  for (const char* line : {"Ann has timed out", "Ann: doesn't show hand", "Ann is disconnected",
                           "Hand cancelled", "Ann: sits out", "Ann: folds: later"}) {
    // Ignored lines must succeed as well, since parse_hand turns a failed step into a warning.
    ASSERT_TRUE(hh::action_step(p, line).has_value()) << line;
  }
  // Only the last line, a fold by "Ann", is an action.
  ASSERT_EQ(p.hand.actions.size(), 1u);
  EXPECT_EQ(p.hand.actions[0].player, "Ann");
}

TEST(BountyStep, EliminatedNamesAreReadWhole) {
  struct Case {
    std::string line;
    std::vector<std::string> winners;
    std::string eliminated;
    double share;
  };
  // The prize is shared equally: 15 / 3 = 5, 8 / 2 = 4, and 1,500 with its comma dropped / 3 =
  // 500. Winners may be joined by commas, "&", "and" or ", and". In the line with the increase,
  // the eliminated name must end before "and their own bounty", and the 2.50 counts, not the 10.
  const std::vector<Case> cases{
      {"Big Fish wins $10 for eliminating Small Fry Jr", {"Big Fish"}, "Small Fry Jr", 10},
      {"Ann wins the $5 bounty for eliminating Bo", {"Ann"}, "Bo", 5},
      {"Ann wins $2.50 for eliminating Lucky Luke and their own bounty increases by $2.50 to $10",
       {"Ann"},
       "Lucky Luke",
       2.5},
      {"Ann Lee, Bo and Cy split $15 for eliminating Dan the Man", {"Ann Lee", "Bo", "Cy"}, "Dan the Man", 5},
      {"Ann & Bo split the \xE2\x82\xAC" "8 bounty for eliminating Cy", {"Ann", "Bo"}, "Cy", 4},
      {"Ann, Bo, and Cy split $1,500 for eliminating Dee", {"Ann", "Bo", "Cy"}, "Dee", 500},
  };
  for (const Case& c : cases) {
    HandParser p;
    p.street = Street::Flop;
    auto handled = hh::bounty_step(p, c.line);
    // The outer value says that nothing failed, the inner one that the line was a bounty line; a
    // line of another kind comes back as false without an error.
    ASSERT_TRUE(handled.has_value() && *handled) << c.line;
    ASSERT_EQ(p.hand.bounty_awards.size(), c.winners.size()) << c.line;
    ASSERT_EQ(p.hand.actions.size(), c.winners.size()) << c.line;
    for (std::size_t i = 0; i < c.winners.size(); ++i) {
      EXPECT_EQ(p.hand.bounty_awards[i].winner, c.winners[i]) << c.line;
      EXPECT_EQ(p.hand.bounty_awards[i].eliminated, c.eliminated) << c.line;
      EXPECT_DOUBLE_EQ(p.hand.bounty_awards[i].amount, c.share) << c.line;
      EXPECT_EQ(p.hand.actions[i].action_type, ActionType::WinsBounty);
      // Showdown is set by the step itself, although the parser stands at the flop.
      EXPECT_EQ(p.hand.actions[i].street, Street::Showdown);
      EXPECT_EQ(p.hand.actions[i].amount, c.share);
    }
  }
  HandParser p;
  auto none = hh::bounty_step(p, ", split $5 for eliminating Bo");
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(*none);  // no names: not a bounty line
  // Once the line has matched, an unreadable amount is an error and not false. The message quotes
  // it without the sign.
  const auto bad = hh::bounty_step(p, "Ann wins $1.2.3 for eliminating Bo");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "Invalid currency format: 1.2.3");
}

TEST(ShowdownStep, ShowsMucksAndFallThrough) {
  HandParser p;
  p.street = Street::Showdown;
  for (const char* line : {"Ann: shows [Ah Kd ] (a pair of Kings)", "Bo: showed [Qs Qc]",
                           "Cy: mucks hand", "Ann collected 300 from pot",
                           "Ann wins the $5 bounty for eliminating Bo"}) {
    ASSERT_TRUE(hh::showdown_step(p, line).has_value()) << line;
  }
  // A muck makes an action but no showdown entry: two entries against five actions.
  ASSERT_EQ(p.hand.showdown.size(), 2u);
  EXPECT_EQ(p.hand.showdown[0].cards, "Ah Kd");
  EXPECT_EQ(p.hand.showdown[0].description, "a pair of Kings");
  EXPECT_EQ(p.hand.showdown[1].description, "");
  const auto& a = p.hand.actions;
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a[0].action_type, ActionType::Show);
  EXPECT_EQ(a[2].action_type, ActionType::Muck);
  EXPECT_EQ(a[3].action_type, ActionType::CollectMainPot);
  EXPECT_EQ(a[4].action_type, ActionType::WinsBounty);  // recorded once
}

TEST(SummaryStep, PotBountiesAndFinishes) {
  HandParser p;
  p.street = Street::River;
  // Without a currency sign the summary's own bounty patterns read the line.
  for (const char* line : {"Total pot 7130 Main pot 4530. Side pot 2600. | Rake 0", "Board [8s 3h 3d Kc 2h]",
                           "Ann wins the 5 bounty for eliminating Bo Diddley",
                           "Ann, Cy split the 10 bounty for eliminating Dee", "Seat 1: Ann showed [Ah Kd] and won",
                           "Dee finished the tournament in 3rd place and received $12.40"}) {
    ASSERT_TRUE(hh::summary_step(p, line).has_value()) << line;
  }
  EXPECT_EQ(p.hand.total_pot, 7130);
  const auto& b = p.hand.bounty_awards;
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].eliminated, "Bo Diddley");
  EXPECT_EQ(b[1].winner, "Ann");
  EXPECT_EQ(b[2].winner, "Cy");
  EXPECT_EQ(b[2].amount, 5);
  const auto& a = p.hand.actions;
  ASSERT_EQ(a.size(), 2u);  // the split in the summary records no action
  EXPECT_EQ(a[0].action_type, ActionType::WinsBounty);
  EXPECT_EQ(a[0].street, Street::River);
  // The summary's own pattern keeps the amount out of the action and leaves the street as it was,
  // unlike the bounty step.
  EXPECT_FALSE(a[0].amount);
  EXPECT_EQ(a[1].action_type, ActionType::FinishesTournament);
  EXPECT_EQ(a[1].street, Street::River);

  // With a sign the bounty step takes the line first, once.
  HandParser q;
  q.street = Street::River;
  ASSERT_TRUE(hh::summary_step(q, "Ann, Cy split the $10 bounty for eliminating Dee").has_value());
  // With the sign each of the two winners gets an action with his share, where the same split
  // without it recorded none.
  ASSERT_EQ(q.hand.actions.size(), 2u);
  EXPECT_EQ(q.hand.actions[0].street, Street::Showdown);
  EXPECT_EQ(q.hand.actions[0].amount, 5);

  // A Unicode digit matches the pattern but reads as no number; the total
  // read before it stays.
  const auto bad = hh::summary_step(q, "Total pot 100 Main pot \xD9\xA1");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "Invalid chip count: \xD9\xA1");
  EXPECT_EQ(q.hand.total_pot, 100);
}
