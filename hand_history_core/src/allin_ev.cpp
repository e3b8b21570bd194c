/*
 * Works out what the hero's share of the pots was worth when the chips went in, and compares it
 * with what he collected. compute_allin_ev drives the rest: it tests whether the hand qualifies,
 * fixes the street and board, gathers the contenders, reads their cards, layers their chips into
 * pots and asks the equity engine for the hero's share of each contested pot. The hero and the
 * winners come from the hand record, so both must be filled in beforehand. A contender or board
 * card that cannot be read ends the calculation with nothing, not with a partial result.
 */
#include "chiplore/ascii.hpp"
#include "hand_history_core/allin_ev.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "poker_eval/equity.hpp"

namespace chiplore::hh {
namespace {

// On the river no card is left to come, so an all-in there has no expectation apart from its
// outcome.
bool before_river(Street s) { return s == Street::Preflop || s == Street::Flop || s == Street::Turn; }

bool all_in_before_river(const HandAction& a) { return is_all_in(a.action_type) && before_river(a.street); }

// Drops the plain space and nothing else; a tab stays in and counts as a character for the length
// tests of the callers.
std::string without_spaces(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out.push_back(c);
  }
  return out;
}

// Hand texts spell cards in either case ("ah kd"); the rank is read upper, the suit lower.
std::optional<eval::CardIndex> read_any_case(char rank, char suit) {
  const char text[2] = {ascii::to_upper(rank), ascii::to_lower(suit)};
  return eval::read_card(std::string_view(text, 2));
}

// Reads two characters per card once the spaces are gone, so "Ah Kd" gives two cards and "10h",
// with its odd length, fails. Empty text gives an empty list and not a failure, so the caller has
// to check the count.
std::optional<std::vector<eval::CardIndex>> read_cards(std::string_view text) {
  const std::string compact = without_spaces(text);
  if (compact.size() % 2 != 0) return std::nullopt;
  std::vector<eval::CardIndex> cards;
  for (std::size_t i = 0; i < compact.size(); i += 2) {
    const auto card = read_any_case(compact[i], compact[i + 1]);
    if (!card) return std::nullopt;
    cards.push_back(*card);
  }
  return cards;
}

// The hero's own dealt cards when he has them, else what the showdown shows.
std::optional<std::string> hole_card_text(const ParsedHand& hand, std::string_view player, bool is_hero) {
  // The parser appends dealt entries in line order and looks for the hero on the first such line,
  // so the front entry is taken as his. The two texts are joined without a space, unlike a
  // showdown text such as "Ah Kd".
  if (is_hero && !hand.dealt.empty()) return hand.dealt.front().first + hand.dealt.front().second;
  for (const ShowdownEntry& s : hand.showdown) {
    if (s.player == player) return s.cards;
  }
  return std::nullopt;
}

bool has_action(const ParsedHand& hand, std::string_view player, ActionType type) {
  return std::any_of(hand.actions.begin(), hand.actions.end(),
                     [&](const HandAction& a) { return a.player == player && a.action_type == type; });
}

// Prefers the street of the hero's own first all-in. When he called with chips to spare he has no
// all-in action, and the last all-in of the other players before the river decides. The Preflop
// default is never the answer for compute_allin_ev, which has already made sure that such an
// all-in exists.
Street all_in_street_of(const ParsedHand& hand, std::string_view hero) {
  for (const HandAction& a : hand.actions) {
    if (a.player == hero && all_in_before_river(a)) return a.street;
  }
  Street last = Street::Preflop;
  for (const HandAction& a : hand.actions) {
    if (all_in_before_river(a)) last = a.street;
  }
  return last;
}

std::vector<std::string> board_at(const ParsedHand& hand, Street street) {
  // Three cards for the flop, four for the turn, none otherwise. The minimum below keeps the range
  // inside a board that holds fewer cards than the street calls for.
  const std::size_t known = street == Street::Flop ? 3 : street == Street::Turn ? 4 : 0;
  const std::size_t n = std::min(known, hand.board.size());
  return {hand.board.begin(), hand.board.begin() + static_cast<std::ptrdiff_t>(n)};
}

// Showed, never folded, and has chips in. What an uncalled bet gave back was
// never at stake, so it does not count as invested.
std::vector<AllInContender> find_contenders(const ParsedHand& hand) {
  std::vector<AllInContender> out;
  for (const HandPlayer& player : hand.players) {
    bool folded = false;
    bool showed = false;
    double invested = 0;
    for (const HandAction& a : hand.actions) {
      // Sums over the whole hand and not one street, because the pots are layered from everything
      // a player put in.
      if (a.player != player.name) continue;
      folded = folded || a.action_type == ActionType::Fold;
      showed = showed || a.action_type == ActionType::Show;
      // Fold and show actions carry no amount, so both flags have to be updated before this test
      // skips them.
      if (!a.amount) continue;
      if (puts_chips_in(a.action_type)) invested += *a.amount;
      // A bet of 1000 called for 600 brings 400 back, which leaves 600 invested.
      if (a.action_type == ActionType::UncalledBetReturned) invested -= *a.amount;
    }
    if (folded || !showed || invested <= 0) continue;
    // Actions are matched by name, so a second seat with the same name would count the same chips
    // again.
    const bool known = std::any_of(out.begin(), out.end(),
                                   [&](const AllInContender& c) { return c.player_name == player.name; });
    if (!known) out.push_back({player.name, invested, {}});
  }
  return out;
}

struct Pot {
  double amount = 0;
  std::vector<std::string> eligible;  // ascending by what they put in
};

// One pot per distinct invested level, each shared by everyone who reached it.
std::vector<Pot> build_pots(const std::vector<AllInContender>& contenders) {
  // Points into the caller's list, which must not change while these pointers are in use.
  std::vector<const AllInContender*> sorted;
  for (const auto& c : contenders) sorted.push_back(&c);
  // The stable sort keeps players with equal investments in seat order, and that order shows in
  // the eligible lists.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const AllInContender* a, const AllInContender* b) { return a->invested < b->invested; });
  std::vector<Pot> pots;
  double prev = 0;
  const std::size_t n = sorted.size();
  // With 100, 300 and 300 invested, the first round makes a pot of 3 * 100 = 300 for three
  // players, the second 2 * 200 = 400 for two, and the third 1 * 0 = 0, which the test below
  // drops.
  for (std::size_t k = 0; k < n; ++k) {
    const double level = sorted[k]->invested;
    const double amount = static_cast<double>(n - k) * (level - prev);
    if (amount > 0) {
      Pot pot{amount, {}};
      for (std::size_t j = k; j < n; ++j) pot.eligible.push_back(sorted[j]->player_name);
      pots.push_back(std::move(pot));
    }
    prev = level;
  }
  return pots;
}

}  // namespace

// Wants two characters but looks at the first alone, so a bare rank fails while the suit goes
// unchecked. The "1" of "10h" is no rank and gives nothing.
std::optional<int> card_rank_value(std::string_view text) {
  if (text.size() < 2) return std::nullopt;
  const char c = ascii::to_upper(text[0]);
  if (c >= '2' && c <= '9') return c - '0';
  switch (c) {
    case 'T': return 10;
    case 'J': return 11;
    case 'Q': return 12;
    case 'K': return 13;
    case 'A': return 14;
    default: return std::nullopt;
  }
}

namespace {

// Ranks of a four-character two-card text, spaces removed.
std::optional<std::pair<int, int>> two_card_ranks(std::string_view cards) {
  const std::string compact = without_spaces(cards);
  // One card or a four-card hand yields no ranks, and so counts neither as a pair nor as
  // overcards.
  if (compact.size() != 4) return std::nullopt;
  // Outside ASCII a character takes several bytes, so four bytes would not have to be two cards.
  if (std::any_of(compact.begin(), compact.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; })) {
    return std::nullopt;
  }
  const auto a = card_rank_value(std::string_view(compact).substr(0, 2));
  const auto b = card_rank_value(std::string_view(compact).substr(2, 2));
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

}  // namespace

bool is_pocket_pair(std::string_view cards) {
  const auto ranks = two_card_ranks(cards);
  return ranks && ranks->first == ranks->second;
}

// Both ranks must be strictly higher: against a pair of nines "AhKd" passes with 14 and 13, while
// "Ah9d" fails on its second card.
bool has_two_overcards(std::string_view cards, int rank) {
  const auto ranks = two_card_ranks(cards);
  return ranks && ranks->first > rank && ranks->second > rank;
}

double collected_by(std::span<const HandAction> actions, std::string_view player) {
  double total = 0;
  for (const HandAction& a : actions) {
    if (a.player == player && collects_pot(a.action_type) && a.amount) total += *a.amount;
  }
  return total;
}

std::optional<std::string> classify_flip(const ParsedHand& hand, std::string_view hero, Street all_in_street,
                                         std::span<const AllInContender> contenders) {
  if (all_in_street != Street::Preflop || contenders.size() != 2) return std::nullopt;
  std::array<std::string, 2> texts;
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& name = contenders[i].player_name;
    auto text = hole_card_text(hand, name, name == hero);
    if (!text) return std::nullopt;
    texts[i] = std::move(*text);
  }
  const bool p0 = is_pocket_pair(texts[0]);
  const bool p1 = is_pocket_pair(texts[1]);
  // A flip needs exactly one pair; two pairs or none is another kind of contest.
  if (p0 == p1) return std::nullopt;
  const std::string& pair = p0 ? texts[0] : texts[1];
  const std::string& other = p0 ? texts[1] : texts[0];
  // The pair's text may read "9h 9d" or "9h9d"; in both forms the first word begins with the rank.
  // The minimum keeps the prefix in range if there is nothing but white space.
  std::string_view first_word(pair);
  first_word.remove_prefix(std::min(first_word.size(), first_word.find_first_not_of(" \t\r\n")));
  first_word = first_word.substr(0, first_word.find_first_of(" \t\r\n"));
  const auto rank = card_rank_value(first_word);
  if (!rank || !has_two_overcards(other, *rank)) return std::nullopt;
  // The winners are the players who collected any pot, so a hero who splits the pot counts as
  // "won".
  const bool won = std::find(hand.winners.begin(), hand.winners.end(), hero) != hand.winners.end();
  return std::string(won ? "won" : "lost");
}

std::optional<AllInEv> compute_allin_ev(const ParsedHand& hand) {
  // The hero summary is set by compute_results, so this has to run after it.
  if (!hand.hero || hand.actions.empty()) return std::nullopt;
  const std::string& hero = hand.hero->result.name;
  if (std::none_of(hand.actions.begin(), hand.actions.end(), all_in_before_river)) return std::nullopt;
  if (!has_action(hand, hero, ActionType::Show) || hand.showdown.empty()) return std::nullopt;

  AllInEv result;
  result.all_in_street = all_in_street_of(hand, hero);
  result.board_at_all_in = board_at(hand, result.all_in_street);

  std::vector<AllInContender> contenders = find_contenders(hand);
  // Grows in step with the contenders, so that index i names the same player in both lists when
  // the equities are listed at the end.
  std::vector<std::string> card_texts;
  for (AllInContender& c : contenders) {
    auto text = hole_card_text(hand, c.player_name, c.player_name == hero);
    if (!text) return std::nullopt;
    auto cards = read_cards(*text);
    if (!cards) return std::nullopt;
    c.cards = std::move(*cards);
    card_texts.push_back(std::move(*text));
  }

  std::vector<eval::CardIndex> board;
  for (const std::string& text : result.board_at_all_in) {
    if (text.size() != 2) return std::nullopt;
    const auto card = read_any_case(text[0], text[1]);
    if (!card) return std::nullopt;
    board.push_back(*card);
  }

  const std::vector<Pot> pots = build_pots(contenders);
  double ev = 0;
  for (std::size_t i = 0; i < pots.size(); ++i) {
    const Pot& pot = pots[i];
    const auto eligible = [&pot](const std::string& name) {
      return std::find(pot.eligible.begin(), pot.eligible.end(), name) != pot.eligible.end();
    };
    // A layer above the hero's investment belongs to other players and adds nothing to his
    // expectation.
    if (!eligible(hero)) continue;
    std::vector<const AllInContender*> in_pot;
    for (const auto& c : contenders) {
      if (eligible(c.player_name)) in_pot.push_back(&c);
    }
    if (in_pot.size() == 1) {  // the hero's own excess comes straight back
      ev += pot.amount;
      continue;
    }
    std::size_t h = 0;
    std::vector<eval::HoleCards> holes;
    for (const AllInContender* c : in_pot) {
      // An empty or longer card text reads without error but cannot form a two-card hand, so the
      // count is tested here before indexing.
      if (c->cards.size() != 2) return std::nullopt;
      // Remembers the hero's place among the hands passed on, since the shares are read back by
      // that index.
      if (c->player_name == hero) h = holes.size();
      holes.push_back({c->cards[0], c->cards[1]});
    }
    // Gets the board as it stood at the all-in, not the final one, or the result would be the
    // outcome instead of the expectation.
    const auto shares = eval::equity_exact(eval::equity_tables(), std::move(holes), board);
    if (h >= shares.size()) return std::nullopt;
    PotEv pot_ev;
    // The index runs over the pots from the smallest layer up, so pot 0 is the main pot and the
    // side pots count from 1.
    pot_ev.pot_name = i == 0 ? std::string("Main Pot") : fmt::format("Side Pot {}", i);
    pot_ev.eligible_players = pot.eligible;
    pot_ev.pot_amount = pot.amount;
    pot_ev.hero_equity = shares[h].win + shares[h].tie;
    // With a win share of 0.54 and a tie share of 0.01, a pot of 600 is worth 0.55 * 600 = 330 to
    // the hero.
    pot_ev.hero_ev = pot.amount * pot_ev.hero_equity;
    ev += pot_ev.hero_ev;
    result.pots.push_back(std::move(pot_ev));
  }

  const auto hero_entry = std::find_if(contenders.begin(), contenders.end(),
                                       [&](const AllInContender& c) { return c.player_name == hero; });
  // Showing cards does not make the hero a contender by itself: with nothing invested he is
  // missing from the list.
  if (hero_entry == contenders.end()) return std::nullopt;
  result.invested = hero_entry->invested;
  result.ev = ev;
  result.actual = collected_by(hand.actions, hero);
  result.ev_net = result.ev - result.invested;
  result.actual_net = result.actual - result.invested;
  // The investment cancels out, which leaves collected less expected: 300 invested, 330 expected
  // and 600 collected give nets of 30 and 300 and a luck of 270.
  result.luck = result.actual_net - result.ev_net;

  for (std::size_t i = 0; i < contenders.size(); ++i) {
    result.player_equities.push_back({contenders[i].player_name, card_texts[i], std::nullopt});
  }
  result.outcome = classify_flip(hand, hero, result.all_in_street, contenders);
  result.status_text = "success";
  return result;
}

}  // namespace chiplore::hh
