/*
 * Checks that a TournamentSummary survives being written as JSON and read back, and that malformed
 * input is refused with a precise message. The writer is held to exact text, including key order
 * and number format. The reader is looser: it accepts objects or positional arrays, skips unknown
 * keys and lets optional values be left out. Small helpers build a full record, the shortest
 * acceptable object and the error text of a failed read.
 */
#include "tournament_summary_core/summary.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

using chiplore::tsum::EntryResult;
using chiplore::tsum::PlayerResult;
using chiplore::tsum::summary_from_json;
using chiplore::tsum::summary_to_json;
using chiplore::tsum::TournamentSummary;

namespace {

// Absent values are written as null rather than left out, so all 26 keys appear. A field added,
// removed or moved changes this text, and also the positional arrays used further down.
constexpr const char* kEmptyRecord =
    R"({"file_name":null,"tournament_id":null,"entry_number":0,"game_type":null,"tournament_type":null,)"
    R"("buyin_amount":null,"fee_amount":null,"currency":null,"total_players":null,"prize_pool":null,)"
    R"("added_money":null,"start_time_utc":null,"end_time_utc":null,"target_tournament_id":null,)"
    R"("target_tournament_buyin":null,"target_player":null,"finish_position":null,"still_playing":false,)"
    R"("prize_text":null,"prize_amount":null,"elimination_hand_id":null,"re_entries":0,"re_entry_cost":null,)"
    R"("player_results":[],"target_player_entry_finish_positions":[],"entries":[]})";

// The values are picked to strain the format: whole numbers held as doubles, a small fraction,
// characters that need escaping, and list elements with and without optional values.
TournamentSummary full_record() {
  TournamentSummary s;
  s.file_name = "TS20240115 T3719984410 No Limit Hold'em $10+$1.txt";
  s.tournament_id = "3719984410";
  s.entry_number = 2;
  s.game_type = "No Limit Hold'em";
  s.tournament_type = "Super Satellite";
  s.buyin_amount = 10;
  s.fee_amount = 1;
  s.currency = "USD";
  // The largest 32-bit unsigned value must pass unchanged; one more is refused for entry_number in
  // the Refusals test.
  s.total_players = 4294967295u;
  s.prize_pool = 1250.5;
  s.added_money = 0.00125;
  s.start_time_utc = "2024-01-15T23:30:00+00:00";
  s.end_time_utc = "2024-01-16T02:04:10+00:00";
  s.target_tournament_id = "3720000001";
  s.target_tournament_buyin = 109;
  s.target_player = "Zo\xC3\xAB \"Q\" \\ \t\x01 \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD";
  s.finish_position = 5;
  s.still_playing = false;
  s.prize_text = "$12.50";
  s.prize_amount = 12.5;
  s.elimination_hand_id = "250019283746";
  s.re_entries = 1;
  s.re_entry_cost = 11;
  s.player_results = {PlayerResult{1, "Ann", "Canada", std::nullopt, std::nullopt, true, false, 1},
                      PlayerResult{2, "Bo", "Peru", "Qualified", 109.0, false, true, 3}};
  s.target_player_entry_finish_positions = {{1, 9}, {2, 5}};
  s.entries = {EntryResult{1, 9, 3.0, false}, EntryResult{2, 5, std::nullopt, true}};
  return s;
}

// A successful read returns the marker "(read)" instead of touching an error that does not exist,
// so input accepted by mistake shows up as a failed comparison.
std::string error_of(std::string_view text) {
  auto r = summary_from_json(text);
  return r ? std::string("(read)") : r.error().message();
}

// The required keys only, with `extra` spliced in after the opening brace.
std::string minimal(std::string_view extra = "") {
  // In a fmt format string "{{" prints one brace, so "{{{}" gives "{" followed by extra. The fixed
  // keys follow directly, which means a non-empty extra must end with a comma. The tail is joined
  // on outside fmt, so its closing brace needs no doubling.
  return fmt::format("{{{}", extra) +
         R"("entry_number":1,"still_playing":false,"re_entries":0,"player_results":[],)"
         R"("target_player_entry_finish_positions":[],"entries":[]})";
}

}  // namespace

TEST(SummaryJson, EmptyRecordWritesEveryKeyInOrder) {
  auto text = summary_to_json(TournamentSummary{});
  // ASSERT leaves the test here on failure; the next line would otherwise dereference an empty
  // result.
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, kEmptyRecord);
  auto back = summary_from_json(*text);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, TournamentSummary{});
}

TEST(SummaryJson, FullRecordRoundTripsByteForByte) {
  const TournamentSummary s = full_record();
  auto text = summary_to_json(s);
  ASSERT_TRUE(text);
  // Doubles keep a fraction even when whole, so 10 is written as 10.0.
  EXPECT_NE(text->find(R"("buyin_amount":10.0,"fee_amount":1.0,)"), std::string::npos);
  EXPECT_NE(text->find(R"("added_money":0.00125,)"), std::string::npos);
  EXPECT_NE(text->find(R"("target_player":"Zo)" "\xC3\xAB" R"( \"Q\" \\ \t\u0001 )"), std::string::npos);
  // These pairs are written as bare [entry, place] arrays, while the elements of player_results
  // are objects with named keys.
  EXPECT_NE(text->find(R"("target_player_entry_finish_positions":[[1,9],[2,5]],)"), std::string::npos);
  EXPECT_NE(text->find(R"({"position":2,"player_name":"Bo","country":"Peru","prize_text":"Qualified",)"
                       R"("prize_amount":109.0,"still_playing":false,"qualified":true,"entry_number":3})"),
            std::string::npos);
  auto back = summary_from_json(*text);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, s);
  // Writing the record that was read back must give the same bytes, so repeated saving does not
  // alter the text.
  EXPECT_EQ(summary_to_json(*back).value(), *text);
}

// JSON has no form for NaN or infinity. The writer succeeds and puts null, so the amount is lost
// and the record read back no longer equals the one written.
TEST(SummaryJson, NonFiniteAmountsBecomeAbsent) {
  TournamentSummary s;
  s.prize_amount = std::nan("");
  s.prize_pool = std::numeric_limits<double>::infinity();
  s.entries = {EntryResult{1, 3, -std::numeric_limits<double>::infinity(), false}};
  const std::string text = summary_to_json(s).value();
  EXPECT_NE(text.find(R"("prize_pool":null)"), std::string::npos);
  // Including the following key ties the match to the record's own amount, because entries have a
  // prize_amount key too.
  EXPECT_NE(text.find(R"("prize_amount":null,"elimination_hand_id")"), std::string::npos);
  auto back = summary_from_json(text).value();
  EXPECT_FALSE(back.prize_amount);
  EXPECT_FALSE(back.prize_pool);
  EXPECT_FALSE(back.entries[0].prize_amount);
}

TEST(SummaryJson, ReadsMinimalObjectsArraysAndUnknownKeys) {
  // Keys are matched with case, so "Entry_Number":7 is unknown and the 1 from the helper stands.
  // Unknown keys may repeat and hold any of these value types, and white space around the object
  // is accepted.
  auto minimal_record = summary_from_json(" \n" + minimal(R"("Entry_Number":7,"x":1,"x":[{}],)") + "\t\r\n");
  ASSERT_TRUE(minimal_record) << minimal_record.error().message();
  EXPECT_EQ(minimal_record->entry_number, 1u);
  EXPECT_FALSE(minimal_record->tournament_id);
  EXPECT_FALSE(minimal_record->finish_position);

  // An integer is accepted where a double is expected, giving 5.0. The reverse does not hold: 1.0
  // is refused for entry_number below.
  auto integral = summary_from_json(minimal(R"("prize_amount":5,"entry_number_x":null,)"));
  ASSERT_TRUE(integral);
  EXPECT_EQ(integral->prize_amount, 5.0);

  const TournamentSummary s = full_record();
  // The same values as an array in field order, elements in both forms.
  const std::string array =
      R"(["f","3719984410",2,"g",null,10,1,"USD",4294967295,1250.5,null,null,null,null,null,"Hero",5,)"
      R"(false,"$12.50",12.5,null,1,11,[[1,"Ann","Canada",null,null,true,false,1]],[[1,9],[2,5]],)"
      R"([{"entry_number":1,"finish_position":9,"still_playing":false},[2,5,null,true]]])";
  // In array form the position alone names the field, so an absent value needs an explicit null to
  // keep the later ones in place.
  auto from_array = summary_from_json(array);
  ASSERT_TRUE(from_array) << from_array.error().message();
  EXPECT_EQ(from_array->total_players, 4294967295u);
  EXPECT_EQ(from_array->player_results.at(0).player_name, "Ann");
  // The first element is an object that omits prize_amount and the second an array with null in
  // that position; both read as absent.
  EXPECT_EQ(from_array->entries, (std::vector<EntryResult>{{1, 9, std::nullopt, false}, {2, 5, std::nullopt, true}}));
  EXPECT_EQ(from_array->target_player_entry_finish_positions, s.target_player_entry_finish_positions);
}

TEST(SummaryJson, Refusals) {
  struct Case {
    std::string text;
    std::string starts_with;
  };
  // Errors surface in reading order. A null entry_number is reported as a wrong type although
  // other required keys are missing too, and a bad element inside a spliced list is reported
  // before the helper's second copy of that key. Once an object ends, the first missing required
  // field in record order is named. With entry_number spliced in, the helper's own copy is the
  // duplicate. Arrays that are too short give their length, while those too long give "trailing
  // characters".
  const Case cases[] = {
      {R"({"still_playing":true})", "missing field `entry_number`"},
      {R"({"Entry_Number":1})", "missing field `entry_number`"},
      {R"({"error":"serialize: boom"})", "missing field `entry_number`"},
      {R"({"entry_number":1,"re_entries":0})", "missing field `still_playing`"},
      {minimal(R"("currency":null,"currency":"USD",)"), "duplicate field `currency`"},
      {minimal(R"("entry_number":1,)"), "duplicate field `entry_number`"},
      {minimal(R"("tournament_id":12,)"), "invalid type: integer `12`, expected a string"},
      {R"({"entry_number":null})", "invalid type: null, expected u32"},
      {R"({"entry_number":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"entry_number":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"entry_number":1.0})", "invalid type: floating point `1.0`, expected u32"},
      {R"({"entry_number":"1"})", "invalid type: string \"1\", expected u32"},
      {R"({"entry_number":1,"still_playing":null})", "invalid type: null, expected a boolean"},
      {R"({"entry_number":1,"still_playing":false,"re_entries":null})", "invalid type: null, expected u32"},
      {R"({"entry_number":1,"still_playing":false,"re_entries":0,"player_results":null})",
       "invalid type: null, expected a sequence"},
      {minimal(R"("entries":[{"entry_number":1,"still_playing":true}],)"), "missing field `finish_position`"},
      {minimal(R"("entries":[[1,2,null]],)"), "invalid length 3, expected struct EntryResult with 4 elements"},
      {minimal(R"("player_results":[[1,"a","b",null,null,true,false]],)"),
       "invalid length 7, expected struct PlayerResult with 8 elements"},
      {minimal(R"("player_results":[{"position":1,"country":"c"}],)"), "missing field `player_name`"},
      {minimal(R"("target_player_entry_finish_positions":[[1]],)"), "invalid length 1, expected a tuple of size 2"},
      {minimal(R"("target_player_entry_finish_positions":[[1,2,3]],)"), "trailing characters"},
      {R"([null,null,1])", "invalid length 3, expected struct TournamentSummary with 26 elements"},
      {"[null,null,0,null,null,null,null,null,null,null,null,null,null,null,null,null,null,false,null,null,null,0,"
       "null,[],[],[],7]",
       "trailing characters"},
      {"7", "invalid type: integer `7`, expected struct TournamentSummary"},
      {minimal() + " x", "trailing characters"},
      {"", ""},
      {"{\"entry_number\":1", ""},
  };
  for (const auto& c : cases) {
    const std::string message = error_of(c.text);
    EXPECT_NE(message, "(read)") << c.text;
    // Only the start is compared, since the message goes on with the position in the text, whose
    // presence is checked on the next line.
    EXPECT_TRUE(message.starts_with(c.starts_with)) << c.text << "\n  gave: " << message;
    EXPECT_NE(message.find(" at line "), std::string::npos) << message;
  }
}
