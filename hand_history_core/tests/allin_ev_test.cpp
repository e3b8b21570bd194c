/*
 * Checks the all-in EV results against hands whose stacks, pots and boards can be worked out on
 * paper. The hand texts go through the real parser, some tests then alter the parsed hand, and
 * compute_allin_ev or one of its helpers runs on the result. Expected equities come from a
 * separate count over the possible boards. The tests share only the constant texts, so a change
 * made to a parsed hand in one cannot reach another.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "hand_history_core/allin_ev.hpp"
#include "hand_history_core/parser.hpp"
#include "poker_eval/seven.hpp"

namespace chiplore::hh {
namespace {

// Preflop shove and call, antes and a blind from players who fold.
constexpr std::string_view kPreflopShove = R"(PokerStars Hand #245000000001: Tournament #3500000001, $10+$1 USD Hold'em No Limit - Level V (100/200) - 2026/01/10 20:15:30 ET
Table '3500000001 4' 9-max Seat #1 is the button
Seat 1: Alice (5000 in chips)
Seat 2: Hero (3000 in chips)
Seat 3: Bob (8000 in chips)
Seat 4: Carol (1200 in chips)
Alice: posts the ante 20
Hero: posts the ante 20
Bob: posts the ante 20
Carol: posts the ante 20
Hero: posts small blind 100
Bob: posts big blind 200
*** HOLE CARDS ***
Dealt to Hero [Ac Kd]
Carol: folds
Alice: folds
Hero: raises 2780 to 2980 and is all-in
Bob: calls 2780
*** FLOP *** [2h 7c 9s]
*** TURN *** [2h 7c 9s] [Jd]
*** RIVER *** [2h 7c 9s Jd] [3c]
*** SHOW DOWN ***
Hero: shows [Ac Kd] (high card Ace)
Bob: shows [Qh Qs] (a pair of Queens)
Bob collected 6040 from pot
Hero finished the tournament in 40th place
*** SUMMARY ***
Total pot 6040 | Rake 0
Board [2h 7c 9s Jd 3c]
Seat 1: Alice (button) folded before Flop (didn't bet)
Seat 2: Hero (small blind) showed [Ac Kd] and lost with high card Ace
Seat 3: Bob (big blind) showed [Qh Qs] and won (6040) with a pair of Queens
Seat 4: Carol folded before Flop (didn't bet)
)";

// Heads-up: the hero shoves the flop over a bet, is called for less and gets
// the rest back.
constexpr std::string_view kFlopShoveUncalled = R"(PokerStars Hand #245000000002: Tournament #3500000001, $10+$1 USD Hold'em No Limit - Level II (50/100) - 2026/01/10 20:40:02 ET
Table '3500000001 4' 9-max Seat #1 is the button
Seat 1: Hero (6000 in chips)
Seat 2: Villain (2500 in chips)
Hero: posts small blind 50
Villain: posts big blind 100
*** HOLE CARDS ***
Dealt to Hero [Ad Ac]
Hero: calls 50
Villain: checks
*** FLOP *** [Ah 7d 2c]
Villain: bets 200
Hero: raises 5700 to 5900 and is all-in
Villain: calls 2200 and is all-in
Uncalled bet (3500) returned to Hero
*** TURN *** [Ah 7d 2c] [Ks]
*** RIVER *** [Ah 7d 2c Ks] [3h]
*** SHOW DOWN ***
Villain: shows [7c 7h] (three of a kind, Sevens)
Hero: shows [Ad Ac] (three of a kind, Aces)
Hero collected 5000 from pot
Villain finished the tournament in 12th place
*** SUMMARY ***
Total pot 5000 | Rake 0
Board [Ah 7d 2c Ks 3h]
Seat 1: Hero (button) (small blind) showed [Ad Ac] and won (5000) with three of a kind, Aces
Seat 2: Villain (big blind) showed [7c 7h] and lost with three of a kind, Sevens
)";

// Four players: two short stacks all-in before the hero, who moves in on the
// turn; three pots.
constexpr std::string_view kTurnShoveSidePots = R"(PokerStars Hand #245000000003: Tournament #3500000001, $10+$1 USD Hold'em No Limit - Level II (100/200) - 2026/01/10 21:02:44 ET
Table '3500000001 4' 9-max Seat #4 is the button
Seat 1: Short (1000 in chips)
Seat 2: Mid (2000 in chips)
Seat 3: Hero (5000 in chips)
Seat 4: Big (8000 in chips)
Short: posts small blind 100
Mid: posts big blind 200
*** HOLE CARDS ***
Dealt to Hero [Kc Kh]
Hero: calls 200
Big: calls 200
Short: raises 800 to 1000 and is all-in
Mid: calls 800
Hero: calls 800
Big: calls 800
*** FLOP *** [Ks 8d 4c]
Mid: bets 1000 and is all-in
Hero: calls 1000
Big: calls 1000
*** TURN *** [Ks 8d 4c] [2h]
Hero: bets 3000 and is all-in
Big: calls 3000
*** RIVER *** [Ks 8d 4c 2h] [9s]
*** SHOW DOWN ***
Hero: shows [Kc Kh] (three of a kind, Kings)
Big: shows [8c 8s] (three of a kind, Eights)
Mid: shows [Qc Qd] (a pair of Queens)
Short: shows [Ah Ad] (a pair of Aces)
Hero collected 6000 from side pot-2
Hero collected 3000 from side pot-1
Hero collected 4000 from main pot
Mid finished the tournament in 30th place
Short finished the tournament in 31st place
*** SUMMARY ***
Total pot 13000 Main pot 4000. Side pot-1 3000. Side pot-2 6000. | Rake 0
Board [Ks 8d 4c 2h 9s]
Seat 1: Short (small blind) showed [Ah Ad] and lost with a pair of Aces
Seat 2: Mid (big blind) showed [Qc Qd] and lost with a pair of Queens
Seat 3: Hero showed [Kc Kh] and won (13000) with three of a kind, Kings
Seat 4: Big (button) showed [8c 8s] and lost with three of a kind, Eights
)";

// Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
// that returns one. After a failed parse the caller goes on with an empty hand.
ParsedHand parse(std::string_view text, bool compute_ev = false) {
  HandParser parser;
  auto hand = parse_hand(parser, text, compute_ev);
  EXPECT_TRUE(hand.has_value()) << (hand ? "" : hand.error().message());
  return hand ? *hand : ParsedHand{};
}

eval::CardIndex card(const char* text) { return eval::read_card(text).value(); }

// Hero's pot share by dealing every completion one board at a time, with
// whole-number counts: the yardstick for the calculator.
double equity_by_enumeration(const std::vector<std::array<const char*, 2>>& holes,
                             const std::vector<const char*>& known, std::size_t hero) {
  const auto tables = eval::equity_tables();
  std::vector<eval::CardIndex> board;
  std::array<bool, 52> used{};
  // Only the cards passed in leave the deck. Cards of players not listed in holes can still be
  // dealt, which matters for side pots.
  for (const auto& h : holes) used[card(h[0])] = used[card(h[1])] = true;
  for (const char* b : known) used[card(b)] = true, board.push_back(card(b));
  std::vector<eval::CardIndex> deck;
  for (int c = 0; c < 52; ++c) {
    if (!used[static_cast<std::size_t>(c)]) deck.push_back(static_cast<eval::CardIndex>(c));
  }
  double boards = 0, wins = 0, tie_halves = 0;
  double tie_thirds = 0, tie_quarters = 0;
  // Each call adds one card from a later place in the deck than the last, so every set of cards is
  // dealt once and not in all its orders. The board is shared by all levels; pop_back must undo
  // each push before the next card is tried.
  std::function<void(std::size_t)> deal = [&](std::size_t from) {
    if (board.size() == 5) {
      std::vector<eval::Score> scores;
      for (const auto& h : holes) {
        const std::array<eval::CardIndex, 7> seven = {card(h[0]), card(h[1]), board[0], board[1],
                                                      board[2],    board[3],    board[4]};
        scores.push_back(eval::evaluate_seven(*tables, seven));
      }
      // Scores stand in the order of holes, so the hero argument indexes both. The highest score
      // wins, and tied counts the hands that reach it, the hero's included when he is among them.
      const auto best = *std::max_element(scores.begin(), scores.end());
      const auto tied = std::count(scores.begin(), scores.end(), best);
      boards += 1;
      if (scores[hero] == best) {
        if (tied == 1) wins += 1;
        if (tied == 2) tie_halves += 1;
        if (tied == 3) tie_thirds += 1;
        if (tied == 4) tie_quarters += 1;
      }
      return;
    }
    for (std::size_t i = from; i < deck.size(); ++i) {
      board.push_back(deck[i]);
      deal(i + 1);
      board.pop_back();
    }
  };
  deal(0);
  // A tie among n hands is worth 1/n of the pot. Counts stay whole until this line, so rounding
  // enters only in these last divisions and sums.
  return wins / boards + (tie_halves / 2 + tie_thirds / 3 + tie_quarters / 4) / boards;
}

TEST(AllInEvTest, PreflopShoveMatchesAnIndependentEnumeration) {
  const ParsedHand hand = parse(kPreflopShove);
  const auto ev = compute_allin_ev(hand);
  ASSERT_TRUE(ev.has_value());
  // The hero is entry 0 of the hands. With four cards known and no board, 48 cards remain and 48
  // choose 5 = 1,712,304 boards are scored, which makes this the slow part of the test.
  const double equity = equity_by_enumeration({{"Ac", "Kd"}, {"Qh", "Qs"}}, {}, 0);

  // The folded players' antes are in no pot; each contender put in 3000.
  ASSERT_EQ(ev->pots.size(), 1u);
  EXPECT_EQ(ev->pots[0].pot_name, "Main Pot");
  EXPECT_EQ(ev->pots[0].eligible_players, (std::vector<std::string>{"Hero", "Bob"}));
  // Hero put in 20 + 2980 and Bob 20 + 200 + 2780, so 2 * 3000 = 6000. The 6040 in the hand text
  // also counts the two folded antes of 20.
  EXPECT_EQ(ev->pots[0].pot_amount, 6000.0);
  // An exact comparison of doubles: it holds only while the calculator and the enumeration round
  // alike, so reordering the sums in either one can break it in the last bit.
  EXPECT_EQ(ev->pots[0].hero_equity, equity);
  EXPECT_EQ(ev->ev, 6000.0 * equity);
  EXPECT_EQ(ev->invested, 3000.0);
  EXPECT_EQ(ev->actual, 0.0);
  EXPECT_EQ(ev->ev_net, 6000.0 * equity - 3000.0);
  EXPECT_EQ(ev->actual_net, -3000.0);
  // Luck is the real net minus the expected net. Here it is -3000 - (6000 * equity - 3000) = -6000
  // * equity, so losing a pot counts as bad luck by the hero's whole share of it.
  EXPECT_EQ(ev->luck, ev->actual_net - ev->ev_net);
  EXPECT_EQ(ev->all_in_street, Street::Preflop);
  EXPECT_TRUE(ev->board_at_all_in.empty());
  EXPECT_EQ(ev->status_text, "success");
  EXPECT_EQ(ev->outcome, "lost");  // ace-king against queens, and the hero did not win
  ASSERT_EQ(ev->player_equities.size(), 2u);
  EXPECT_EQ(ev->player_equities[0].player_name, "Hero");
  // The hero's text has no blank because it comes from his dealt cards; Bob's is kept as the
  // showdown wrote it.
  EXPECT_EQ(ev->player_equities[0].card_text, "AcKd");
  EXPECT_EQ(ev->player_equities[1].card_text, "Qh Qs");
  // Opponents are listed with their cards but without an equity.
  EXPECT_FALSE(ev->player_equities[1].equity.has_value());
}

TEST(AllInEvTest, ParseHandAttachesTheResultOnlyWhenAsked) {
  const ParsedHand with = parse(kPreflopShove, true);
  ASSERT_TRUE(with.hero.has_value());
  ASSERT_TRUE(with.hero->all_in_ev.has_value());
  // The attached result must equal a direct call on the same text, so the flag decides only
  // whether the work is done.
  EXPECT_EQ(with.hero->all_in_ev->ev, compute_allin_ev(parse(kPreflopShove))->ev);
  const ParsedHand without = parse(kPreflopShove, false);
  EXPECT_FALSE(without.hero->all_in_ev.has_value());
}

TEST(AllInEvTest, ReturnedUncalledBetIsNotInvested) {
  const ParsedHand hand = parse(kFlopShoveUncalled);
  const auto ev = compute_allin_ev(hand);
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ(ev->all_in_street, Street::Flop);
  EXPECT_EQ(ev->board_at_all_in, (std::vector<std::string>{"Ah", "7d", "2c"}));
  // 100 preflop and 5900 on the flop, of which 3500 came back.
  EXPECT_EQ(ev->invested, 2500.0);
  ASSERT_EQ(ev->pots.size(), 1u);
  // The villain put in 100 + 200 + 2200 = 2500, and the hero the same once the 3500 came back, so
  // the one pot is 2 * 2500.
  EXPECT_EQ(ev->pots[0].pot_amount, 5000.0);
  EXPECT_EQ(ev->pots[0].eligible_players, (std::vector<std::string>{"Hero", "Villain"}));
  EXPECT_EQ(ev->actual, 5000.0);
  // The hero's net agrees with his real chip count change.
  EXPECT_EQ(ev->actual_net, hand.hero->result.net_chips);
  // Seven cards are known, which leaves 45 choose 2 = 990 turn and river pairs.
  const double equity = equity_by_enumeration({{"Ad", "Ac"}, {"7c", "7h"}}, {"Ah", "7d", "2c"}, 0);
  EXPECT_EQ(ev->ev, 5000.0 * equity);
  EXPECT_EQ(ev->ev_net, 5000.0 * equity - 2500.0);
  EXPECT_FALSE(ev->outcome.has_value());  // not a preflop flip
}

TEST(AllInEvTest, TurnShoveSplitsThreePots) {
  const ParsedHand hand = parse(kTurnShoveSidePots);
  const auto ev = compute_allin_ev(hand);
  ASSERT_TRUE(ev.has_value());
  // Others went all-in earlier; the hero's own all-in decides the street.
  EXPECT_EQ(ev->all_in_street, Street::Turn);
  EXPECT_EQ(ev->board_at_all_in, (std::vector<std::string>{"Ks", "8d", "4c", "2h"}));
  ASSERT_EQ(ev->pots.size(), 3u);
  const std::vector<std::string> names = {"Main Pot", "Side Pot 1", "Side Pot 2"};
  // The totals put in are 1000, 2000, 5000 and 5000. The layers are 4 * 1000 for all four, 3 *
  // 1000 for those who reach 2000, and 2 * 3000 for the two deepest.
  const std::vector<double> amounts = {4000, 3000, 6000};
  const std::vector<std::vector<std::string>> eligible = {
      {"Short", "Mid", "Hero", "Big"}, {"Mid", "Hero", "Big"}, {"Hero", "Big"}};
  const std::vector<const char*> turn = {"Ks", "8d", "4c", "2h"};
  // Each pot is weighed with the cards of its own contenders only. The main pot leaves 40 river
  // cards, the first side pot 42 and the second 44, because the cards of players not in a pot stay
  // in its deck. The last argument is the hero's place in the list, which moves as the shorter
  // stacks drop out.
  const std::vector<double> equities = {
      equity_by_enumeration({{"Ah", "Ad"}, {"Qc", "Qd"}, {"Kc", "Kh"}, {"8c", "8s"}}, turn, 2),
      equity_by_enumeration({{"Qc", "Qd"}, {"Kc", "Kh"}, {"8c", "8s"}}, turn, 1),
      equity_by_enumeration({{"Kc", "Kh"}, {"8c", "8s"}}, turn, 0)};
  double expected = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ev->pots[i].pot_name, names[i]);
    EXPECT_EQ(ev->pots[i].pot_amount, amounts[i]);
    EXPECT_EQ(ev->pots[i].eligible_players, eligible[i]);
    EXPECT_DOUBLE_EQ(ev->pots[i].hero_equity, equities[i]);
    // The river card that beats the hero is the 8h in every pot, and in the main pot also either
    // free ace. That gives 37/40 = 0.925, 41/42 and 43/44.
    EXPECT_GT(ev->pots[i].hero_equity, 0.9);  // a set of kings against the field
    // Uses the result's own equities, added in pot order, so the exact check of ev below is about
    // the weighting by pot size and not about the equities again.
    expected += amounts[i] * ev->pots[i].hero_equity;
  }
  EXPECT_EQ(ev->ev, expected);
  EXPECT_EQ(ev->invested, 5000.0);
  EXPECT_EQ(ev->actual, 13000.0);
  // Both sides are 13000 - 5000 = 8000.
  EXPECT_EQ(ev->actual_net, hand.hero->result.net_chips);
  ASSERT_EQ(ev->player_equities.size(), 4u);
  EXPECT_EQ(ev->player_equities[0].player_name, "Short");  // seat order

  // Seen from the shortest stack, only the main pot is his, weighed before the flop.
  ParsedHand from_short = hand;
  from_short.hero->result.name = "Short";
  // The dealt cards are Hero's kings. With the list empty, the cards of the player now named as
  // hero come from the showdown, here Short's aces.
  from_short.dealt.clear();
  const auto short_ev = compute_allin_ev(from_short);
  ASSERT_TRUE(short_ev.has_value());
  EXPECT_EQ(short_ev->all_in_street, Street::Preflop);
  ASSERT_EQ(short_ev->pots.size(), 1u);
  EXPECT_EQ(short_ev->pots[0].pot_name, "Main Pot");
  EXPECT_EQ(short_ev->invested, 1000.0);
  // The main pot holds 1000 from each of the four players. The 9000 in the side pots must not
  // enter Short's EV, as he put nothing into them.
  EXPECT_EQ(short_ev->ev, 4000.0 * short_ev->pots[0].hero_equity);

  // Big only ever called: the last all-in before the river sets the street, and
  // matching the deepest stack he contests every pot.
  ParsedHand from_big = hand;
  from_big.hero->result.name = "Big";
  from_big.dealt.clear();
  const auto big_ev = compute_allin_ev(from_big);
  ASSERT_TRUE(big_ev.has_value());
  EXPECT_EQ(big_ev->all_in_street, Street::Turn);
  ASSERT_EQ(big_ev->pots.size(), 3u);
  EXPECT_EQ(big_ev->invested, 5000.0);
  EXPECT_EQ(big_ev->actual, 0.0);
  // With two contenders the shares add up to one, ties included. Big wins with the 8h alone, so
  // his share is 1/44; the tolerance allows for the rounding of the subtraction.
  EXPECT_NEAR(big_ev->pots[2].hero_equity, 1.0 - ev->pots[2].hero_equity, 1e-12);
}

TEST(AllInEvTest, HeroCoveringAShortStackGetsHisExcessBack) {
  // Without the returned bet the excess forms a pot the hero alone contests.
  ParsedHand hand = parse(kFlopShoveUncalled);
  std::erase_if(hand.actions, [](const HandAction& a) { return a.action_type == ActionType::UncalledBetReturned; });
  const auto ev = compute_allin_ev(hand);
  ASSERT_TRUE(ev.has_value());
  // Nothing came back this time, so the whole stack of 6000 counts as put in.
  EXPECT_EQ(ev->invested, 6000.0);
  ASSERT_EQ(ev->pots.size(), 1u);  // the hero-only pot makes no entry
  // The 3500 above the villain's 2500 is added at full value, since nobody can win it from the
  // hero. Leaving it out would show a loss of 3500 that never happened.
  EXPECT_EQ(ev->ev, 5000.0 * ev->pots[0].hero_equity + 3500.0);
}

TEST(AllInEvTest, HandsThatDoNotQualifyGiveNothing) {
  using Change = std::function<void(ParsedHand&)>;
  // Moves only the actions that are themselves all-ins, leaving the other actions on their
  // streets.
  const auto set_street = [](Street s) {
    return [s](ParsedHand& h) {
      for (auto& a : h.actions) {
        if (is_all_in(a.action_type)) a.street = s;
      }
    };
  };
  // Each entry breaks one condition of a hand that otherwise gives a result. In this hand
  // showdown[0] is Hero and showdown[1] is Bob, in the order in which they showed.
  const std::vector<std::pair<const char*, Change>> cases = {
      {"no hero", [](ParsedHand& h) { h.hero.reset(); }},
      {"all-in on the river only", set_street(Street::River)},
      {"hero does not show",
       [](ParsedHand& h) {
         std::erase_if(h.actions, [](const HandAction& a) { return a.player == "Hero" && a.action_type == ActionType::Show; });
       }},
      {"no showdown list", [](ParsedHand& h) { h.showdown.clear(); }},
      {"opponent's showdown entry missing", [](ParsedHand& h) { h.showdown[1].player = "Someone"; }},
      {"hero folded after showing",
       [](ParsedHand& h) {
         // The fold goes to the end of the list, behind the hero's show, and must still rule the
         // hand out.
         h.actions.push_back({static_cast<std::uint32_t>(h.actions.size() + 1), Street::Showdown, ActionType::Fold,
                              "Hero", std::nullopt});
       }},
      {"opponent's cards unreadable", [](ParsedHand& h) { h.showdown[1].cards = "Qh Qx"; }},
      {"odd number of card characters", [](ParsedHand& h) { h.showdown[1].cards = "Qh Q"; }},
      {"opponent shows three cards", [](ParsedHand& h) { h.showdown[1].cards = "Qh Qs 2d"; }},
      {"hero's card shown twice", [](ParsedHand& h) { h.showdown[1].cards = "Ac Qs"; }},
      {"board card unreadable", [set_street](ParsedHand& h) {
         // The all-in is moved to the flop first because a preflop all-in has no board cards to
         // read, and the bad card would go unnoticed.
         set_street(Street::Flop)(h);
         // A ten is written "T", so the three-character form cannot be read. Index 1 lies within
         // the flop, the part of the board known at the all-in.
         h.board[1] = "10c";
       }},
  };
  for (const auto& [what, change] : cases) {
    // Parsed anew for each case, so the changes do not pile up and a failure belongs to the case
    // named in the message.
    ParsedHand hand = parse(kPreflopShove);
    change(hand);
    EXPECT_FALSE(compute_allin_ev(hand).has_value()) << what;
  }
}

TEST(AllInEvTest, CardTextsInEitherCaseAndHeroAlone) {
  ParsedHand hand = parse(kPreflopShove);
  hand.showdown[1].cards = "qh qS";
  hand.dealt.clear();  // the hero's cards then come from the showdown
  hand.showdown[0].cards = "ac kd";
  auto ev = compute_allin_ev(hand);
  ASSERT_TRUE(ev.has_value());
  // Card case must not alter the value, nor may it matter whether the hero's cards come from the
  // deal or from the showdown.
  EXPECT_EQ(ev->ev, compute_allin_ev(parse(kPreflopShove))->ev);
  // The text is reported as found in the showdown, not brought into a standard form.
  EXPECT_EQ(ev->player_equities[0].card_text, "ac kd");

  // Only the hero showed: no pot to weigh, the EV is what he put in.
  hand = parse(kPreflopShove);
  // Bob's entry in the showdown list stays; without his Show action he is no contender all the
  // same.
  std::erase_if(hand.actions, [](const HandAction& a) { return a.player == "Bob" && a.action_type == ActionType::Show; });
  ev = compute_allin_ev(hand);
  ASSERT_TRUE(ev.has_value());
  EXPECT_TRUE(ev->pots.empty());
  EXPECT_EQ(ev->ev, ev->invested);
  // Getting back just what was put in makes the expected net zero, so a hand without opposing
  // cards shifts no total.
  EXPECT_EQ(ev->ev_net, 0.0);
  EXPECT_FALSE(ev->outcome.has_value());
}

TEST(AllInEvTest, FlipOutcomeForAPairAgainstTwoOvercards) {
  // An empty outcome means that the hands are not a pair against two higher cards, whoever won.
  struct Case {
    const char* hero_cards;
    const char* villain_cards;
    bool hero_won;
    std::optional<std::string> outcome;
  };
  // The entries also cover a blank before the cards, which must not matter, and a hand of one
  // card, which gives no outcome.
  const std::vector<Case> cases = {
      {"Qc Qd", "Ah Ks", true, "won"},
      {"Qc Qd", "Ah Ks", false, "lost"},
      {"Ah Ks", "Qc Qd", true, "won"},  // whichever hand the hero held
      {" Qc Qd", "Ah Ks", false, "lost"},
      {"Qc Qd", "Ah Qs", true, std::nullopt},  // a queen is no overcard to queens
      {"Qc Qd", "Jh Js", true, std::nullopt},  // two pairs
      {"Qc Qd", "Ah", true, std::nullopt},
  };
  for (const auto& c : cases) {
    ParsedHand hand;
    // The hand is put together without the parser, with just the showdown texts and the winners.
    // The card arrays of the contenders are left empty, so the ranks have to come from the
    // showdown.
    hand.showdown = {{"Hero", c.hero_cards, ""}, {"Villain", c.villain_cards, ""}};
    // Without this the winners list stays empty, which counts as a loss for the hero.
    if (c.hero_won) hand.winners = {"Hero"};
    const std::vector<AllInContender> contenders = {{"Hero", 1000, {}}, {"Villain", 1000, {}}};
    EXPECT_EQ(classify_flip(hand, "Hero", Street::Preflop, contenders), c.outcome)
        << c.hero_cards << " v " << c.villain_cards;
    // The same cards give no outcome once the all-in is on the flop, even for the entries that
    // qualify before it.
    EXPECT_FALSE(classify_flip(hand, "Hero", Street::Flop, contenders).has_value());
  }
}

TEST(AllInEvTest, CardHelpers) {
  EXPECT_EQ(card_rank_value("Td"), 10);
  EXPECT_EQ(card_rank_value("ah"), 14);
  EXPECT_EQ(card_rank_value("2c"), 2);
  // A rank without a suit is not a card, and "1" is no rank: the ace is "A" and counts 14.
  EXPECT_FALSE(card_rank_value("A").has_value());
  EXPECT_FALSE(card_rank_value("1c").has_value());
  EXPECT_TRUE(is_pocket_pair("Qc Qd"));
  EXPECT_FALSE(is_pocket_pair("Qc Jd"));
  EXPECT_FALSE(is_pocket_pair("Qc Qd Qh"));
  // 12 is the queen's value. Ace 14 and king 13 both lie above it; in the next line the queen only
  // equals it, and both cards must be higher.
  EXPECT_TRUE(has_two_overcards("Ah Ks", 12));
  EXPECT_FALSE(has_two_overcards("Ah Qs", 12));
}

}  // namespace
}  // namespace chiplore::hh
