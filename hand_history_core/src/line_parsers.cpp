/*
 * Recognises one line at a time and writes what it says into the parser: header and seat facts
 * into the hand record, plays as numbered actions, and chips per street into the commitments that
 * later raises are measured against. The opening steps hand over by themselves, since a line that
 * does not belong to the current section may open the next one and is passed on to that section's
 * step. Once play has begun, bounty lines are tried first and the verb patterns after them. Cheap
 * word tests stand before the patterns, and numbers are read before the action they belong to is
 * recorded.
 */
#include "hand_history_core/line_parsers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "hand_history_core/patterns.hpp"
#include "chiplore/white_space.hpp"
#include "hand_history_core/text.hpp"

namespace chiplore::hh {
namespace {

// Every pattern below starts with a fixed word or contains one. Testing for
// that word first skips most patterns on most lines without changing what
// matches: a line without the word cannot match the pattern.
bool has(std::string_view line, std::string_view word) noexcept {
  return line.find(word) != std::string_view::npos;
}

LineMatch capture(const HandParser& p, PatternId id, std::string_view line) {
  return LineMatch(id, line, p.line_is_ascii);
}

// Runs the pattern only when the cheap test passed.
LineMatch capture_if(const HandParser& p, bool test, PatternId id, std::string_view line) {
  // Both branches build the match directly in the caller, which is needed because LineMatch cannot
  // be copied or moved; a named local would not compile. The empty match tests false, like a
  // pattern that failed.
  return test ? LineMatch(id, line, p.line_is_ascii) : LineMatch();
}

// Verbs that follow "name:" and white space somewhere in the line. The
// action patterns all have the form "^(.+?):\s+verb", so a verb missing here
// means its pattern cannot match.
constexpr unsigned kPosts = 1u << 0;
// One bit per verb, because a line with several colons can report more than one.
constexpr unsigned kFolds = 1u << 1;
constexpr unsigned kChecks = 1u << 2;
constexpr unsigned kCalls = 1u << 3;
constexpr unsigned kBets = 1u << 4;
constexpr unsigned kRaises = 1u << 5;
constexpr unsigned kShow = 1u << 6;
constexpr unsigned kMucks = 1u << 7;

// Tests beginnings only, so "show" covers "shows" as well and longer words get through. That is
// harmless in a filter: the pattern still decides.
unsigned verb_at(std::string_view rest) noexcept {
  if (rest.empty()) return 0;
  switch (rest[0]) {
    case 'p':
      return rest.starts_with("posts") ? kPosts : 0;
    case 'f':
      return rest.starts_with("folds") ? kFolds : 0;
    case 'c':
      return rest.starts_with("checks") ? kChecks : rest.starts_with("calls") ? kCalls : 0;
    case 'b':
      return rest.starts_with("bets") ? kBets : 0;
    case 'r':
      return rest.starts_with("raises") ? kRaises : 0;
    case 's':
      return rest.starts_with("show") ? kShow : 0;
    case 'm':
      return rest.starts_with("mucks") ? kMucks : 0;
    default:
      return 0;
  }
}

unsigned colon_verbs(std::string_view line) noexcept {
  unsigned mask = 0;
  // Looks at each colon, since a name may hold colons too. In "a:b: folds" the first is followed
  // directly by a letter and is passed over, and the second gives the fold bit. The search starts
  // at 1 because the patterns want at least one character of name.
  for (std::size_t i = line.find(':', 1); i != std::string_view::npos; i = line.find(':', i + 1)) {
    std::size_t k = i + 1;
    while (k < line.size() && (line[k] == ' ' || unicode::white_space_at(line, k) != 0)) {
      // Steps over a whole UTF-8 character: the first byte here, then its continuation bytes, so
      // that the next test never starts inside one.
      ++k;
      while (k < line.size() && (static_cast<unsigned char>(line[k]) & 0xC0) == 0x80) ++k;
    }
    // The patterns demand white space after the colon, so a verb that follows directly does not
    // count.
    if (k == i + 1) continue;
    mask |= verb_at(line.substr(k));
  }
  return mask;
}

std::unexpected<ParseError> error(ParseErrorKind kind, std::string_view text) {
  return std::unexpected(ParseError{kind, std::string(text)});
}

// A seat or table number: ASCII digits with a value of 0 to 255.
std::optional<std::uint8_t> read_u8(std::string_view text) noexcept {
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Tested after each digit, so the value never passes 2559 and a long run of digits cannot
    // overflow it. "255" is accepted and "256" is not.
    if (value > 255) return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

// Counts before storing, so the first action gets number 1. The callers read their amounts
// beforehand, and a line whose number fails therefore uses up no sequence number.
void record(HandParser& p, Street street, ActionType type, std::string_view player,
            std::optional<double> amount = std::nullopt) {
  ++p.action_counter;
  HandAction& a = p.hand.actions.emplace_back();
  a.sequence = p.action_counter;
  a.street = street;
  a.action_type = type;
  a.player.assign(player);
  a.amount = amount;
}

bool posts_blind(std::string_view line) noexcept {
  return has(line, "posts small blind") || has(line, "posts big blind");
}

// Pieces of the text between runs of Unicode white space.
std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    // Trimming is used to find where the next piece starts: the distance between the two data
    // pointers is its offset in the text. An empty rest means that only white space was left.
    const std::string_view rest = unicode::trim(text.substr(i));
    if (rest.empty()) break;
    i = static_cast<std::size_t>(rest.data() - text.data());
    std::size_t j = i;
    while (j < text.size() && unicode::white_space_at(text, j) == 0) {
      ++j;
      while (j < text.size() && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) ++j;
    }
    // The pieces are views into the text and must be copied if they are to outlive the line.
    out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

// The eliminated player of a bounty line: the whole name after "for
// eliminating", up to the progressive-bounty ending when there is one. The
// pattern's own group stops at the first space, which would cut names.
std::string eliminated_name(std::string_view line, std::string_view elim_group) {
  // The group must be a view into this very line, because its offset comes from subtracting the
  // two data pointers.
  const auto start = static_cast<std::size_t>(elim_group.data() - line.data());
  std::string_view rest = line.substr(start);
  constexpr std::string_view kOwnBounty = " and their own bounty";
  // From "Big Al and their own bounty" this leaves "Big Al". Without that ending the rest of the
  // line is the name.
  if (const std::size_t cut = rest.find(kOwnBounty); cut != std::string_view::npos) {
    rest = rest.substr(0, cut);
  }
  return std::string(unicode::trim(rest));
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    // Continues after the inserted text, so a replacement is never searched again. The searched
    // text must not be empty, or the loop would not end.
    pos += to.size();
  }
}

StepResult action_step_after_bounty(HandParser& p, std::string_view line, unsigned verbs);

}  // namespace

std::vector<std::string> split_winner_names(std::string_view text) {
  std::string s(text);
  // Brings the separators down to commas, so that one split is enough: "A, B and C" becomes "A, B,
  // C" and "A & B" becomes "A, B".
  replace_all(s, ", and ", ", ");
  replace_all(s, " and ", ", ");
  replace_all(s, " & ", ", ");
  std::vector<std::string> names;
  std::size_t begin = 0;
  // The last piece ends at the size of the text and puts the next start one past it, which stops
  // the loop. Empty text goes round once and yields no name.
  while (begin <= s.size()) {
    std::size_t end = s.find(',', begin);
    if (end == std::string::npos) end = s.size();
    const std::string_view piece = unicode::trim(std::string_view(s).substr(begin, end - begin));
    if (!piece.empty()) names.emplace_back(piece);
    begin = end + 1;
  }
  return names;
}

StepResult header_step(HandParser& p, std::string_view line) {
  const LineMatch m = capture_if(p, line.starts_with("PokerStars"), PatternId::Header, line);
  if (!m) return error(ParseErrorKind::InvalidHeader, line);

  ParsedHand& h = p.hand;
  TournamentInfo& t = h.tournament;
  h.hand_id.assign(m->group_or_empty(1));
  t.tournament_id.assign(m->group_or_empty(2));

  if (const auto first = m->group(4)) {
    // Without a match in group 3 or 5 and without a decimal point in the first amount, the amounts
    // are taken as hundredths, so 1000 becomes 10. The choice is made once and holds for every
    // part of the buy-in.
    double divisor = 100;
    if (m->group(3) || m->group(5) || first->find('.') != std::string_view::npos) divisor = 1;
    auto a = parse_money(*first);
    if (!a) return std::unexpected(a.error());
    auto b = parse_money(m->group_or_empty(6));
    if (!b) return std::unexpected(b.error());
    const double a1 = *a / divisor, b1 = *b / divisor;
    BuyIn buy_in;
    std::uint8_t type = 0;
    // With three parts the middle one is the bounty and the last the fee: 10, 10 and 2 give a
    // total of 22. Type 2 may still change, since close_seats looks at whether the seats show a
    // bounty.
    if (const auto third = m->group(8)) {
      auto c = parse_money(*third);
      if (!c) return std::unexpected(c.error());
      const double c1 = *c / divisor;
      buy_in = {a1 + b1 + c1, a1, b1, c1};
      type = 2;
    } else if (std::abs(a1 - b1) < 0.01) {
      // Two equal parts: the second is a bounty, not a fee.
      buy_in = {a1 + b1, a1, b1, std::nullopt};
      type = 2;
    } else {
      // Two unequal parts are prize pool and fee: 10 and 1 give a total of 11 with no bounty.
      buy_in = {a1 + b1, a1, std::nullopt, b1};
    }
    // Stored once each part has been read, so an unreadable amount leaves no half-filled buy-in
    // behind.
    t.buy_in = buy_in;
    t.tournament_type = type;
  } else {
    // A header without a buy-in is recorded as costing zero, with bounty and fee left empty.
    t.buy_in = {0.0, 0.0, std::nullopt, std::nullopt};
    t.tournament_type = 0;
  }

  t.game_type.emplace(m->group_or_empty(10));
  t.level.emplace(m->group_or_empty(11));
  auto sb = parse_chips(m->group_or_empty(12));
  if (!sb) return std::unexpected(sb.error());
  t.small_blind = *sb;
  auto bb = parse_chips(m->group_or_empty(13));
  if (!bb) return std::unexpected(bb.error());
  t.big_blind = *bb;
  // The ante is optional here; when the header has none, the first ante line supplies it.
  if (const auto ante = m->group(14)) {
    auto a = parse_chips(*ante);
    if (!a) return std::unexpected(a.error());
    t.ante = *a;
  }
  h.date_time_text.emplace(m->group_or_empty(15));
  // Moves on only at the very end, so a header that fails part way leaves the parser still in the
  // header section.
  p.section = Section::Table;
  return {};
}

StepResult table_step(HandParser& p, std::string_view line) {
  const LineMatch m = capture_if(p, line.starts_with("Table"), PatternId::Table, line);
  if (!m) {
    // The table line may be absent, in which case this line could already be a seat and is read as
    // one instead of being lost.
    p.section = Section::Seats;
    return seat_step(p, line);
  }
  std::string id(m->group_or_empty(1));
  id += ' ';
  id += m->group_or_empty(2);
  p.hand.table_id = std::move(id);
  // A number that does not fit leaves the field empty without failing the line, unlike a seat
  // number, which is required.
  p.hand.max_seats = read_u8(m->group_or_empty(3));
  p.hand.button_seat = read_u8(m->group_or_empty(4));
  p.section = Section::Seats;
  return {};
}

StepResult seat_step(HandParser& p, std::string_view line) {
  const LineMatch m = capture_if(p, line.starts_with("Seat"), PatternId::Seat, line);
  if (!m) {
    if (has(line, "posts the ante")) {
      // The first posting line ends the seat list. The seats are closed before the section
      // changes, and the line is then passed on because it also carries an action to record.
      close_seats(p);
      p.section = Section::Antes;
      return ante_step(p, line);
    }
    // Hands without antes go straight from the seats to the blinds.
    if (posts_blind(line)) {
      close_seats(p);
      p.section = Section::Blinds;
      return action_step(p, line);
    }
    return {};
  }
  const auto seat = read_u8(m->group_or_empty(1));
  if (!seat) return error(ParseErrorKind::InvalidSeat, line);
  // Later lines are matched to seats by exact name, so a position ending left on the name would
  // cut the player off from his actions.
  std::string name = clean_player_name(m->group_or_empty(2));
  auto stack = parse_chips(m->group_or_empty(3));
  if (!stack) return std::unexpected(stack.error());
  std::optional<double> bounty;
  if (const auto b = m->group(4)) {
    auto amount = parse_money(*b);
    if (!amount) return std::unexpected(amount.error());
    bounty = *amount;
    // Noted for close_seats, which asks whether any seat showed a bounty.
    p.seat_bounty_seen = true;
  }
  // Added after all its numbers are read, so a failing line leaves no partial seat. The hero is
  // marked later, by his dealt cards.
  p.hand.players.push_back(HandPlayer{*seat, std::move(name), *stack, bounty, false});
  return {};
}

StepResult ante_step(HandParser& p, std::string_view line) {
  // The posting bit is set for blinds too, so a line can pass the test and still fail the ante
  // pattern.
  const LineMatch m = capture_if(p, colon_verbs(line) & kPosts, PatternId::Ante, line);
  if (!m) {
    if (posts_blind(line)) {
      p.section = Section::Blinds;
      return action_step(p, line);
    }
    return {};
  }
  auto amount = parse_chips(m->group_or_empty(2));
  if (!amount) return std::unexpected(amount.error());
  // The first known ante stays: the header's if it has one, otherwise that of the first ante line.
  if (!p.hand.tournament.ante) p.hand.tournament.ante = *amount;
  // Antes do not enter the street commitments, because the total named in a raise line does not
  // include them.
  record(p, Street::Preflop, ActionType::Ante, m->group_or_empty(1), *amount);
  return {};
}

namespace {

// Both in-hand bounty patterns need a currency sign: "$", or the non-ASCII
// "€" or "£".
bool may_hold_currency_sign(std::string_view line) noexcept {
  for (char c : line) {
    // A non-ASCII byte in a name passes as well; the cost is one more word test, not a wrong
    // match.
    if (c == '$' || (static_cast<unsigned char>(c) & 0x80)) return true;
  }
  return false;
}

}  // namespace

std::expected<bool, ParseError> bounty_step(HandParser& p, std::string_view line) {
  // False tells the caller that the line is still unread, so it goes on to try its own patterns.
  if (!p.may_hold_bounty_lines || !may_hold_currency_sign(line) || !has(line, "for eliminating")) {
    return false;
  }

  if (const LineMatch m = capture(p, PatternId::BountyWin, line)) {
    const BountyGroups& g = bounty_win_groups();
    auto amount = parse_money(m->group_or_empty(g.amt));
    if (!amount) return std::unexpected(amount.error());
    const std::string_view winner = unicode::trim(m->group_or_empty(g.winner));
    std::string eliminated = eliminated_name(line, m->group_or_empty(g.elim));
    p.hand.bounty_awards.push_back(BountyAward{std::string(winner), std::move(eliminated), *amount});
    // Booked under Showdown whatever the current street is. The amount is money, and the action
    // kind lies outside the chip ranges, so stacks are not affected.
    record(p, Street::Showdown, ActionType::WinsBounty, winner, *amount);
    return true;
  }

  if (const LineMatch m = capture(p, PatternId::BountySplit, line)) {
    const BountyGroups& g = bounty_split_groups();
    auto amount = parse_money(m->group_or_empty(g.amt));
    if (!amount) return std::unexpected(amount.error());
    const std::string eliminated = eliminated_name(line, m->group_or_empty(g.elim));
    const std::vector<std::string> names = split_winner_names(m->group_or_empty(g.winner));
    // Guards the division below against a zero count.
    if (names.empty()) return false;
    // Each named winner gets an equal part, as an award and as an action: 10 between two players
    // is 5 each.
    const double share = *amount / static_cast<double>(names.size());
    for (const std::string& name : names) {
      p.hand.bounty_awards.push_back(BountyAward{name, eliminated, share});
      record(p, Street::Showdown, ActionType::WinsBounty, name, share);
    }
    return true;
  }
  return false;
}

namespace {

// Expects a line that bounty_step has already declined, with the verb bits of that same line;
// stale bits would skip patterns that could match.
StepResult action_step_after_bounty(HandParser& p, std::string_view line, unsigned verbs) {
  ParsedHand& h = p.hand;

  if (const LineMatch m = capture_if(p, line.starts_with("Dealt"), PatternId::DealtTo, line)) {
    const std::string_view player = m->group_or_empty(1);
    const auto cards = split_white_space(m->group_or_empty(2));
    // Only the hero's own cards are shown two or more at a time when first
    // dealt. In stud every player has dealt-to lines: one up card at first,
    // and from fifth street on the earlier up cards, so only the first such
    // line of the hand names the hero.
    const bool hero_known =
        std::any_of(h.players.begin(), h.players.end(), [](const HandPlayer& seat) { return seat.is_hero; });
    if (cards.size() >= 2 && !hero_known) {
      // Marks the first seat with exactly this name. If no seat has it, there is still no hero and
      // a later dealt line may name one.
      for (HandPlayer& seat : h.players) {
        if (seat.name == player) {
          seat.is_hero = true;
          break;
        }
      }
    }
    // Keeps the first two cards; a line with a single card adds no entry but is still recorded as
    // an action.
    if (cards.size() >= 2) h.dealt.push_back(DealtCards{std::string(cards[0]), std::string(cards[1])});
    record(p, Street::Preflop, ActionType::Dealt, player);
    return {};
  }

  if (verbs & kPosts) {
    for (const auto& [id, type] : {std::pair{PatternId::SmallBlind, ActionType::SmallBlind},
                                  std::pair{PatternId::BigBlind, ActionType::BigBlind}}) {
      if (const LineMatch m = capture(p, id, line)) {
        auto amount = parse_chips(m->group_or_empty(2));
        if (!amount) return std::unexpected(amount.error());
        const std::string_view player = m->group_or_empty(1);
        // A blind counts towards the street, so that a later call or raise by the same player
        // starts from it.
        p.street_commitments.set(player, *amount);
        record(p, Street::Preflop, type, player, *amount);
        return {};
      }
    }
  }

  if (const LineMatch m = capture_if(p, (verbs & kFolds), PatternId::Folds, line)) {
    // Uses the parser's current street, whereas blinds and dealt cards are fixed to Preflop.
    record(p, p.street, ActionType::Fold, m->group_or_empty(1));
    return {};
  }
  if (const LineMatch m = capture_if(p, (verbs & kChecks), PatternId::Checks, line)) {
    record(p, p.street, ActionType::Check, m->group_or_empty(1));
    return {};
  }
  const auto all_in = [line] { return has(line, "and is all-in"); };
  if (const LineMatch m = capture_if(p, (verbs & kCalls), PatternId::Calls, line)) {
    auto amount = parse_chips(m->group_or_empty(2));
    if (!amount) return std::unexpected(amount.error());
    const std::string_view player = m->group_or_empty(1);
    // A call names the chips added, so they go on top of what is there: a small blind of 50 that
    // calls 50 more stands at 100, while the action records 50.
    p.street_commitments.set(player, p.street_commitments.get(player) + *amount);
    record(p, p.street, all_in() ? ActionType::CallAllIn : ActionType::Call, player, *amount);
    return {};
  }
  if (const LineMatch m = capture_if(p, (verbs & kBets), PatternId::Bets, line)) {
    auto amount = parse_chips(m->group_or_empty(2));
    if (!amount) return std::unexpected(amount.error());
    const std::string_view player = m->group_or_empty(1);
    // A bet opens the betting on its street, so its amount is the player's whole commitment and is
    // set, not added.
    p.street_commitments.set(player, *amount);
    record(p, p.street, all_in() ? ActionType::BetAllIn : ActionType::Bet, player, *amount);
    return {};
  }
  if (const LineMatch m = capture_if(p, (verbs & kRaises), PatternId::Raises, line)) {
    // The first number has to be readable but is not recorded; the increment comes from the total
    // that follows.
    auto by = parse_chips(m->group_or_empty(2));
    if (!by) return std::unexpected(by.error());
    auto to = parse_chips(m->group_or_empty(3));
    if (!to) return std::unexpected(to.error());
    const std::string_view player = m->group_or_empty(1);
    // The line names the new total; the action records what this raise adds.
    const double increment = *to - p.street_commitments.get(player);
    // Must follow the subtraction, which needs the old commitment. A small blind of 50 that raises
    // 200 to 300 records 250, the chips he really adds.
    p.street_commitments.set(player, *to);
    record(p, p.street, all_in() ? ActionType::RaiseAllIn : ActionType::Raise, player, increment);
    return {};
  }
  if (const LineMatch m = capture_if(p, line.starts_with("Uncalled"), PatternId::Uncalled, line)) {
    auto amount = parse_chips(m->group_or_empty(1));
    if (!amount) return std::unexpected(amount.error());
    // The group order is turned round here: the amount comes first and the player second.
    record(p, p.street, ActionType::UncalledBetReturned, m->group_or_empty(2), *amount);
    return {};
  }
  if (has(line, "collected")) {
    if (const LineMatch m = capture(p, PatternId::CollectedMain, line)) {
      auto amount = parse_chips(m->group_or_empty(2));
      if (!amount) return std::unexpected(amount.error());
      record(p, p.street, ActionType::CollectMainPot, m->group_or_empty(1), *amount);
      return {};
    }
    if (const LineMatch m = capture(p, PatternId::CollectedSide, line)) {
      auto amount = parse_chips(m->group_or_empty(2));
      if (!amount) return std::unexpected(amount.error());
      // Pots 0 and 1 and numbers past 6 all count as the first side pot.
      constexpr std::array<ActionType, 7> kSidePots{
          ActionType::CollectSidePot1, ActionType::CollectSidePot1, ActionType::CollectSidePot2,
          ActionType::CollectSidePot3, ActionType::CollectSidePot4, ActionType::CollectSidePot5,
          ActionType::CollectSidePot6};
      // Stays in force when the line gives no pot number or one that read_u8 rejects.
      ActionType type = ActionType::CollectSidePot1;
      if (const auto number = m->group(3)) {
        // The bound keeps the index inside the seven entries: number 2 selects CollectSidePot2,
        // and 9 leaves the preset.
        if (const auto n = read_u8(*number); n && *n <= 6) type = kSidePots[*n];
      }
      record(p, p.street, type, m->group_or_empty(1), *amount);
      return {};
    }
  }
  // Status lines and everything else that is no action.
  return {};
}

}  // namespace

StepResult action_step(HandParser& p, std::string_view line) {
  auto bounty = bounty_step(p, line);
  if (!bounty) return std::unexpected(bounty.error());
  // A recorded bounty line ends here, so that no later pattern can book it a second time.
  if (*bounty) return {};
  return action_step_after_bounty(p, line, colon_verbs(line));
}

StepResult showdown_step(HandParser& p, std::string_view line) {
  auto bounty = bounty_step(p, line);
  if (!bounty) return std::unexpected(bounty.error());
  if (*bounty) return {};

  // Worked out once and handed on, so the fallback to the betting patterns does not scan the line
  // again.
  const unsigned verbs = colon_verbs(line);
  if (const LineMatch m = capture_if(p, (verbs & kShow), PatternId::Shows, line)) {
    const std::string_view player = m->group_or_empty(1);
    // The cards go into a showdown entry and the event into an action. The all-in calculation
    // needs both: the action to find contenders and the entry for their cards.
    p.hand.showdown.push_back(ShowdownEntry{std::string(player),
                                            std::string(unicode::trim(m->group_or_empty(2))),
                                            std::string(m->group_or_empty(3))});
    record(p, Street::Showdown, ActionType::Show, player);
    return {};
  }
  if (const LineMatch m = capture_if(p, (verbs & kMucks), PatternId::Mucks, line)) {
    // A muck adds no showdown entry, since there are no cards to keep.
    record(p, Street::Showdown, ActionType::Muck, m->group_or_empty(1));
    return {};
  }
  // The bounty patterns have already failed on this line.
  return action_step_after_bounty(p, line, verbs);
}

StepResult summary_step(HandParser& p, std::string_view line) {
  auto bounty = bounty_step(p, line);
  if (!bounty) return std::unexpected(bounty.error());
  if (*bounty) return {};

  ParsedHand& h = p.hand;
  if (const LineMatch m = capture_if(p, line.starts_with("Total"), PatternId::TotalPot, line)) {
    auto total = parse_chips(m->group_or_empty(1));
    if (!total) return std::unexpected(total.error());
    h.total_pot = *total;
    // The further pot parts are checked for readability and not kept. If one fails the line, the
    // total set above remains.
    for (int g : {2, 3}) {
      if (const auto part = m->group(g)) {
        if (auto v = parse_chips(*part); !v) return std::unexpected(v.error());
      }
    }
    return {};
  }
  // The board comes from the street markers.
  if (line.starts_with("Board") && LineMatch(PatternId::Board, line, p.line_is_ascii)) return {};

  // Two word tests spare ordinary summary lines both bounty patterns.
  if (has(line, "bounty") && has(line, "eliminating")) {
    if (const LineMatch m = capture_if(p, has(line, "wins"), PatternId::SummaryBountyWin, line)) {
      auto amount = parse_money(m->group_or_empty(2));
      if (!amount) return std::unexpected(amount.error());
      const std::string_view winner = m->group_or_empty(1);
      h.bounty_awards.push_back(
          BountyAward{std::string(winner), std::string(m->group_or_empty(3)), *amount});
      // Records the event without an amount; the money is in the award.
      record(p, p.street, ActionType::WinsBounty, winner);
      return {};
    }
    if (const LineMatch m = capture_if(p, has(line, "split"), PatternId::SummaryBountySplit, line)) {
      auto amount = parse_money(m->group_or_empty(3));
      if (!amount) return std::unexpected(amount.error());
      // This form names two winners, so each award is half: 10 gives 5 and 5.
      const double half = *amount * 0.5;
      const std::string eliminated(m->group_or_empty(4));
      h.bounty_awards.push_back(BountyAward{std::string(m->group_or_empty(1)), eliminated, half});
      h.bounty_awards.push_back(BountyAward{std::string(m->group_or_empty(2)), eliminated, half});
      return {};
    }
  }
  if (const LineMatch m = capture_if(p, has(line, "finished"), PatternId::Finished, line)) {
    // The prize is read only to reject a line whose money text is malformed; the recorded action
    // carries no amount.
    if (const auto received = m->group(3)) {
      if (auto v = parse_money(*received); !v) return std::unexpected(v.error());
    }
    record(p, p.street, ActionType::FinishesTournament, m->group_or_empty(1));
    return {};
  }
  // The summary's seat lines end here.
  return {};
}

}  // namespace chiplore::hh
