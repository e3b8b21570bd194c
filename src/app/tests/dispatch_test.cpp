// The command layer: matching names, reading arguments by kind, the limits,
// and an answer for every one of the twenty commands.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>

#include "app/commands.hpp"
#include "app/list_limits.hpp"
#include "chiplore/json.hpp"
#include "db/database.hpp"
#include "support/app_fixture.hpp"

namespace chiplore::app {
namespace {

using testing::AppFixture;

// One call that must be refused. The answer is compared with the whole reply body, so a change of
// a single character in a message fails the test.
struct Refusal {
  const char* command;
  const char* args;
  const char* answer;
};

class DispatchTest : public AppFixture {};

// Checks three kinds of mistake: a name that doesn't match exactly (case and a trailing space
// count), an argument of the wrong kind, and a missing required key. An absent key and a null one
// get different texts for the same argument: get_chip_history answers "missing required key" for
// {} but "invalid type: null" for a null tournamentId.
TEST_F(DispatchTest, RefusesNamesAndArgumentsWithTheExactTexts) {
  // The two numeric limits fail differently. 10.5 is the wrong type and is not rounded, while
  // 18446744073709551615 is an integer above the i64 maximum of 9223372036854775807, so it is an
  // invalid value. For nested structs the message names the outer argument and then the missing
  // field, as with `config` and `watcherEnabled`.
  const Refusal cases[] = {
      {"Get_Dashboard", "{}", "Command Get_Dashboard not found"},
      {"get_dashboard ", "{}", "Command get_dashboard  not found"},
      {"plugin:event|listen", "{}", "Command plugin:event|listen not found"},
      {"get_hands", R"({"limit": 10.5})",
       "invalid args `limit` for command `get_hands`: invalid type: floating point `10.5`, expected i64"},
      {"get_hands", R"({"limit": 18446744073709551615})",
       "invalid args `limit` for command `get_hands`: invalid value: integer `18446744073709551615`, expected i64"},
      {"get_hands", R"({"search": 5})",
       "invalid args `search` for command `get_hands`: invalid type: integer `5`, expected a string"},
      {"get_chip_history", "{}",
       "invalid args `tournamentId` for command `get_chip_history`: command get_chip_history missing required key "
       "tournamentId"},
      {"get_chip_history", R"({"tournamentId": null})",
       "invalid args `tournamentId` for command `get_chip_history`: invalid type: null, expected a string"},
      {"delete_tournament", R"({"tournamentId": "1", "entryNumber": "2"})",
       "invalid args `entryNumber` for command `delete_tournament`: invalid type: string \"2\", expected i64"},
      {"delete_tournament", R"({"entryNumber": 2})",
       "invalid args `tournamentId` for command `delete_tournament`: command delete_tournament missing required key "
       "tournamentId"},
      {"reset_tournament_from_import", R"({"tournamentId": "1", "entryNumber": null})",
       "invalid args `entryNumber` for command `reset_tournament_from_import`: invalid type: null, expected i64"},
      {"get_diagnostics_bundle", R"({"redacted": "no"})",
       "invalid args `redacted` for command `get_diagnostics_bundle`: invalid type: string \"no\", expected a "
       "boolean"},
      {"save_config", R"({"config": {"heroName": "Hero"}})",
       "invalid args `config` for command `save_config`: missing field `watcherEnabled`"},
      {"save_config", "{}",
       "invalid args `config` for command `save_config`: command save_config missing required key config"},
      {"start_import", R"({"options": {}})",
       "invalid args `options` for command `start_import`: missing field `range`"},
      {"estimate_import", R"({"config": {"heroName": "H", "watcherEnabled": true}})",
       "invalid args `options` for command `estimate_import`: command estimate_import missing required key options"},
      {"log_client_error", R"({"source": "s", "message": "m"})",
       "invalid args `level` for command `log_client_error`: command log_client_error missing required key level"},
      {"export_database", R"({"targetPath": 5})",
       "invalid args `targetPath` for command `export_database`: invalid type: integer `5`, expected a string"},
      {"adjust_tournament", R"({"adjustment": null})",
       "invalid args `adjustment` for command `adjust_tournament`: invalid type: null, expected struct "
       "TournamentAdjustment"},
  };
  for (const Refusal& c : cases) {
    const CommandReply reply = call(c.command, c.args);
    EXPECT_FALSE(reply.ok) << c.command << " " << c.args;
    EXPECT_EQ(reply.body, c.answer) << c.command << " " << c.args;
  }
  // The table includes delete_tournament and adjust_tournament, which send data-updated when they
  // succeed. An empty list here shows that a refusal over arguments comes without that event.
  EXPECT_TRUE(log->events_named("data-updated").empty());
}

// Replies that quote the caller's input must stay short however long the input is. The rows reach
// this through different routes: the command name, an argument of the wrong kind, a folder check,
// a restore source and a tournament lookup.
TEST_F(DispatchTest, AHugeArgumentComesBackOnlyInPart) {
  const std::string huge(10'000'000, 'x');
  // Quoted text is cut to 200 characters and then gets an ellipsis. In the path rows the leading
  // slash counts towards the 200, which is why those answers expect "/" followed by 199 x's.
  const std::string cut = std::string(200, 'x') + "\u2026";
  const std::string folder = "/" + huge;
  // The doubled braces are fmt's escape for a literal brace; only the single pair inside the
  // quotes is filled, with the folder.
  const std::string config =
      fmt::format(R"({{"heroName": "Hero", "handHistoryDir": "{}", "watcherEnabled": false}})", folder);
  struct Case {
    std::string command, args, answer;
  };
  // In the get_hands row both arguments have the wrong kind and `search` comes first in the JSON,
  // yet the answer names `limit`. The order in which the command reads its arguments decides, not
  // their order in the text. The delete_tournament row has valid kinds, so it gets past the
  // argument checks and fails at the lookup.
  const Case cases[] = {
      {huge, "{}", "Command " + cut + " not found"},
      {"get_hands", R"({"search": 5, "limit": ")" + huge + R"("})",
       "invalid args `limit` for command `get_hands`: invalid type: string \"" + cut + "\", expected i64"},
      {"estimate_import", R"({"options": {"range": "all"}, "config": )" + config + "}",
       "hand history directory does not exist: /" + std::string(199, 'x') + "\u2026"},
      {"restore_database", R"({"sourcePath": ")" + folder + R"("})",
       "restore source is not a file: /" + std::string(199, 'x') + "\u2026"},
      {"delete_tournament", R"({"entryNumber": 1, "tournamentId": ")" + huge + R"("})",
       "tournament " + cut + " [1] was not found"},
  };
  for (const Case& c : cases) {
    const CommandReply reply = call(c.command, c.args);
    EXPECT_FALSE(reply.ok) << c.command;
    EXPECT_EQ(reply.body, c.answer) << c.command;
  }
}

TEST_F(DispatchTest, APathWithANulIsRefusedForEveryPathArgument) {
  // The part before each NUL names a folder or file that exists.
  const std::string folder = dir.path().string();
  // These are the six characters of a JSON escape, not a NUL byte. The byte appears only once the
  // arguments are parsed, so the command text itself holds none.
  const std::string nul = "\\u0000";
  // Creates the file that the restore row names before its NUL. Without it that row could fail
  // merely because the source is missing, so the test stops here if the export fails.
  ASSERT_TRUE(call("export_database", fmt::format(R"({{"targetPath": "{}/good.sqlite3"}})", folder)).ok);
  // Builds the arguments for estimate_import with both folders set separately. The second row
  // gives a good hand history folder, so that the check gets as far as the summary folder.
  const auto config = [&](const std::string& hh, const std::string& ts) {
    return fmt::format(R"({{"config": {{"heroName": "Hero", "handHistoryDir": "{}", "tournamentSummaryDir": "{}", )"
                       R"("watcherEnabled": false}}, "options": {{"range": "all"}}}})",
                       hh, ts);
  };
  // The NUL is added as a counted string, because a plain literal converted to std::string would
  // end at it. The answer is expected to carry the byte and the "/x" after it, and std::string
  // equality compares past the NUL.
  const std::string shown = folder + std::string(1, '\0') + "/x";
  struct Case {
    std::string command, args, answer;
  };
  const Case table[] = {
      {"estimate_import", config(folder + nul + "/x", folder), "hand history directory does not exist: " + shown},
      {"estimate_import", config(folder, folder + nul + "/x"), "tournament summary directory does not exist: " + shown},
      {"export_database", fmt::format(R"({{"targetPath": "{}/cut.sqlite3{}.db"}})", folder, nul),
       "backup target path contains a NUL character"},
      {"restore_database", fmt::format(R"({{"sourcePath": "{}/good.sqlite3{}x"}})", folder, nul),
       "restore source path contains a NUL character"},
  };
  for (const Case& c : table) {
    const CommandReply reply = call(c.command, c.args);
    EXPECT_FALSE(reply.ok) << c.args;
    EXPECT_EQ(reply.body, c.answer) << c.args;
  }
  // A path handed on as a C string would end at the NUL and leave a file named cut.sqlite3. Its
  // absence shows that the export was refused before it wrote under the shortened name.
  EXPECT_FALSE(std::filesystem::exists(dir / "cut.sqlite3"));
  // start_import reads the same check from the stored configuration.
  models::AppConfig stored;
  stored.hero_name = "Hero";
  // Here the string holds the real NUL byte, not the escape. It has to survive being stored and
  // read back for the answer below to match.
  stored.hand_history_dir = shown;
  stored.tournament_summary_dir = folder;
  stored.watcher_enabled = false;
  store_config(stored);
  EXPECT_EQ(call("start_import", R"({"options": {"range": "all"}})").body,
            "hand history directory does not exist: " + shown);
}

// Counterpart to the refusals: a key that the command doesn't read is never judged, and a null for
// an optional argument counts as absent.
TEST_F(DispatchTest, ExtraKeysAndNonObjectArgumentsAreIgnoredWhereNothingIsRequired) {
  const CommandReply plain = call("get_import_progress", "{}");
  ASSERT_TRUE(plain.ok) << plain.body;
  // The `limit` here is a string, which get_hands would refuse. This command reads no such
  // argument, so the answer has to equal the plain one byte for byte.
  EXPECT_EQ(call("get_import_progress", R"({"unused": [1, 2], "limit": "x"})").body, plain.body);
  EXPECT_EQ(call("get_import_progress", "").body, plain.body);
  EXPECT_TRUE(call("get_dashboard", R"({"extra": true})").ok);
  EXPECT_TRUE(call("get_hands", R"({"limit": null, "search": null, "other": 1})").ok);
  // Something that is no JSON at all is refused for the first argument.
  const CommandReply broken = call("get_hands", "{limit");
  EXPECT_FALSE(broken.ok);
  // Only the start is compared, since the rest is the detail of the JSON error. `limit` is named
  // because get_hands reads it first.
  EXPECT_TRUE(broken.body.starts_with("invalid args `limit` for command `get_hands`: ")) << broken.body;
}

// Redaction goes off only for an explicit false; an absent key and a null both leave it on.
TEST_F(DispatchTest, DiagnosticsAreRedactedUnlessAskedOtherwise) {
  struct Case {
    const char* args;
    const char* line;
  };
  // The bundle is answered as a JSON string, so its line breaks appear in the body as a backslash
  // and an n. The doubled backslash looks for those two characters, and the match then covers the
  // whole line.
  const Case cases[] = {
      {"{}", "Redaction: enabled\\n"},
      {R"({"redacted": null})", "Redaction: enabled\\n"},
      {R"({"redacted": true, "clientContext": null})", "Redaction: enabled\\n"},
      {R"({"redacted": false})", "Redaction: disabled\\n"},
  };
  for (const Case& c : cases) {
    const CommandReply reply = call("get_diagnostics_bundle", c.args);
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_NE(reply.body.find(c.line), std::string::npos) << c.args << ": " << reply.body;
  }
}

// Calls the limit functions directly, without a database. Hands default to 500 and are held within
// 1 to 5000, chip history defaults to 1000 and is held within 1 to 10000. The EV timeline defaults
// to 10000 but passes a requested value through unchanged, even 0 or -5.
TEST(CommandLimits, DefaultsAndBounds) {
  struct Case {
    std::optional<std::int64_t> requested;
    std::int64_t hands, chips, ev;
  };
  // 7500 tells the two upper bounds apart: it is cut to 5000 for hands but stays 7500 for chip
  // history.
  const Case cases[] = {
      {std::nullopt, 500, 1000, 10'000}, {0, 1, 1, 0},           {-5, 1, 1, -5},
      {10, 10, 10, 10},                  {999'999, 5000, 10'000, 999'999},
      {7'500, 5000, 7'500, 7'500},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hands_limit(c.requested), c.hands);
    EXPECT_EQ(chip_history_limit(c.requested), c.chips);
    EXPECT_EQ(ev_timeline_limit(c.requested), c.ev);
  }
}

// Shows that the commands really apply the limits, by counting the rows that come back from three
// imported hands.
TEST_F(DispatchTest, ListsAreReadWithTheClampedLimits) {
  import_hands(111, 3);
  // An answer that can't be parsed counts as 0, so it also fails the rows that expect entries. A
  // refused call is reported with its text, and the test goes on.
  auto count = [&](std::string_view name, std::string_view args) {
    const CommandReply reply = call(name, args);
    EXPECT_TRUE(reply.ok) << reply.body;
    auto doc = json::parse(reply.body);
    return doc ? doc->items().size() : 0u;
  };
  EXPECT_EQ(count("get_hands", "{}"), 3u);
  EXPECT_EQ(count("get_hands", R"({"limit": 0})"), 1u);
  // SQLite takes a negative LIMIT as no limit at all, so an unclamped -5 would return all three
  // hands instead of one.
  EXPECT_EQ(count("get_hands", R"({"limit": -5})"), 1u);
  EXPECT_EQ(count("get_hands", R"({"limit": 999999})"), 3u);
  EXPECT_EQ(count("get_hands", R"({"search": "11100"})"), 1u);
  EXPECT_EQ(count("get_chip_history", R"({"tournamentId": "111", "limit": null})"), 3u);
  EXPECT_EQ(count("get_chip_history", R"({"tournamentId": "111", "limit": -1})"), 1u);
  // An unknown tournament is not an error here: the call succeeds with an empty list.
  EXPECT_EQ(count("get_chip_history", R"({"tournamentId": "unknown"})"), 0u);
  EXPECT_EQ(count("get_ev_timeline", "{}"), 0u);  // the import stores no EV values
}

// get_dashboard given a taker for its list sends the entries ahead, part by
// part, and answers with null in the list's place and the list's order:
// put together, the same answer as without the taker. A taker that stops
// taking parts gets the whole answer.
TEST_F(DispatchTest, TheDashboardsListGoesAheadInParts) {
  for (long long t : {301, 302, 303, 304}) import_hands(t, 2);
  {
    // Read in the order stored, listed newest first: the order is not the reading's.
    auto guard = db::lock_connection(state->db);
    // The guard lives in its own block so that the connection is released before get_dashboard is
    // called.
    ASSERT_TRUE(guard);
    // The ids 301 to 304 leave the remainders 0 to 3 when divided by 7, so a higher id gets a
    // later end time. Newest first is then the exact reverse of the stored order, which gives the
    // [3,2,1,0] expected below.
    ASSERT_TRUE(guard->connection().execute_batch(
        "UPDATE tournaments SET end_time = '2024-01-0' || (CAST(tournament_id AS INTEGER) % 7) || 'T10:00:00Z'"));
  }
  // Blanks the timestamp, which can differ between two calls. The search text is 13 characters
  // long, so at + 13 is the first character of the value. The key and the value go and the closing
  // quote stays, which does no harm as both sides are cut alike. The text must contain the member,
  // or erase throws.
  auto without_time = [](std::string text) {
    const std::size_t at = text.find("\"updatedAt\":\"");
    const std::size_t end = text.find('"', at + 13);
    return text.erase(at, end - at);
  };
  const CommandReply plain = call("get_dashboard");
  ASSERT_TRUE(plain.ok) << plain.body;
  EXPECT_FALSE(plain.ahead_order);

  // 0 never refuses, because the count compared with it starts at 1. 2 takes the first part and
  // refuses the second, so the sender has to fall back after a part has already gone out.
  for (const int refuse_at : {0, 2}) {
    SCOPED_TRACE(refuse_at);
    std::vector<std::string> parts;
    ListPartSink ahead{std::string(kEntryListMember), 1, [&](std::string& part) {
                      if (static_cast<int>(parts.size()) + 1 == refuse_at) return false;
                      parts.push_back(part);
                      return true;
                    }, std::nullopt};
    std::optional<CommandReply> reply;
    // The reply is read as soon as dispatch returns, so this test relies on the callback having
    // run by then. The sink is passed by pointer and must outlive the call.
    dispatcher->dispatch("get_dashboard", "{}", [&](CommandReply r) { reply = std::move(r); }, &ahead);
    ASSERT_TRUE(reply && reply->ok);
    if (refuse_at != 0) {
      EXPECT_FALSE(reply->ahead_order);
      // One part was already taken, yet the body must hold the complete list, and no order is
      // given. A receiver can therefore drop the parts it has.
      EXPECT_EQ(without_time(reply->body), without_time(plain.body));
      continue;
    }
    ASSERT_TRUE(reply->ahead_order);
    ASSERT_EQ(parts.size(), 4u);  // an entry a part
    EXPECT_EQ(*reply->ahead_order, "[3,2,1,0]");
    auto order = json::parse(*reply->ahead_order);
    ASSERT_TRUE(order);
    std::string list = "[";
    // Each number in the order is the index of a part as it was sent. With [3,2,1,0] the part sent
    // last comes first in the list.
    for (const json::Value& at : order->items()) {
      const std::string& part = parts.at(static_cast<std::size_t>(at.as_unsigned()));
      // A part is itself a JSON array such as [entry], so its first and last characters are
      // dropped before joining. The comma is left out while the list holds only its opening
      // bracket.
      list += (list.size() > 1 ? "," : "") + part.substr(1, part.size() - 2);
    }
    list += "]";
    std::string joined = reply->body;
    const std::size_t member = joined.find("\"tournaments\":null");
    ASSERT_NE(member, std::string::npos);
    // 18 is the length of the text searched for above, quotes, colon and null included. Change
    // both together.
    joined.replace(member, 18, "\"tournaments\":" + list);
    EXPECT_EQ(without_time(joined), without_time(plain.body));
  }
}

// One good call of each command, with the shape of its answer.
TEST_F(DispatchTest, EveryCommandAnswers) {
  import_hands(222, 2);
  const std::string config =
      R"({"heroName": "Hero", "handHistoryDir": null, "tournamentSummaryDir": null, "watcherEnabled": false})";
  const std::string adjustment = R"({"tournamentId": "222", "entryNumber": 1, "name": "Fixed", "gameType": null,
      "tournamentType": null, "status": "Finished", "buyIn": 11, "fee": 1, "bountyBuyIn": 0, "currency": "USD",
      "totalPlayers": 9, "finishPosition": 1, "prizeAmount": 50, "bountiesWon": 0, "bountyCount": 0,
      "startTime": null, "endTime": "2024-01-05T15:00:00Z"})";
  const std::string export_path = (dir / "export.sqlite3").string();
  struct Good {
    std::string command;
    std::string args;
    std::string starts_with;  // of the JSON answer
  };
  // The rows run in this order against one database, and later ones need earlier ones.
  // export_database writes the file that restore_database reads, recompute_accounting counts the
  // one tournament before delete_tournament removes it, and start_import comes last, with no
  // folder configured.
  const std::vector<Good> cases = {
      {"get_config", "{}", R"({"heroName":")"},
      {"save_config", fmt::format(R"({{"config": {}}})", config),
       R"({"heroName":"Hero","handHistoryDir":null,"tournamentSummaryDir":null,"watcherEnabled":false,"timezone":"America/New_York","dayBoundaryHour":3,"baseCurrency":"USD","buyInLevels":[11.0,55.0,162.0,215.0,530.0,1050.0]})"},
      {"estimate_import",
       fmt::format(R"({{"config": {{"heroName": "Hero", "handHistoryDir": "{0}", "tournamentSummaryDir": "{0}",
                     "watcherEnabled": false}}, "options": {{"range": "all"}}}})",
                   dir.path().string()),
       R"({"filesSeen":)"},
      {"get_import_progress", "{}", R"({"running":false,"cancelled":false,)"},
      {"cancel_import", "{}", "false"},
      {"get_dashboard", "{}", R"({"config":{"heroName":"Hero")"},
      {"get_hands", R"({"limit": 1})", R"([{"handId":")"},
      {"get_chip_history", R"({"tournamentId": "222"})", R"([{"t":")"},
      {"get_ev_timeline", R"({"limit": 5, "startDate": "2024-01-01", "endDate": null})", "[]"},
      {"adjust_tournament", fmt::format(R"({{"adjustment": {}}})", adjustment), "null"},
      {"reset_tournament_from_import", R"({"tournamentId": "222", "entryNumber": 1})", ""},
      {"create_database_backup", "{}", R"({"message":"Database backup created","path":")"},
      {"export_database", fmt::format(R"({{"targetPath": "{}"}})", export_path),
       fmt::format(R"({{"message":"Database export created","path":"{}"}})", export_path)},
      {"log_client_error", R"({"level": "error", "source": "window-error", "message": "m", "details": null})", "null"},
      {"get_diagnostics_bundle", R"({"clientContext": "maintenance"})", "\"Chiplore Diagnostics\\n"},
      {"recompute_accounting", "{}", "1"},
      {"delete_tournament", R"({"tournamentId": "222", "entryNumber": 1})", "null"},
      {"restore_database", fmt::format(R"({{"sourcePath": "{}"}})", export_path),
       R"({"message":"Database restored","path":")"},
      {"clear_data", "{}", "null"},
      {"start_import", R"({"options": {"range": "all"}})", ""},
  };
  store_config([] {
    models::AppConfig c;
    c.hero_name = "Hero";
    c.watcher_enabled = false;
    return c;
  }());
  std::set<std::string> seen;
  for (const Good& c : cases) {
    seen.insert(c.command);
    const CommandReply reply = call(c.command, c.args);
    if (c.command == "reset_tournament_from_import" || c.command == "start_import") {
      // No summary was imported, and no folder is configured: the bodies' own refusals.
      EXPECT_FALSE(reply.ok) << c.command;
      EXPECT_EQ(reply.body, c.command == "start_import" ? "choose a hand history directory"
                                                        : "tournament 222 [1] has no imported summary to reset to")
          << reply.body;
      continue;
    }
    EXPECT_TRUE(reply.ok) << c.command << ": " << reply.body;
    // Only the beginning is compared, because many answers go on with paths, times or ids that
    // change from run to run.
    EXPECT_TRUE(reply.body.starts_with(c.starts_with)) << c.command << ": " << reply.body;
  }
  // A command added to the table without a row above fails here by name, and the count below fails
  // as well until it is raised.
  for (const Command& command : command_table()) EXPECT_TRUE(seen.contains(std::string(command.name))) << command.name;
  EXPECT_EQ(command_table().size(), 20u);
}

}  // namespace
}  // namespace chiplore::app
