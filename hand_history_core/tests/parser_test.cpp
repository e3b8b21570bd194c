/*
 * Runs whole hand histories through parse_hand, some from fixture files and some built in place,
 * and checks the assembled hand: stacks, winners, hero, bounties and streets. A line that cannot
 * be read becomes a warning in the HandParser and parsing goes on; the call itself fails on empty
 * input, a missing header or a hand without players. The caller owns the parser, so warnings,
 * section and line count can be examined next to the returned hand. Expected stacks are often
 * written as start less chips put in plus chips taken back, so that the accounting can be
 * followed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hand_history_core/parser.hpp"

namespace hh = chiplore::hh;
using hh::ActionType;
using hh::HandParser;
using hh::ParseErrorKind;
using hh::Street;

namespace {

// Binary mode keeps the line ends as stored; text mode would turn \r\n into \n on Windows. A file
// that cannot be opened is reported and yields an empty text.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(HH_FIXTURE_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Parses without asking for EV. After a failure it returns an empty hand, so callers must guard
// with ASSERT before they index into it. The optional out receives a copy of the parser, for tests
// that look at warnings or the section.
hh::ParsedHand parse_ok(const std::string& text, HandParser* out = nullptr) {
  HandParser p;
  auto r = hh::parse_hand(p, text, false);
  // error() may be read only when there is no value, hence the condition inside the message.
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
  if (out != nullptr) *out = p;
  return r ? *r : hh::ParsedHand{};
}

// The reference points into h.results, so h must outlive it; do not pass a temporary hand. With
// repeated names the first seat is returned.
const hh::PlayerHandResult& result_of(const hh::ParsedHand& h, const std::string& name) {
  for (const auto& r : h.results) {
    if (r.name == name) return r;
  }
  ADD_FAILURE() << "no result for " << name;
  // Static, so that the reference returned for a name not found stays valid after the function
  // ends.
  static const hh::PlayerHandResult none;
  return none;
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  // Moving past the inserted text keeps "\n" to "\r\n" from finding its own new "\n" again without
  // end. For the same reason an empty from must not be passed: it matches at every position.
  for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) {
    s.replace(pos, from.size(), to);
  }
  return s;
}

// The two-part buy-in with a fee makes hands built on this header type 0. It ends in a newline, as
// kTable does, so further lines can be appended directly.
const std::string kHeader =
    "PokerStars Hand #42: Tournament #7, $1+$0.10 USD Hold'em No Limit - Level I (10/20) - 2024/01/05 20:00:00 ET\n";
const std::string kTable = "Table '7 1' 9-max Seat #1 is the button\n";

}  // namespace

TEST(ParseHand, ProgressiveBountyHand) {
  HandParser p;
  const hh::ParsedHand h = parse_ok(fixture("bounty_progressive.txt"), &p);
  EXPECT_TRUE(p.warnings.empty());
  EXPECT_EQ(h.hand_id, "250118339001");
  EXPECT_EQ(h.tournament.tournament_id, "3701122334");
  EXPECT_EQ(h.tournament.tournament_type, 2);
  EXPECT_EQ(h.tournament.buy_in.total, 11);
  EXPECT_EQ(h.tournament.ante, 12);  // from the first ante line
  EXPECT_EQ(h.table_id, "3701122334 12");
  EXPECT_EQ(h.max_seats, 9);
  EXPECT_EQ(h.button_seat, 3);
  ASSERT_EQ(h.players.size(), 4u);
  EXPECT_EQ(h.players[0].name, "Mad Max 77");
  EXPECT_EQ(h.board, (std::vector<std::string>{"2c", "7d", "Jh", "Ks", "4s"}));
  EXPECT_EQ(h.total_pot, 1884);
  EXPECT_EQ(h.winners, std::vector<std::string>{"HeroPlayer"});
  ASSERT_EQ(h.showdown.size(), 2u);
  EXPECT_EQ(h.showdown[0].cards, "Qs Qc");

  // Sequences run 1, 2, 3, ... and the flop raise is measured per street.
  for (std::size_t i = 0; i < h.actions.size(); ++i) EXPECT_EQ(h.actions[i].sequence, i + 1);
  ASSERT_EQ(h.bounty_awards.size(), 1u);
  EXPECT_EQ(h.bounty_awards[0].winner, "HeroPlayer");
  EXPECT_EQ(h.bounty_awards[0].eliminated, "Lucky Luke");
  EXPECT_EQ(h.bounty_awards[0].amount, 2.5);

  const auto& hero = result_of(h, "HeroPlayer");
  // 4120 - 880 + 1884 = 5124. The net is the pot less what the hero put in, 1884 - 880 = 1004.
  EXPECT_EQ(hero.ending_stack, 4120 - 880 + 1884);
  EXPECT_EQ(hero.net_chips, 1004);
  EXPECT_EQ(hero.bounty_won, 2.5);
  EXPECT_EQ(hero.bounties_won_count, 1u);
  EXPECT_EQ(hero.ending_bounty, 10);  // type 2 adds the bounty won
  EXPECT_EQ(result_of(h, "Lucky Luke").ending_stack, 0);
  EXPECT_EQ(result_of(h, "nit_king").ending_stack, 3650 - 112);
  // Without an award the sum is empty rather than 0, while the count is a plain 0.
  EXPECT_FALSE(result_of(h, "nit_king").bounty_won);
  EXPECT_EQ(result_of(h, "nit_king").bounties_won_count, 0u);

  ASSERT_TRUE(h.hero);
  EXPECT_EQ(h.hero->result.name, "HeroPlayer");
  EXPECT_EQ(h.hero->bounty_awards.size(), 1u);
  EXPECT_FALSE(h.hero->was_all_in);
  EXPECT_FALSE(h.hero->all_in_ev);
}

TEST(ParseHand, AllInWithSidePots) {
  const hh::ParsedHand h = parse_ok(fixture("side_pots.txt"));
  EXPECT_EQ(h.tournament.tournament_type, 0);
  EXPECT_EQ(h.tournament.buy_in.fee, 1);
  EXPECT_EQ(h.total_pot, 7130);
  EXPECT_EQ(h.winners, std::vector<std::string>{"MidMike"});
  std::vector<ActionType> collects;
  for (const auto& a : h.actions) {
    // Keeping the showdown street alone leaves the order in which the lines came: the show, then
    // the side pot, then the main pot.
    if (a.player == "MidMike" && a.street == Street::Showdown) collects.push_back(a.action_type);
  }
  EXPECT_EQ(collects, (std::vector<ActionType>{ActionType::Show, ActionType::CollectSidePot1,
                                               ActionType::CollectMainPot}));
  EXPECT_EQ(result_of(h, "MidMike").ending_stack, 7130);
  EXPECT_EQ(result_of(h, "ShortyS").ending_stack, 0);
  EXPECT_EQ(result_of(h, "Hero").ending_stack, 3500);
  EXPECT_EQ(result_of(h, "BigStackBen").ending_stack, 8070);
  // Chips only change hands here, so the nets cancel out. A call, raise or collect counted wrongly
  // for any one player would show in this sum; a hand with rake would not reach 0.
  double sum = 0;
  for (const auto& r : h.results) sum += r.net_chips;
  EXPECT_EQ(sum, 0);
  ASSERT_TRUE(h.hero);
  EXPECT_FALSE(h.hero->was_all_in);  // the hero called the all-in, without being all-in
  EXPECT_EQ(h.dealt.size(), 1u);
}

TEST(ParseHand, SplitPotAndAllIn) {
  const hh::ParsedHand h = parse_ok(fixture("split_pot.txt"));
  EXPECT_EQ(h.winners, (std::vector<std::string>{"Hero", "Chop Suey"}));
  // The two winners gain 60 each, which together is the 120 that the third player loses.
  EXPECT_EQ(result_of(h, "Hero").net_chips, 60);
  EXPECT_EQ(result_of(h, "Chop Suey").net_chips, 60);
  EXPECT_EQ(result_of(h, "Tilt Tom").net_chips, -120);
  ASSERT_TRUE(h.hero);
  EXPECT_TRUE(h.hero->was_all_in);
  EXPECT_FALSE(h.hero->called_all_in);
  // The uncalled bet comes back in the showdown section.
  EXPECT_EQ(h.actions[h.actions.size() - 5].action_type, ActionType::UncalledBetReturned);
  // Counting back from the end relies on at least five actions; with fewer, the unsigned
  // subtraction would wrap round.
  EXPECT_EQ(h.actions[h.actions.size() - 5].street, Street::Showdown);
}

TEST(ParseHand, SittingOutDisconnectsAndChat) {
  HandParser p;
  const hh::ParsedHand h = parse_ok(fixture("sitting_out.txt"), &p);
  EXPECT_TRUE(p.warnings.empty());
  ASSERT_EQ(h.players.size(), 6u);
  EXPECT_EQ(h.players[0].name, "Alpha One");
  EXPECT_EQ(h.players[3].name, "Delta");
  // The chat line quotes a fold but records nothing; status lines neither.
  int hero_folds = 0, echo_folds = 0;
  for (const auto& a : h.actions) {
    if (a.action_type == ActionType::Fold && a.player == "Hero") ++hero_folds;
    if (a.action_type == ActionType::Fold && a.player == "echo.echo") ++echo_folds;
    // A chat line misread as an action would carry "said" in its player name, so every name is
    // searched for it.
    EXPECT_EQ(a.player.find("said"), std::string::npos);
  }
  EXPECT_EQ(hero_folds, 0);
  EXPECT_EQ(echo_folds, 1);
  EXPECT_EQ(result_of(h, "Hero").ending_stack, 1650);
  EXPECT_EQ(result_of(h, "bravo_22").ending_stack, 1380);
  EXPECT_EQ(result_of(h, "Alpha One").net_chips, 0);
  EXPECT_EQ(h.winners, std::vector<std::string>{"Hero"});
}

TEST(ParseHand, StudHeroIsThePlayerWhoseCardsAreShown) {
  // Every player has dealt-to lines in stud: one up card on third street, and
  // from fifth street on the earlier up cards in the first brackets.
  const hh::ParsedHand h = parse_ok(fixture("triple_stud.txt"));
  std::vector<std::string> heroes;
  // All flagged seats are gathered instead of stopping at the first, because marking each dealt-to
  // name would give several heroes in this game.
  for (const auto& seat : h.players) {
    if (seat.is_hero) heroes.push_back(seat.name);
  }
  EXPECT_EQ(heroes, std::vector<std::string>{"Hero"});
  ASSERT_TRUE(h.hero);
  EXPECT_EQ(h.hero->result.name, "Hero");
  EXPECT_EQ(h.hero->result.net_chips, 175);
  ASSERT_FALSE(h.dealt.empty());
  EXPECT_EQ(h.dealt.front().first + h.dealt.front().second, "2d7s");
}

TEST(ParseHand, CancelledHandKeepsItsSeatsAndBlinds) {
  // A cancelled hand is still a successful parse. Its posted chips are not given back in the
  // results, which is why the net below is -10 and not 0.
  const hh::ParsedHand h = parse_ok(fixture("cancelled.txt"));
  EXPECT_EQ(h.players.size(), 2u);
  EXPECT_EQ(h.actions.size(), 2u);
  EXPECT_TRUE(h.winners.empty());
  EXPECT_FALSE(h.hero);  // no dealt-to line
  EXPECT_EQ(result_of(h, "lonely_one").net_chips, -10);
}

TEST(ParseHand, SatelliteAllInWithHeaderAnte) {
  const hh::ParsedHand h = parse_ok(fixture("satellite.txt"));
  EXPECT_EQ(h.tournament.ante, 100);
  EXPECT_EQ(h.tournament.level, "XI");
  // Dereferencing relies on the total being present, and DOUBLE_EQ allows for the rounding in
  // adding the parts.
  EXPECT_DOUBLE_EQ(*h.tournament.buy_in.total, 2.4);
  EXPECT_EQ(result_of(h, "Hero").ending_stack, 11600);
  EXPECT_EQ(result_of(h, "bubble boy").ending_stack, 0);
  ASSERT_TRUE(h.hero);
  EXPECT_TRUE(h.hero->was_all_in);
  bool bubble_called_all_in = false;
  for (const auto& a : h.actions) {
    // The && binds tighter than |=, so the flag turns true on the first match and later actions
    // cannot clear it.
    bubble_called_all_in |= a.player == "bubble boy" && a.action_type == ActionType::CallAllIn;
  }
  EXPECT_TRUE(bubble_called_all_in);
}

TEST(ParseHand, EuroBountyWithAccentedNames) {
  const hh::ParsedHand h = parse_ok(fixture("reentry_eur.txt"));
  EXPECT_EQ(h.tournament.buy_in.total, 44);
  EXPECT_EQ(h.tournament.tournament_type, 2);
  EXPECT_EQ(h.max_seats, 8);
  ASSERT_EQ(h.players.size(), 3u);
  // Names are compared as UTF-8 bytes. The escape can be followed directly by the l, which is no
  // hex digit.
  EXPECT_EQ(h.players[2].name, "\xC3\x96lberg");
  EXPECT_EQ(h.players[2].bounty, 20);
  EXPECT_EQ(result_of(h, "Hero").ending_stack, 10150);
  EXPECT_EQ(result_of(h, "Hero").ending_bounty, 20);
}

TEST(ParseHand, LineEndsAndByteOrderMarks) {
  const std::string lf = fixture("side_pots.txt");
  const hh::ParsedHand base = parse_ok(lf);
  // The three forms are \r\n line ends, one byte order mark, and two marks together with \r\n.
  // Each must give the same hand as the plain text.
  const std::string variants[] = {
      replace_all(lf, "\n", "\r\n"),
      "\xEF\xBB\xBF" + lf,
      "\xEF\xBB\xBF\xEF\xBB\xBF" + replace_all(lf, "\n", "\r\n"),
  };
  for (const std::string& text : variants) {
    HandParser p;
    const hh::ParsedHand h = parse_ok(text, &p);
    EXPECT_TRUE(p.warnings.empty());
    EXPECT_EQ(h.hand_id, base.hand_id);
    // The date text runs to the end of the header line, so a \r left behind would show up here.
    EXPECT_EQ(h.date_time_text, base.date_time_text);
    EXPECT_EQ(h.actions.size(), base.actions.size());
    EXPECT_EQ(h.winners, base.winners);
    ASSERT_EQ(h.results.size(), base.results.size());
    for (std::size_t i = 0; i < h.results.size(); ++i) EXPECT_EQ(h.results[i].ending_stack, base.results[i].ending_stack);
  }
}

TEST(ParseHand, WarningsKeepRawLinesAndNumbers) {
  const std::string text = "\xEF\xBB\xBF" + kHeader + kTable + "Seat 1: Ann (1000 in chips)\r\n" +
                           "Seat 300: Bo (1000 in chips)  \r\n\n" + "Ann: posts small blind 10\n";
  HandParser p;
  const hh::ParsedHand h = parse_ok(text, &p);
  ASSERT_EQ(p.warnings.size(), 1u);
  // The kept line loses its \r but not the two trailing spaces, while the message quotes it
  // trimmed.
  EXPECT_EQ(p.warnings[0].line, "Seat 300: Bo (1000 in chips)  ");
  EXPECT_EQ(p.warnings[0].line_number, 4u);
  EXPECT_EQ(p.warnings[0].message, "Failed to parse: Invalid seat information: Seat 300: Bo (1000 in chips)");
  EXPECT_EQ(p.unparsed_lines, std::vector<std::string>{"Seat 300: Bo (1000 in chips)  "});
  // The bad seat costs only itself: the seat before it and the blind after it are both kept.
  EXPECT_EQ(h.players.size(), 1u);
  EXPECT_EQ(h.actions.size(), 1u);
}

TEST(ParseHand, OnlyThreeFailures) {
  struct Case {
    std::string text;
    ParseErrorKind kind;
    std::string message;
    // Warnings are held by the parser and not by the result, so they can be counted even when the
    // call fails.
    std::size_t warnings;
  };
  // An empty text, or one holding only byte order marks, has no line at all and ends unexpectedly;
  // a single newline is a line, so there it is the header that is lacking. In the cash hand the
  // header, table and seat lines each warn, which makes 3: the blank line is skipped, and the
  // marker and the fold after it add none.
  const std::vector<Case> cases{
      {"", ParseErrorKind::UnexpectedEnd, "Unexpected end of hand history", 0},
      {"\xEF\xBB\xBF\xEF\xBB\xBF", ParseErrorKind::UnexpectedEnd, "Unexpected end of hand history", 0},
      {"\n", ParseErrorKind::MissingHeader, "Hand history missing header line", 0},
      // Each non-empty line before the first marker fails the header step.
      {"PokerStars Hand #1: Hold'em ($1/$2)\nTable 'x' 6-max\n\nSeat 1: A (5 in chips)\n*** HOLE CARDS ***\nA: folds\n",
       ParseErrorKind::MissingHeader, "Hand history missing header line", 3},
      {kHeader + kTable + "*** HOLE CARDS ***\n", ParseErrorKind::Inconsistent,
       "Inconsistent data: No players found", 0},
  };
  for (const Case& c : cases) {
    HandParser p;
    const auto r = hh::parse_hand(p, c.text, false);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().kind, c.kind) << c.text;
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_EQ(p.warnings.size(), c.warnings) << c.text;
  }
}

TEST(ParseHand, ChatIsSkippedEvenBeforeTheHeader) {
  HandParser p;
  // The header step would reject this chat line with a warning, so chat has to be filtered out
  // before a line reaches the step.
  parse_ok("Ann said, \"hi\"\n" + kHeader + kTable + "Seat 1: Ann (1000 in chips)\n", &p);
  EXPECT_TRUE(p.warnings.empty());
}

TEST(ParseHand, MarkersAndStreets) {
  // The actions run small blind, big blind, call, check, bet, raise, so index 5 is Ann's raise.
  // She has put in 10 + 10 = 20 by then, and raising to 80 adds 60.
  const std::string text = kHeader + kTable +
                           "Seat 1: Ann (1000 in chips)\n"
                           "Seat 2: Bo (1000 in chips)\n"
                           "Ann: posts small blind 10\n"
                           "Bo: posts big blind 20\n"
                           "*** HOLE CARDS ***\n"
                           "Ann: calls 10\n"
                           "Bo: checks\n"
                           "*** FIRST FLOP *** [2c 3d 4h]\n"  // no match for the flop pattern
                           "Bo: bets 40\n"
                           "Ann: raises 40 to 80\n"
                           "*** SUMMARY ***\n"
                           "Ann finished the tournament in 2nd place\n";
  HandParser p;
  const hh::ParsedHand h = parse_ok(text, &p);
  EXPECT_TRUE(h.board.empty());
  // The odd marker keeps the street: the raise is measured from Ann's 20.
  const auto& raise = h.actions[5];
  EXPECT_EQ(raise.action_type, ActionType::Raise);
  EXPECT_EQ(raise.street, Street::Preflop);
  EXPECT_EQ(raise.amount, 60);
  EXPECT_EQ(h.actions.back().action_type, ActionType::FinishesTournament);
  // A finish in the summary is filed under the last street reached: Preflop here, Flop in the
  // variant below.
  EXPECT_EQ(h.actions.back().street, Street::Preflop);
  EXPECT_EQ(p.section, hh::Section::Summary);

  // After a real flop marker the raise counts from zero.
  const std::string flop = replace_all(text, "*** FIRST FLOP *** [2c 3d 4h]", "*** FLOP *** [2c 3d 4h]");
  const hh::ParsedHand f = parse_ok(flop);
  EXPECT_EQ(f.board.size(), 3u);
  EXPECT_EQ(f.actions[5].amount, 80);
  EXPECT_EQ(f.actions[5].street, Street::Flop);
  EXPECT_EQ(f.actions.back().street, Street::Flop);
}

TEST(ParseHand, BlindsAndCollectsMakeTheEndingStack) {
  const std::string text = kHeader + kTable +
                           "Seat 1: Ann (1000 in chips)\n"
                           "Seat 2: Bo (1000 in chips)\n"
                           "Seat 3: Bo (500 in chips)\n"  // a repeated name: both seats take its actions
                           "Ann: posts big blind 20\n"
                           "*** HOLE CARDS ***\n"
                           "Dealt to Bo [Ah Ad]\n"
                           "Ann: calls 40\n"
                           "Ann collected 150 from pot\n";
  // Ann puts in 20 + 40 = 60 and collects 150, ending on 1090. Nobody else puts in a chip, so the
  // parser evidently does not require the pot to match the bets.
  const hh::ParsedHand h = parse_ok(text);
  EXPECT_EQ(h.results[0].ending_stack, 1000 - 60 + 150);
  EXPECT_EQ(h.winners, std::vector<std::string>{"Ann"});
  // The first seat of the dealt name is the hero.
  EXPECT_TRUE(h.players[1].is_hero);
  EXPECT_FALSE(h.players[2].is_hero);
  ASSERT_TRUE(h.hero);
  // The hero's result must come from the flagged seat with 1000, not from the later seat of the
  // same name with 500.
  EXPECT_EQ(h.hero->result.ending_stack, 1000);
}

TEST(ParseHand, IllFormedUtf8IsRepaired) {
  // A name in a legacy code page: the bad byte becomes U+FFFD.
  const std::string text = kHeader + kTable + "Seat 1: Ren\xE9 (1000 in chips)\nRen\xE9: posts small blind 10\n";
  // The bad byte is replaced in the seat line and in the blind line alike, so the two names still
  // match and the blind is taken off: 1000 - 10 = 990.
  const hh::ParsedHand h = parse_ok(text);
  ASSERT_EQ(h.players.size(), 1u);
  EXPECT_EQ(h.players[0].name, "Ren\xEF\xBF\xBD");
  EXPECT_EQ(h.results[0].ending_stack, 990);
}

TEST(ParseHand, ResultIsAnIndependentCopy) {
  HandParser p;
  // Asking for EV in a hand without a hero must not make the parse fail.
  auto r = hh::parse_hand(p, fixture("cancelled.txt"), true);
  ASSERT_TRUE(r);
  // If the result shared its players with the parser, clearing them here would empty p.hand too.
  r->players.clear();
  EXPECT_EQ(p.hand.players.size(), 2u);
  EXPECT_EQ(p.line_number, 10u);
}

TEST(ParseHand, LongWhiteSpaceRunsReadAsShortOnes) {
  const std::string run(5000, ' ');
  const std::string text = kHeader + kTable + "Seat 1: Ann" + run + "(1000 in chips)\n" +
                           "Seat 2: Bo\t" + run + "\tLee (500 in chips)\n" + "*** HOLE CARDS ***\n" + "Ann" + run +
                           "wins $5 for eliminating Bo\n" + "Ann  collected" + run + "40 from pot\n";
  const hh::ParsedHand h = parse_ok(text);
  ASSERT_EQ(h.players.size(), 2u);
  EXPECT_EQ(h.players[0].name, "Ann");
  EXPECT_EQ(h.players[0].stack, 1000);
  // A name holding such a run keeps its ends: 32 characters of each side.
  EXPECT_EQ(h.players[1].name, "Bo\t" + std::string(31, ' ') + std::string(31, ' ') + "\tLee");
  ASSERT_EQ(h.bounty_awards.size(), 1u);
  EXPECT_EQ(h.bounty_awards[0].winner, "Ann");
  EXPECT_EQ(h.winners, std::vector<std::string>{"Ann"});
  // 1000 + 40: the $5 bounty is money and does not count as chips.
  EXPECT_EQ(h.results[0].ending_stack, 1040);
}

TEST(ParseHand, EvOnlyWhenAsked) {
  // Two players all-in before the flop and the hero shows: the calculator's
  // case. Without the flag the hero carries no EV; with it the hand still
  // parses whatever the calculator makes of it.
  const std::string text = fixture("side_pots.txt");
  HandParser off;
  const auto without = hh::parse_hand(off, text, false);
  ASSERT_TRUE(without && without->hero);
  EXPECT_FALSE(without->hero->all_in_ev);
  // A fresh parser, so that nothing the first run stored can reach the second.
  HandParser on;
  const auto with = hh::parse_hand(on, text, true);
  ASSERT_TRUE(with && with->hero);
  EXPECT_EQ(with->hero->result.ending_stack, without->hero->result.ending_stack);
  // An absent EV is accepted; if there is one, its status must report success.
  if (with->hero->all_in_ev) {
    EXPECT_EQ(with->hero->all_in_ev->status_text, "success");
  }
}

TEST(ParseHand, WonBountiesCountOnlyInBountyTournaments) {
  // A fee buy-in (type 0) whose seats still show bounties: the bounty won is
  // counted for the player but not added to his ending bounty.
  const std::string text = kHeader + kTable +
                           "Seat 1: Ann (1000 in chips, $5 bounty)\n"
                           "Seat 2: Bo (20 in chips, $5 bounty)\n"
                           "Ann: posts small blind 10\n"
                           "Bo: posts big blind 20 and is all-in\n"
                           "*** HOLE CARDS ***\n"
                           "Ann: raises 980 to 990\n"
                           "Uncalled bet (970) returned to Ann\n"
                           "*** SHOW DOWN ***\n"
                           "Bo collected 40 from pot\n"
                           "Ann wins $5 for eliminating Bo\n";
  // Ann's blind of 10 and her raise to 990 make 990 put in, and 970 comes back, so she ends on
  // 980. Bo's 40 is his own 20 and the 20 of hers that he could match.
  const hh::ParsedHand h = parse_ok(text);
  EXPECT_EQ(h.tournament.tournament_type, 0);
  EXPECT_EQ(h.results[0].bounty_won, 5);
  EXPECT_EQ(h.results[0].bounties_won_count, 1u);
  // Still the 5 shown at her seat; type 2 would have made it 5 + 5 = 10.
  EXPECT_EQ(h.results[0].ending_bounty, 5);
  EXPECT_EQ(h.results[0].ending_stack, 1000 - 990 + 970);
  // Ann only got her bet back: she is no winner.
  EXPECT_EQ(h.winners, std::vector<std::string>{"Bo"});
}
