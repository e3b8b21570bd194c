/*
 * Pins the JSON form of AppConfig in both directions: the compact text, the indented stored text,
 * and the reader's rules for defaults, unknown keys, ranges and refusals. The reading tests run
 * tables of documents through deserialize_app_config and compare either the whole config or a
 * piece of the error message. Expected configs start from the defaults through named, so a case
 * states only what its document changes.
 */
#include "models/app_config.hpp"

#include <gtest/gtest.h>

namespace chiplore::models {
namespace {

AppConfig named(std::string name, bool watcher) {
  AppConfig c = default_app_config();
  c.hero_name = std::move(name);
  c.watcher_enabled = watcher;
  return c;
}

// Whole-number levels are written as 11.0 and 55.0, and an unset folder keeps its key with null.
TEST(AppConfig, DefaultsAndCompactForm) {
  const AppConfig c = default_app_config();
  EXPECT_EQ(serialize_app_config(c),
            R"({"heroName":"","handHistoryDir":null,"tournamentSummaryDir":null,"watcherEnabled":true,)"
            R"("timezone":"America/New_York","dayBoundaryHour":3,"baseCurrency":"USD",)"
            R"("buyInLevels":[11.0,55.0,162.0,215.0,530.0,1050.0]})");
}

TEST(AppConfig, PrettyFormIsTheStoredLayoutAndReadsBack) {
  AppConfig c = named("Hero \"X\"", false);
  c.hand_history_dir = "";
  c.buy_in_levels = {10, 2.5};
  const std::string pretty = serialize_app_config_pretty(c);
  EXPECT_EQ(pretty,
            "{\n"
            "  \"heroName\": \"Hero \\\"X\\\"\",\n"
            "  \"handHistoryDir\": \"\",\n"
            "  \"tournamentSummaryDir\": null,\n"
            "  \"watcherEnabled\": false,\n"
            "  \"timezone\": \"America/New_York\",\n"
            "  \"dayBoundaryHour\": 3,\n"
            "  \"baseCurrency\": \"USD\",\n"
            "  \"buyInLevels\": [\n"
            "    10.0,\n"
            "    2.5\n"
            "  ]\n"
            "}");
  EXPECT_EQ(deserialize_app_config(pretty).value(), c);
  // An empty list stays on one line in the pretty form, while a filled one puts each level on a
  // line of its own.
  c.buy_in_levels.clear();
  EXPECT_NE(serialize_app_config_pretty(c).find("\"buyInLevels\": []\n}"), std::string::npos);
  // c has no levels by now, so this also checks that an empty list reads back as empty and is not
  // replaced by the six default levels.
  EXPECT_EQ(deserialize_app_config(serialize_app_config(c)).value(), c);
}

TEST(AppConfig, ReadsDocumentsWithPerKeyDefaults) {
  AppConfig four = named("p", true);
  AppConfig hours = named("h", true);
  hours.day_boundary_hour = 255;
  AppConfig levels = named("l", true);
  levels.buy_in_levels = {10, 2.5};
  AppConfig folders = named("f", true);
  folders.hand_history_dir = "";
  folders.tournament_summary_dir = "/tmp/ts";
  struct Case {
    const char* text;
    AppConfig expected;
  };
  // An array gives the fields by position: four elements reach watcherEnabled, the last field
  // without a fallback, and the other four take their defaults. Unknown keys are skipped whatever
  // they hold, and whitespace around the document is allowed. 255 is the highest dayBoundaryHour
  // taken; the next test has 256 refused.
  const Case cases[] = {
      {R"({"heroName":"Villain1","watcherEnabled":false})", named("Villain1", false)},
      {R"({"watcherEnabled":true,"unknown":[1,{"a":null}],"heroName":"p"})", four},
      {R"(["p", null, null, true])", four},
      {R"({"heroName":"h","watcherEnabled":true,"dayBoundaryHour":255})", hours},
      {R"({"heroName":"l","watcherEnabled":true,"buyInLevels":[10, 2.5]})", levels},
      {R"({"heroName":"f","watcherEnabled":true,"handHistoryDir":"","tournamentSummaryDir":"/tmp/ts"})", folders},
      {" {\"heroName\":\"p\",\"watcherEnabled\":true}\r\n\t ", four},
  };
  for (const Case& c : cases) {
    auto read = deserialize_app_config(c.text);
    // Ends the whole test at the first refused document, since *read below needs a value.
    ASSERT_TRUE(read) << c.text << ": " << read.error().message();
    EXPECT_EQ(*read, c.expected) << c.text;
  }
}

TEST(AppConfig, RefusesDocumentsThatBreakTheRules) {
  struct Case {
    const char* text;
    const char* message_part;
  };
  // An explicit null is not a missing key: timezone may be left out but not set to null.
  // dayBoundaryHour refuses 3.0 although its value is whole, while buyInLevels takes a plain 10.
  const Case cases[] = {
      {R"({"heroName":"p"})", "missing field `watcherEnabled`"},
      {R"({"watcherEnabled":true})", "missing field `heroName`"},
      {R"({"watcherEnabled":1,"heroName":"p"})", "expected a boolean"},
      {R"({"heroName":"p","watcherEnabled":true,"timezone":null})", "invalid type: null"},
      {R"({"heroName":"p","watcherEnabled":true,"dayBoundaryHour":256})", "invalid value"},
      {R"({"heroName":"p","watcherEnabled":true,"dayBoundaryHour":-1})", "invalid value"},
      {R"({"heroName":"p","watcherEnabled":true,"dayBoundaryHour":3.5})", "invalid type"},
      {R"({"heroName":"p","watcherEnabled":true,"dayBoundaryHour":3.0})", "invalid type"},
      {R"({"heroName":"p","watcherEnabled":true,"buyInLevels":["11"]})", "invalid type"},
      {R"({"heroName":"p","heroName":"q","watcherEnabled":true})", "duplicate field `heroName`"},
      {R"({"heroName":"p","watcherEnabled":true} x)", "trailing characters"},
      {R"(["p", null, null])", "expected struct AppConfig with 8 elements"},
      {R"(["p",null,null,true,"UTC",3,"USD",[],9])", "trailing characters"},
      {R"([5])", "invalid type: integer `5`, expected a string"},  // elements before the count
      {R"(["p",null,null,true,"UTC",3.0,"USD",[],9])", "invalid type"},
      {R"("text")", "expected struct AppConfig"},
      {"not json", ""},
  };
  for (const Case& c : cases) {
    auto read = deserialize_app_config(c.text);
    ASSERT_FALSE(read) << c.text;
    // Only a piece of the message is compared, so the wording around it may change.
    EXPECT_NE(read.error().message().find(c.message_part), std::string::npos)
        << c.text << " gave " << read.error().message();
  }
  // A parsed command argument with too many elements is an invalid length instead.
  auto value = json::parse(R"(["p",null,null,true,"UTC",3,"USD",[],9])");
  // Nine elements are valid JSON, so parse succeeds; the count is judged when the value is turned
  // into a config.
  ASSERT_TRUE(value);
  auto read = deserialize_app_config_value(*value);
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().message().find("fewer elements in array"), std::string::npos) << read.error().message();
}

}  // namespace
}  // namespace chiplore::models
