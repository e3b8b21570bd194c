// The record of one parsed tournament hand and the vocabulary it uses: the
// streets, the action kinds (whose names are the texts stored per action),
// the parse errors and the per-line warnings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chiplore::hh {

enum class Street : std::uint8_t { Preflop, Flop, Turn, River, Showdown };

inline constexpr std::array<std::string_view, 5> kStreetNames{
    "Preflop", "Flop", "Turn", "River", "Showdown"};

// Kinds 2..10 put chips in, kinds 14..21 take chips back; the result
// computation relies on both ranges being contiguous.
enum class ActionType : std::uint8_t {
  Fold,
  Check,
  Call,
  Bet,
  Raise,
  BetAllIn,
  CallAllIn,
  RaiseAllIn,
  Ante,
  SmallBlind,
  BigBlind,
  Dealt,
  Show,
  Muck,
  CollectMainPot,
  CollectSidePot1,
  CollectSidePot2,
  CollectSidePot3,
  CollectSidePot4,
  CollectSidePot5,
  CollectSidePot6,
  UncalledBetReturned,
  Sitout,
  Disconnect,
  Eliminates,
  WinsBounty,
  FinishesTournament,
  WinsTournament,
};

inline constexpr std::array<std::string_view, 28> kActionTypeNames{
    "Fold",           "Check",           "Call",
    "Bet",            "Raise",           "BetAllIn",
    "CallAllIn",      "RaiseAllIn",      "Ante",
    "SmallBlind",     "BigBlind",        "Dealt",
    "Show",           "Muck",            "CollectMainPot",
    "CollectSidePot1", "CollectSidePot2", "CollectSidePot3",
    "CollectSidePot4", "CollectSidePot5", "CollectSidePot6",
    "UncalledBetReturned", "Sitout",     "Disconnect",
    "Eliminates",     "WinsBounty",      "FinishesTournament",
    "WinsTournament",
};

// The stored texts.
std::string_view to_string(Street street) noexcept;
std::string_view to_string(ActionType type) noexcept;

// Chips put into the pot (Call .. BigBlind).
constexpr bool puts_chips_in(ActionType t) noexcept {
  return t >= ActionType::Call && t <= ActionType::BigBlind;
}
// Chips taken back (CollectMainPot .. UncalledBetReturned).
constexpr bool takes_chips_back(ActionType t) noexcept {
  return t >= ActionType::CollectMainPot && t <= ActionType::UncalledBetReturned;
}
// A pot won (CollectMainPot .. CollectSidePot6), not a returned bet.
constexpr bool collects_pot(ActionType t) noexcept {
  return t >= ActionType::CollectMainPot && t <= ActionType::CollectSidePot6;
}
constexpr bool is_all_in(ActionType t) noexcept {
  return t == ActionType::BetAllIn || t == ActionType::CallAllIn || t == ActionType::RaiseAllIn;
}

enum class ParseErrorKind : std::uint8_t {
  MissingHeader,
  InvalidHeader,
  MissingTable,
  InvalidSeat,
  InvalidAction,
  InvalidStreet,
  MissingHeroCards,
  InvalidCurrency,
  InvalidChipCount,
  InvalidDate,
  UnexpectedEnd,
  Inconsistent,
};

// Why a line, or a whole hand, failed. `text` is what the error carries
// (the line, the number text, ...); kinds that carry nothing leave it empty.
struct ParseError {
  ParseErrorKind kind = ParseErrorKind::UnexpectedEnd;
  std::string text;

  // The display form, e.g. "Invalid header format: <line>".
  std::string message() const;

  friend bool operator==(const ParseError&, const ParseError&) = default;
};

// One line that failed: its raw text (before trimming), its 1-based number
// within the block and "Failed to parse: " followed by the error's message.
struct ParseWarning {
  std::string line;
  std::uint64_t line_number = 0;
  std::string message;
};

// Money amounts are in currency units (dollars, not cents).
struct BuyIn {
  std::optional<double> total;
  std::optional<double> prize_pool_part;
  std::optional<double> bounty;
  std::optional<double> fee;
};

struct TournamentInfo {
  std::string tournament_id;
  BuyIn buy_in;
  // 0: no bounty part; 2: bounty part; 3: bounty part but no seat shows one.
  std::uint8_t tournament_type = 0;
  std::optional<std::string> game_type;
  std::optional<std::string> level;
  std::optional<double> small_blind;
  std::optional<double> big_blind;
  std::optional<double> ante;
};

struct HandPlayer {
  std::uint8_t seat = 0;
  std::string name;
  double stack = 0;              // chips at the start of the hand
  std::optional<double> bounty;  // money shown on the seat line
  bool is_hero = false;
};

struct HandAction {
  std::uint32_t sequence = 0;  // 1 for the first action, then consecutive
  Street street = Street::Preflop;
  ActionType action_type = ActionType::Fold;
  std::string player;
  std::optional<double> amount;  // chips, or money for bounty actions
};

struct DealtCards {
  std::string first;
  std::string second;
};

struct PlayerHandResult {
  std::string name;
  double ending_stack = 0;
  double net_chips = 0;
  std::optional<double> ending_bounty;
  std::optional<double> bounty_won;
  std::uint32_t bounties_won_count = 0;
};

struct BountyAward {
  std::string winner;
  std::string eliminated;
  double amount = 0;  // the winner's share, money
};

struct ShowdownEntry {
  std::string player;
  std::string cards;        // inside the brackets, outer spaces trimmed
  std::string description;  // inside the following parentheses, or empty
};

// One pot the hero contested with at least one other contender.
struct PotEv {
  std::string pot_name;  // "Main Pot", then "Side Pot {n}"
  std::vector<std::string> eligible_players;
  double pot_amount = 0;
  double hero_equity = 0;  // win share plus tie share, 0 to 1
  double hero_ev = 0;
};

struct PlayerEquity {
  std::string player_name;
  std::string card_text;
  std::optional<double> equity;
};

// The hero's all-in expectation set beside what he actually collected.
struct AllInEv {
  std::vector<PotEv> pots;
  std::vector<PlayerEquity> player_equities;
  std::vector<std::string> board_at_all_in;
  std::string status_text;
  std::optional<std::string> outcome;  // "won" or "lost"
  double invested = 0;
  double ev = 0;
  double ev_net = 0;
  double actual = 0;
  double actual_net = 0;
  double luck = 0;
  Street all_in_street = Street::Preflop;
};

struct HeroSummary {
  PlayerHandResult result;
  std::vector<BountyAward> bounty_awards;
  std::optional<AllInEv> all_in_ev;
  bool was_all_in = false;
  bool called_all_in = false;
};

struct ParsedHand {
  std::string site = "PokerStars";
  std::string hand_id;
  TournamentInfo tournament;
  std::optional<std::string> table_id;
  std::optional<std::uint8_t> max_seats;
  std::optional<std::uint8_t> button_seat;
  std::vector<HandPlayer> players;
  std::optional<HeroSummary> hero;
  std::vector<DealtCards> dealt;
  std::vector<std::string> board;
  std::vector<HandAction> actions;
  std::vector<PlayerHandResult> results;
  std::optional<double> total_pot;
  std::vector<std::string> winners;
  std::vector<BountyAward> bounty_awards;
  std::vector<ShowdownEntry> showdown;
  std::optional<std::string> date_time_text;
};

}  // namespace chiplore::hh
