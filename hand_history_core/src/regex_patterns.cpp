/*
 * Holds the text of the line patterns and compiles them together on first use. A PatternId is
 * turned into a plain index, first into the compiled set and so, by position, into the table of
 * texts. Parsing code builds a LineMatch, which looks up its pattern and runs it on one line.
 * Callers then read captures by number, as the board markers do, or through the group indices kept
 * for the two bounty patterns. A capturing group added in front of others therefore shifts the
 * numbers that callers use.
 */
#include <memory>
#include <vector>

#include "hand_history_core/patterns.hpp"

namespace chiplore::hh {

// Two of the patterns are verbose: their comments and layout are part of
// the text, one line per piece.
const std::array<PatternText, kPatternCount> kPatternTexts{{
    {"RE_BOUNTY_WIN", R"re(^(?P<winner>[^:]+?)\s+wins\s+(?:the\s+)?[€$£](?P<amt>[0-9][0-9,\.]*)\s+(?:bounty\s+)?for eliminating\s+(?P<elim>[^\s]+))re"},
    {"RE_BOUNTY_SPLIT", R"re(^(?P<winners>.+?)\s+split\s+(?:the\s+)?[€$£](?P<amt>[0-9][0-9,\.]*)\s+(?:bounty\s+)?for eliminating\s+(?P<elim>[^\s]+))re"},
    {"RE_HEADER",
     R"re((?x))re" "\n"
     R"re(        ^PokerStars\s+Hand\s+\#(\d+):\s+          # Hand ID)re" "\n"
     R"re(        (?:Zoom\s+)?Tournament\s+\#T?(\d+),\s+     # Tournament ID (optional Zoom prefix, optional T))re" "\n"
     R"re(        (?:                                        # Start optional buy-in section)re" "\n"
     R"re(            (?:([€$£])?(\d+(?:\.\d+)?)\+           # Main buyin with optional currency)re" "\n"
     R"re(            ([€$£])?(\d+(?:\.\d+)?)                # Bounty/fee portion)re" "\n"
     R"re(            (?:\+([€$£])?(\d+(?:\.\d+)?))?         # Optional rake)re" "\n"
     R"re(            (?:\s+(\w+))?\s+)                      # Optional currency code (absent for chip buy-ins))re" "\n"
     R"re(            |                                      # OR)re" "\n"
     R"re(            Freeroll\s+                            # Literal Freeroll)re" "\n"
     R"re(        )?                                         # Section optional (absent for 'Varied'/no-buyin))re" "\n"
     R"re(        (.+?)\s+-\s+                               # Game type)re" "\n"
     R"re(        (?:Match\s+Round\s+[IXV\d]+,\s+)?          # Optional Spin/Match round prefix)re" "\n"
     R"re(        Level\s+([IVXLCDM\d]+)\s+                  # Level (full Roman numerals: XL, L, ...))re" "\n"
     R"re(        \((\d+)/(\d+)(?:\s+(\d+))?\)               # Blinds and optional ante)re" "\n"
     R"re(        \s*-\s*(.+?)$                              # Date/time)re" "\n"
     R"re(        )re"},
    {"RE_TABLE", R"re(^Table\s+'(\d+)\s+(\d+)'?\s+(\d+)-max\s+Seat\s+\#(\d+)\s+is\s+the\s+button)re"},
    {"RE_SEAT",
     R"re((?x))re" "\n"
     R"re(        ^Seat\s+(\d+):\s+                          # Seat number)re" "\n"
     R"re(        (.+?)\s+                                    # Player name)re" "\n"
     R"re(        \((\d+(?:\.\d+)?)\s+in\s+chips            # Stack size)re" "\n"
     R"re(        (?:,\s+[€$£]?(\d+(?:\.\d+)?)\s+bounty)?  # Optional bounty)re" "\n"
     R"re(        \))re" "\n"
     R"re(        (?:\s+is\s+sitting\s+out)?                # Optional sitting out)re" "\n"
     R"re(        (?:\s+out\s+of\s+hand.*)?                 # Optional out of hand)re" "\n"
     R"re(        )re"},
    {"RE_ANTE", R"re(^(.+?):\s+posts\s+the\s+ante\s+(\d+))re"},
    {"RE_SMALL_BLIND", R"re(^(.+?):\s+posts\s+small\s+blind\s+(\d+))re"},
    {"RE_BIG_BLIND", R"re(^(.+?):\s+posts\s+big\s+blind\s+(\d+))re"},
    {"RE_DEALT_TO", R"re(^Dealt\s+to\s+(.+?)\s+\[((?:[2-9TJQKA][hdcs]\s*)+)\])re"},
    {"RE_HOLE_CARDS", R"re(^\*\*\*\s+HOLE\s+CARDS\s+\*\*\*)re"},
    {"RE_FLOP", R"re(^\*\*\*\s+FLOP\s+\*\*\*\s+\[([2-9TJQKA][hdcs])\s+([2-9TJQKA][hdcs])\s+([2-9TJQKA][hdcs])\])re"},
    {"RE_TURN", R"re(^\*\*\*\s+TURN\s+\*\*\*\s+\[.+\]\s+\[([2-9TJQKA][hdcs])\])re"},
    {"RE_RIVER", R"re(^\*\*\*\s+RIVER\s+\*\*\*\s+\[.+\]\s+\[([2-9TJQKA][hdcs])\])re"},
    {"RE_SHOW_DOWN", R"re(^\*\*\*\s+SHOW\s+DOWN\s+\*\*\*)re"},
    {"RE_SUMMARY", R"re(^\*\*\*\s+SUMMARY\s+\*\*\*)re"},
    {"RE_FOLDS", R"re(^(.+?):\s+folds)re"},
    {"RE_CHECKS", R"re(^(.+?):\s+checks)re"},
    {"RE_CALLS", R"re(^(.+?):\s+calls\s+(\d+)(?:\s+and\s+is\s+all-in)?)re"},
    {"RE_BETS", R"re(^(.+?):\s+bets\s+(\d+)(?:\s+and\s+is\s+all-in)?)re"},
    {"RE_RAISES", R"re(^(.+?):\s+raises\s+(\d+)\s+to\s+(\d+)(?:\s+and\s+is\s+all-in)?)re"},
    {"RE_SHOWS", R"re(^(.+?):\s+show(?:s|ed)\s+\[((?:[2-9TJQKA][hdcs]\s*)+)\]\s*(?:\((.+?)\))?)re"},
    {"RE_MUCKS", R"re(^(.+?):\s+mucks\s+hand)re"},
    {"RE_COLLECTED_MAIN", R"re(^(.+?)\s+collected\s+(\d+)\s+from\s+(?:main\s+)?pot)re"},
    {"RE_COLLECTED_SIDE", R"re(^(.+?)\s+collected\s+(\d+)\s+from\s+side\s+pot(?:-(\d+))?)re"},
    {"RE_UNCALLED", R"re(^Uncalled\s+bet\s+\((\d+)\)\s+returned\s+to\s+(.+))re"},
    {"RE_SUMMARY_BOUNTY_WIN", R"re(^(.+?)\s+wins\s+the\s+[€$£]?(\d+(?:\.\d+)?)\s+bounty\s+for\s+eliminating\s+(.+))re"},
    {"RE_SUMMARY_BOUNTY_SPLIT", R"re(^(.+?),\s+(.+?)\s+split\s+the\s+[€$£]?(\d+(?:\.\d+)?)\s+bounty\s+for\s+eliminating\s+(.+))re"},
    {"RE_FINISHED", R"re(^(.+?)\s+finished\s+the\s+tournament(?:\s+in\s+(\d+)(?:st|nd|rd|th)\s+place)?(?:\s+and\s+received\s+[€$£]?(\d+(?:\.\d+)?))?)re"},
    {"RE_TOTAL_POT", R"re(^Total\s+pot\s+(\d+)(?:\s+Main\s+pot\s+(\d+))?(?:\.\s+Side\s+pot(?:-\d+)?\s+(\d+))?)re"},
    {"RE_BOARD", R"re(^Board\s+\[([2-9TJQKA][hdcs]\s*)+\])re"},}};

namespace {

// The compiled patterns together with the group indices taken from them. The constructor fills it
// all, and compiled() hands it out only as const, so after construction the vector does not grow
// and references to its elements stay good.
struct CompiledPatterns {
  std::vector<chiplore::Regex> regexes;
  BountyGroups win;
  BountyGroups split;

  CompiledPatterns() {
    // Room for the full table up front, so that no Regex already built has to be moved while the
    // rest are added.
    regexes.reserve(kPatternCount);
    // Table order becomes index order here, and nothing checks names against ids. RE_FLOP is the
    // eleventh entry, so PatternId::Flop must have the value 10; an entry inserted above it
    // without a matching enumerator would make Flop fetch its neighbour's pattern.
    for (const PatternText& p : kPatternTexts) regexes.emplace_back(p.text);
    const chiplore::Regex& w = regexes[static_cast<std::size_t>(PatternId::BountyWin)];
    // Names are resolved once here, so that matching a line needs no lookup by name. The strings
    // must agree with the (?P<...>) names in the table, and their order with the fields of
    // BountyGroups.
    win = {w.group_index("winner"), w.group_index("amt"), w.group_index("elim")};
    const chiplore::Regex& s = regexes[static_cast<std::size_t>(PatternId::BountySplit)];
    // The first group is called "winners" in this pattern, not "winner": its text may hold several
    // names, which are captured as one piece.
    split = {s.group_index("winners"), s.group_index("amt"), s.group_index("elim")};
  }
};

// Built once, by the first thread that needs a pattern; the others wait.
const CompiledPatterns& compiled() {
  // The first call pays for compiling the whole table, even if it wants a single pattern. If the
  // constructor throws, the static stays uninitialized and the next call tries again.
  static const CompiledPatterns patterns;
  return patterns;
}

}  // namespace

// The index is not checked, so id must stand for an entry of the table. The reference points into
// the static set and must not be used after that is destroyed at program exit.
const chiplore::Regex& pattern(PatternId id) {
  return compiled().regexes[static_cast<std::size_t>(id)];
}

// The flag picks the search routine and is taken on trust: pass true only when every byte of the
// line is ASCII. The parser works it out once per line and reuses it for each pattern it tries.
LineMatch::LineMatch(PatternId id, std::string_view line, bool line_is_ascii)
    : result_(line_is_ascii ? pattern(id).search_ascii(line) : pattern(id).search(line)) {}

// Like pattern(), these build the whole set if nothing has done so yet.
const BountyGroups& bounty_win_groups() { return compiled().win; }
const BountyGroups& bounty_split_groups() { return compiled().split; }

}  // namespace chiplore::hh
