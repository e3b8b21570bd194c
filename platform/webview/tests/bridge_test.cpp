// The native side of the bridge without a window: message parsing, the ACL,
// the listener registry, ordering, and what happens before the page is ready.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "webview/bridge.hpp"

using namespace chiplore::webview;

namespace {

// Drives a Bridge without a window: page messages go in as text, and the scripts meant for the
// page come out as strings compared exactly. The fixture passes each text to on_page_message,
// which reaches the command handler or the recording backend; answers and events then wait in the
// bridge until flush() drains them into the backend's script list. Answers need both a "ready"
// message and open_commands(), which start() gives in that order. The parser, the member scan, the
// command routing, the script builder, the origin and the UTF-8 check are tested by direct calls
// with tables of cases.
constexpr const char* kToken = "tok123";
constexpr const char* kPage = "chiplore://app/index.html";

// Builds the two-part wire form: a JSON header, a newline, then the arguments as raw JSON. Nothing
// is escaped, so a command or token holding a quote or backslash would break the header, while
// malformed arguments pass through untouched for the tests that want them.
std::string invoke_text(std::uint64_t id, std::string_view cmd, std::string_view args = "{}",
                        std::string_view token = kToken) {
  return "{\"id\":" + std::to_string(id) + ",\"t\":\"" + std::string(token) + "\",\"k\":\"invoke\",\"cmd\":\"" +
         std::string(cmd) + "\"}\n" + std::string(args);
}
std::string ready_text() { return std::string("{\"id\":0,\"t\":\"") + kToken + "\",\"k\":\"ready\"}\n{}"; }

// Records what the bridge asks of its host instead of doing it, so a test can read the calls back
// in order. Nothing here is locked; a test with a second thread must join it before reading these
// members.
struct FakeBackend : BridgeBackend {
  std::vector<std::string> scripts;
  int wakes = 0;
  std::vector<std::pair<bool, DialogOptions>> dialogs;
  std::vector<std::function<void(std::vector<std::string>)>> dialog_answers;
  std::vector<std::string> messages;
  // Counts and does not drain, so queued scripts stay in the bridge until a test calls flush().
  // That is what lets a test show that something is still waiting.
  void wake() override { ++wakes; }
  void run_script(std::string s) override { scripts.push_back(std::move(s)); }
  std::vector<std::string> deferred;  // the member each reply's request deferred, in order
  std::vector<std::optional<std::string>> orders;  // and its list's order, when sent ahead
  // Notes the deferred member and the order, then hands the reply to the base class, through which
  // it still arrives as a script. The member comes as a view, so it is copied into a string here.
  void deliver_reply(std::uint64_t id, bool ok, std::string body, std::string_view d,
                     const std::optional<std::string>& order) override {
    deferred.emplace_back(d);
    orders.push_back(order);
    BridgeBackend::deliver_reply(id, ok, std::move(body), d, order);
  }
  std::string member;  // what it can take ahead; none by default
  std::vector<std::string> ahead;  // "ID PART" of each part taken
  // The view points into `member`, which a test may change between requests; the bridge asks again
  // for each command, so a change made after start() takes effect on the next one.
  std::string_view ahead_member() const override { return member; }
  // Zero goes with an empty member name; otherwise 4096, the figure the handler later sees as
  // "tournaments 4096".
  std::size_t ahead_part_bytes() const override { return member.empty() ? 0 : 4096; }
  // Returning true tells the sender that the part was taken, and the handler gets that result from
  // its sink. The id in front of the text shows which request the part belongs to.
  bool send_ahead(std::uint64_t id, std::string& part) override {
    ahead.push_back(std::to_string(id) + " " + part);
    return true;
  }
  // Keeps the callback uncalled, as an open dialog would, so that a test can answer several
  // dialogs later and choose the paths.
  void file_dialog(bool save, DialogOptions o, std::function<void(std::vector<std::string>)> done) override {
    dialogs.emplace_back(save, std::move(o));
    dialog_answers.push_back(std::move(done));
  }
  void message_dialog(std::string text, std::function<void()> done) override {
    messages.push_back(std::move(text));
    // Unlike the file dialogs, this one is answered within the call, so its reply is already
    // queued when send() returns.
    done();
  }
  std::vector<std::string> window;  // "hold" and "close", as the page answered a close
  void hold_close() override { window.push_back("hold"); }
  void close_window() override { window.push_back("close"); }
};

struct BridgeFixture : ::testing::Test {
  FakeBackend backend;
  // `backend` has to be declared before this member: the bridge takes it in its constructor, and
  // members are destroyed in reverse, so it also outlives the bridge.
  Bridge bridge{backend, kToken, "chiplore://app"};
  std::vector<std::string> handled;

  void SetUp() override {
    // Answers at once with the arguments echoed, which makes the default reply predictable. The
    // command and arguments are views, so they are copied before being kept. Tests that need a
    // late or failing reply install their own handler.
    bridge.set_command_handler([this](std::string_view cmd, std::string_view args, ReplyFn reply) {
      handled.push_back(std::string(cmd) + " " + std::string(args));
      reply(CommandReply{true, "{\"echo\":" + std::string(args) + "}"});
    });
  }
  // Leaves the bridge fully open: the page has announced itself and commands may run. Two tests
  // take the steps separately to show what each one holds back.
  void start() {
    bridge.on_page_message(ready_text(), kPage);
    bridge.open_commands();
  }
  void send(const std::string& text) { bridge.on_page_message(text, kPage); }
  // Returns the scripts produced since the last flush. The list is moved out and then cleared,
  // because a moved-from vector has no guaranteed content and old scripts must not show up in the
  // next result.
  std::vector<std::string> flush() {
    bridge.drain();
    auto out = std::move(backend.scripts);
    backend.scripts.clear();
    return out;
  }
};

}  // namespace

TEST(PageMessage, ReadsHeaderAndKeepsArgumentsAsSent) {
  auto m = parse_page_message(invoke_text(7, "get_hands", "{\"limit\":5,\"search\":\"a\\nb\"}"));
  ASSERT_TRUE(m.has_value()) << m.error().message;
  EXPECT_EQ(m->kind, PageMessage::Kind::invoke);
  EXPECT_EQ(m->id, 7u);
  EXPECT_EQ(m->command, "get_hands");
  // The arguments must be the same bytes as were sent, with the JSON escape still two characters,
  // a backslash and an n, and not decoded or written anew.
  EXPECT_EQ(m->args_json, "{\"limit\":5,\"search\":\"a\\nb\"}");
  // A header with no newline after it is a whole message; its arguments then count as an empty
  // object.
  auto no_args = parse_page_message("{\"id\":3,\"t\":\"x\",\"k\":\"invoke\",\"cmd\":\"get_config\"}");
  ASSERT_TRUE(no_args.has_value());
  EXPECT_EQ(no_args->args_json, "{}");
}

TEST(PageMessage, BadMessagesGiveAClearErrorAndTheIdWhenKnown) {
  struct Case {
    std::string text;
    // The id the error must carry, which is what allows a refusal to be sent to the right request.
    // It is found even in a header cut short, as with 4, but is left out when the kind or token is
    // missing or the kind is unknown, although 5 stands in the text. Neither -1 nor 1.5 counts as
    // an id.
    std::optional<std::uint64_t> id;
    std::string contains;
  };
  // Rows run from unreadable headers through wrong fields to bad arguments. In the last group the
  // header is good, so the id is known, and the arguments must be one JSON object with nothing
  // after it: "{} trailing" fails.
  const std::vector<Case> cases = {
      {"", std::nullopt, "invalid bridge message"},
      {"not json", std::nullopt, "invalid bridge message"},
      {"{\"id\":4,\"t\":", 4, "invalid bridge message"},
      {"[1,2]\n{}", std::nullopt, "not an object"},
      {"{\"id\":5,\"k\":\"invoke\",\"cmd\":\"x\"}\n{}", std::nullopt, "no kind or token"},
      {"{\"id\":5,\"t\":\"x\",\"k\":\"explode\"}\n{}", std::nullopt, "unknown kind"},
      {"{\"id\":-1,\"t\":\"x\",\"k\":\"invoke\",\"cmd\":\"a\"}\n{}", std::nullopt, "no request id"},
      {"{\"id\":1.5,\"t\":\"x\",\"k\":\"invoke\",\"cmd\":\"a\"}\n{}", std::nullopt, "no request id"},
      {"{\"id\":6,\"t\":\"x\",\"k\":\"invoke\",\"cmd\":7}\n{}", 6, "no command name"},
      {"{\"id\":8,\"t\":\"x\",\"k\":\"invoke\",\"cmd\":\"a\"}\n{bad", 8, "arguments"},
      {"{\"id\":9,\"t\":\"x\",\"k\":\"invoke\",\"cmd\":\"a\"}\n[1]", 9, "not a JSON object"},
      {"{\"id\":10,\"t\":\"x\",\"k\":\"invoke\",\"cmd\":\"a\"}\n{} trailing", 10, "arguments"},
      {"{\"id\":11,\"t\":\"x\",\"k\":\"invoke\",\"cmd\":\"a\"}\n" + std::string(200, '['), 11, "arguments"},
  };
  for (const Case& c : cases) {
    auto m = parse_page_message(c.text);
    ASSERT_FALSE(m.has_value()) << c.text;
    EXPECT_EQ(m.error().id, c.id) << c.text;
    // Looks for a fragment, since the rest of the message may hold the JSON parser's own wording.
    EXPECT_NE(m.error().message.find(c.contains), std::string::npos) << c.text << " -> " << m.error().message;
  }
}

TEST(PageMessage, ReadsTheDeferredMemberAndRefusesAnythingButAPlainWord) {
  auto m = parse_page_message(R"({"id":3,"t":"x","k":"invoke","cmd":"get_dashboard","d":"tournaments"})");
  ASSERT_TRUE(m.has_value()) << m.error().message;
  EXPECT_EQ(m->deferred_member, "tournaments");
  // A request without "d" reads as an empty name. An explicit empty string is refused below, so an
  // empty name can stand for "nothing deferred".
  EXPECT_EQ(parse_page_message(invoke_text(4, "get_dashboard"))->deferred_member, "");
  // These are raw JSON values, quotes included, pasted into the header as they are. That allows 7
  // and null to test wrong types next to bad strings: empty, with a dot, with a space, and 65
  // letters long.
  const std::vector<std::string> bad_names = {R"("")", R"("a.b")", R"("a b")", "7", "null", "\"" + std::string(65, 'a') + "\""};
  for (const std::string& d : bad_names) {
    auto bad = parse_page_message(R"({"id":5,"t":"x","k":"invoke","cmd":"get_dashboard","d":)" + d + "}");
    ASSERT_FALSE(bad.has_value()) << d;
    // The header is otherwise sound, so the error still names request 5 and the page can be told.
    EXPECT_EQ(bad.error().id, 5u) << d;
    EXPECT_EQ(bad.error().message, "invalid bridge message: bad deferred member") << d;
  }
}

TEST(DeferredMember, FindsTheValueOfATopLevelMemberOnly) {
  struct Case {
    std::string json;
    std::optional<std::string> value;  // the text found, nullopt for none
  };
  const std::vector<Case> cases = {
      {R"({"a":1,"t":[1,2],"b":2})", "[1,2]"},
      {R"({"t":[]})", "[]"},
      {R"(  { "a" : "x" , "t" :  {"k":[{"t":1}]} } )", R"({"k":[{"t":1}]})"},
      {R"({"t":"a\"b\\"})", R"("a\"b\\")"},
      {R"({"t":12.5e3,"b":1})", "12.5e3"},
      {R"({"t":null})", "null"},
      // Strings and brackets inside values do not confuse the scan.
      {R"({"a":"\"t\":[9]","b":[{"t":"]}"}],"t":[["]",{"}":"["}]]})", R"([["]",{"}":"["}]])"},
      // A key of the same name deeper down is not the member.
      {R"({"a":{"t":[1]},"b":[{"t":2}]})", std::nullopt},
      {R"({"tt":[1],"T":[2]})", std::nullopt},
      {R"({})", std::nullopt},
      {R"([{"t":1}])", std::nullopt},
      {"", std::nullopt},
      // Not well formed as far as the scan reads: nothing found, the page's parser reports it.
      {R"({"t":[1,2})", std::nullopt},
      {R"({"t":[1,2)", std::nullopt},
      {R"({"a":"cut)", std::nullopt},
      {R"({"a" 1,"t":[]})", std::nullopt},
      {R"({a:1,"t":[]})", std::nullopt},
      {R"({"a":1 "t":[]})", std::nullopt},
      {R"({"t":})", std::nullopt},
      {R"({"a":[}],"t":[]})", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto found = find_top_level_member(c.json, "t");
    // Compares presence before anything is read from the result; the rows without a value then
    // have nothing more to check.
    ASSERT_EQ(found.has_value(), c.value.has_value()) << c.json;
    if (!found) continue;
    EXPECT_EQ(found->name, "t");
    // `begin` and `end` are offsets into the whole text, with `end` one past the value. In the
    // first row the list starts at 11 and ends at 16, so five characters, "[1,2]", are cut out;
    // spaces around a value are not part of it.
    EXPECT_EQ(c.json.substr(found->begin, found->end - found->begin), *c.value) << c.json;
  }
}

TEST(PageMessage, OversizeIsRefusedWithoutParsing) {
  // This text is 2064 bytes: a header of 55, the newline, and arguments of 2008. It is well
  // formed, so size alone is the reason for refusal.
  const std::string big = invoke_text(12, "save_config", "{\"x\":\"" + std::string(2000, 'a') + "\"}");
  auto m = parse_page_message(big, 1000);
  ASSERT_FALSE(m.has_value());
  // The id is recovered although the message is over the limit, so the page's request can fail
  // with a reason instead of waiting for an answer.
  EXPECT_EQ(m.error().id, 12u);
  EXPECT_EQ(m.error().message, "bridge message of " + std::to_string(big.size()) + " bytes exceeds the limit of 1000 bytes");
}

TEST(Acl, AllowsTheEventAndDialogCommandsAndRefusesOtherHostCommands) {
  EXPECT_EQ(route_command("get_dashboard"), HostCommand::app);
  // A name without the "plugin:" prefix goes to the application whatever its spelling; the list of
  // permitted commands applies to the prefixed names.
  EXPECT_EQ(route_command("GET_DASHBOARD"), HostCommand::app);  // the dispatcher answers "not found"
  EXPECT_EQ(route_command("plugin:event|listen"), HostCommand::event_listen);
  EXPECT_EQ(route_command("plugin:event|unlisten"), HostCommand::event_unlisten);
  EXPECT_EQ(route_command("plugin:event|emit"), HostCommand::event_emit);
  EXPECT_EQ(route_command("plugin:event|emit_to"), HostCommand::event_emit_to);
  EXPECT_EQ(route_command("plugin:dialog|message"), HostCommand::dialog_message);
  EXPECT_EQ(route_command("plugin:dialog|open"), HostCommand::dialog_open);
  EXPECT_EQ(route_command("plugin:dialog|save"), HostCommand::dialog_save);
  EXPECT_EQ(route_command("plugin:window|prevent_close"), HostCommand::window_prevent_close);
  EXPECT_EQ(route_command("plugin:window|destroy"), HostCommand::window_destroy);
  // Names must match exactly: a sibling of a permitted command, another letter case and the bare
  // prefix are all refused.
  for (const char* refused : {"plugin:window|set_size", "plugin:window|close", "plugin:dialog|ask", "plugin:dialog|confirm",
                              "plugin:event|LISTEN", "plugin:shell|open", "plugin:"}) {
    EXPECT_EQ(route_command(refused), HostCommand::refused) << refused;
  }
  EXPECT_EQ(acl_refusal("plugin:window|close"), "Command plugin:window|close not allowed by ACL");
  // A long name is cut so that the page cannot make the refusal as long as it likes. The prefix is
  // 7 characters and 193 more are kept, which gives 200 before the ellipsis.
  EXPECT_EQ(acl_refusal("plugin:" + std::string(1'000'000, 'x')),
            "Command plugin:" + std::string(193, 'x') + "\u2026 not allowed by ACL");
}

TEST_F(BridgeFixture, CommandsWaitForSetupThenAnswerInOrder) {
  bridge.on_page_message(ready_text(), kPage);
  send(invoke_text(1, "get_dashboard"));
  // This command will be refused, yet it waits its turn like the first, so its refusal cannot
  // overtake the answer to request 1.
  send(invoke_text(2, "plugin:window|close"));
  EXPECT_TRUE(handled.empty());
  EXPECT_TRUE(flush().empty());
  bridge.open_commands();
  // Opening runs the waiting commands within the call, before any drain. The refused command does
  // not reach the handler.
  EXPECT_EQ(handled, std::vector<std::string>{"get_dashboard {}"});
  EXPECT_EQ(flush(), (std::vector<std::string>{
                         "window.__CHIPLORE_BRIDGE__._r(1,true,{\"echo\":{}});",
                         "window.__CHIPLORE_BRIDGE__._r(2,false,\"Command plugin:window|close not allowed by ACL\");"}));
}

// A close of the window is put to the page only when the page of now listens
// for it; otherwise nothing would answer and the window closes at once.
TEST_F(BridgeFixture, ACloseAsksOnlyAListeningPageWhichHoldsOrClosesTheWindow) {
  EXPECT_FALSE(bridge.ask_close());  // no page yet
  start();
  EXPECT_FALSE(bridge.ask_close());
  send(invoke_text(1, "plugin:event|listen", R"({"event":"data-updated","target":{"kind":"Any"},"handler":4})"));
  EXPECT_FALSE(bridge.ask_close());
  // This is the second listener of the page, so its event id is 2. The script below names that id
  // and not the handler number 5 sent here.
  send(invoke_text(2, "plugin:event|listen", R"({"event":"close-requested","target":{"kind":"Any"},"handler":5})"));
  flush();
  // A true result also queues the event for the page, which is why it comes first in the scripts
  // below, ahead of both answers.
  EXPECT_TRUE(bridge.ask_close());
  send(invoke_text(3, "plugin:window|prevent_close"));
  send(invoke_text(4, "plugin:window|destroy"));
  EXPECT_EQ(flush(), (std::vector<std::string>{R"(window.__CHIPLORE_BRIDGE__._e("close-requested",[2],null);)",
                                               "window.__CHIPLORE_BRIDGE__._r(3,true,null);",
                                               "window.__CHIPLORE_BRIDGE__._r(4,true,null);"}));
  EXPECT_EQ(backend.window, (std::vector<std::string>{"hold", "close"}));

  bridge.on_page_message(ready_text(), kPage);  // a reload: its page listens for nothing yet
  EXPECT_FALSE(bridge.ask_close());
  // Listener ids go on counting across a reload: this one gets 3, after 1 and 2 of the old page,
  // which is why the next request unlistens 3.
  send(invoke_text(5, "plugin:event|listen", R"({"event":"close-requested","target":{"kind":"Any"},"handler":6})"));
  send(invoke_text(6, "plugin:event|unlisten", R"({"event":"close-requested","eventId":3})"));
  EXPECT_FALSE(bridge.ask_close());
}

TEST_F(BridgeFixture, NothingIsSentBeforeThePageIsReady) {
  // The reverse of start(): commands are open, so the missing "ready" is all that holds the
  // scripts back.
  bridge.open_commands();
  bridge.emit("data-updated", "null");
  EXPECT_TRUE(flush().empty());
  bridge.on_page_message(ready_text(), kPage);
  // No listener yet: an event goes to no one; nothing breaks.
  EXPECT_TRUE(flush().empty());
}

TEST_F(BridgeFixture, EventsReachListenersInOrderAndStopAfterUnlisten) {
  start();
  send(invoke_text(1, "plugin:event|listen", R"({"event":"data-updated","target":{"kind":"Any"},"handler":4})"));
  send(invoke_text(2, "plugin:event|listen", R"({"event":"import-progress","target":{"kind":"Any"},"handler":5})"));
  auto s = flush();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0], "window.__CHIPLORE_BRIDGE__._r(1,true,1);");
  EXPECT_EQ(s[1], "window.__CHIPLORE_BRIDGE__._r(2,true,2);");

  // Emitted in the opposite order to the listeners' registration, so the result shows that scripts
  // follow the order of the emits. The event "unheard" has no listener and yields no script at
  // all.
  bridge.emit("import-progress", R"({"running":true})");
  bridge.emit("data-updated", "null");
  bridge.emit("unheard", "1");
  EXPECT_EQ(flush(), (std::vector<std::string>{
                         R"(window.__CHIPLORE_BRIDGE__._e("import-progress",[2],{"running":true});)",
                         R"(window.__CHIPLORE_BRIDGE__._e("data-updated",[1],null);)"}));

  send(invoke_text(3, "plugin:event|unlisten", R"({"event":"data-updated","eventId":1})"));
  // Removing an id that was not registered still succeeds with null, so a page may unlisten
  // without checking first.
  send(invoke_text(4, "plugin:event|unlisten", R"({"event":"data-updated","eventId":99})"));
  bridge.emit("data-updated", "null");
  EXPECT_EQ(flush(), (std::vector<std::string>{"window.__CHIPLORE_BRIDGE__._r(3,true,null);",
                                               "window.__CHIPLORE_BRIDGE__._r(4,true,null);"}));
}

TEST_F(BridgeFixture, EmitFromThePageKeepsPayloadAndOrder) {
  start();
  send(invoke_text(1, "plugin:event|listen", R"({"event":"ping","target":{"kind":"Any"},"handler":9})"));
  flush();
  // The payload has "b" before "a", and must come back that way rather than with its keys sorted.
  // The event is queued while the command runs, so it goes out ahead of the command's own answer.
  send(invoke_text(2, "plugin:event|emit", R"({"event":"ping","payload":{"b":1,"a":[true,"x"]}})"));
  EXPECT_EQ(flush(), (std::vector<std::string>{R"(window.__CHIPLORE_BRIDGE__._e("ping",[1],{"b":1,"a":[true,"x"]});)",
                                               "window.__CHIPLORE_BRIDGE__._r(2,true,null);"}));
}

TEST_F(BridgeFixture, HostCommandArgumentsAreChecked) {
  start();
  send(invoke_text(1, "plugin:event|listen", R"({"target":{"kind":"Any"},"handler":9})"));
  send(invoke_text(2, "plugin:event|listen", R"({"event":"x","handler":"nine"})"));
  send(invoke_text(3, "plugin:event|unlisten", R"({"event":"x"})"));
  send(invoke_text(4, "plugin:dialog|open", R"({"options":{"multiple":"yes"}})"));
  auto s = flush();
  ASSERT_EQ(s.size(), 4u);
  // One message is compared in full to fix its form; for the others the name of the faulty
  // argument is enough.
  EXPECT_EQ(s[0], "window.__CHIPLORE_BRIDGE__._r(1,false,\"invalid args `event` for command `plugin:event|listen`: "
                  "command plugin:event|listen missing required key event\");");
  EXPECT_NE(s[1].find("invalid args `handler`"), std::string::npos);
  EXPECT_NE(s[2].find("invalid args `eventId`"), std::string::npos);
  EXPECT_NE(s[3].find("invalid args `options` for command `plugin:dialog|open`: multiple"), std::string::npos);
}

// An ignored message has no effect: nothing is handled or answered, and
// another frame's "ready" does not start a new page, which would drop the
// page's listeners.
TEST_F(BridgeFixture, MessagesFromOtherOriginsOrWithoutTheTokenAreIgnored) {
  start();
  // Registered first so that the last step can tell whether one of the ignored "ready" messages
  // started a new page: listener 1 would then be gone.
  send(invoke_text(9, "plugin:event|listen", R"({"event":"x","target":{"kind":"Any"},"handler":4})"));
  EXPECT_EQ(flush(), std::vector<std::string>{"window.__CHIPLORE_BRIDGE__._r(9,true,1);"});
  bridge.on_page_message(invoke_text(1, "get_dashboard"), "http://evil.example/");
  // The scheme is right but the host is not, so comparing schemes alone would not be enough. An
  // empty source address is ignored as well.
  bridge.on_page_message(invoke_text(2, "get_dashboard"), "chiplore://other/index.html");
  bridge.on_page_message(invoke_text(3, "get_dashboard"), "");
  // The page is right and the token wrong. Such a message gets no refusal either, so both the
  // origin and the token must match before anything is answered.
  send(invoke_text(4, "get_dashboard", "{}", "wrong"));
  send("garbage");
  bridge.on_page_message(ready_text(), "http://evil.example/");
  send(std::string("{\"id\":0,\"t\":\"wrong\",\"k\":\"ready\"}\n{}"));
  EXPECT_TRUE(handled.empty());
  EXPECT_TRUE(flush().empty());
  // Without a payload the event carries null. Its arrival at listener 1 shows that the page and
  // its listeners are unchanged.
  send(invoke_text(5, "plugin:event|emit", R"({"event":"x"})"));
  EXPECT_EQ(flush(), (std::vector<std::string>{R"(window.__CHIPLORE_BRIDGE__._e("x",[1],null);)",
                                               "window.__CHIPLORE_BRIDGE__._r(5,true,null);"}));
}

TEST_F(BridgeFixture, UnreadableRequestsFromOurPageAreRefusedNotDropped) {
  start();
  // The header is readable and holds the right token, and only the arguments are broken. The
  // request therefore gets a failed answer, where plain garbage, which shows no token, is ignored.
  send("{\"id\":5,\"t\":\"" + std::string(kToken) + "\",\"k\":\"invoke\",\"cmd\":\"get_config\"}\n{oops");
  auto s = flush();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_TRUE(s[0].starts_with("window.__CHIPLORE_BRIDGE__._r(5,false,\"invalid bridge message: arguments: "));
  EXPECT_TRUE(handled.empty());
}

TEST_F(BridgeFixture, AReloadDropsAnswersAndListenersOfTheOldPage) {
  start();
  ReplyFn late;
  // Keeps the reply instead of calling it, which leaves request 2 open across the reload.
  bridge.set_command_handler([&](std::string_view, std::string_view, ReplyFn reply) { late = std::move(reply); });
  send(invoke_text(1, "plugin:event|listen", R"({"event":"data-updated","target":{"kind":"Any"},"handler":4})"));
  send(invoke_text(2, "get_dashboard"));
  // Clears the answer to the listen request, so that the empty result at the end speaks only of
  // what happened after the reload.
  flush();
  bridge.on_page_message(ready_text(), kPage);  // the new document's script
  // The request belongs to the old page. Its ids could mean something else to the new one, so the
  // answer is dropped, as is the event for the old listener.
  late(CommandReply{true, "{}"});
  bridge.emit("data-updated", "null");
  EXPECT_TRUE(flush().empty());
}

TEST_F(BridgeFixture, AnswersFromOtherThreadsKeepTheirOrderWithEvents) {
  start();
  send(invoke_text(1, "plugin:event|listen", R"({"event":"tick","target":{"kind":"Any"},"handler":1})"));
  flush();
  std::vector<ReplyFn> replies;
  bridge.set_command_handler([&](std::string_view, std::string_view, ReplyFn reply) { replies.push_back(std::move(reply)); });
  // The handler runs within this call, so the reply is stored before the worker starts and reads
  // it.
  send(invoke_text(2, "start_import"));
  std::thread worker([&] {
    for (int i = 0; i < 1000; ++i) bridge.emit("tick", std::to_string(i));
    replies[0](CommandReply{false, "an import is already running"});
  });
  // Must come before flush(): it guarantees that all 1000 events and the reply are queued, and
  // that the recorded lists are used by one thread at a time.
  worker.join();
  auto s = flush();
  ASSERT_EQ(s.size(), 1001u);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(s[i], "window.__CHIPLORE_BRIDGE__._e(\"tick\",[1]," + std::to_string(i) + ");");
  }
  EXPECT_EQ(s[1000], "window.__CHIPLORE_BRIDGE__._r(2,false,\"an import is already running\");");
}

TEST_F(BridgeFixture, DialogsAnswerAPathOrNull) {
  start();
  send(invoke_text(1, "plugin:dialog|save",
                   R"({"options":{"title":"Export Chiplore database","defaultPath":"chiplore-export.sqlite3","filters":[{"name":"SQLite Database","extensions":["sqlite3","db"]}]}})"));
  send(invoke_text(2, "plugin:dialog|open", R"({"options":{"directory":true,"multiple":false}})"));
  send(invoke_text(3, "plugin:dialog|open", R"({"options":{"multiple":true}})"));
  ASSERT_EQ(backend.dialogs.size(), 3u);
  EXPECT_TRUE(backend.dialogs[0].first);
  EXPECT_EQ(backend.dialogs[0].second.title, "Export Chiplore database");
  EXPECT_EQ(backend.dialogs[0].second.default_path, "chiplore-export.sqlite3");
  ASSERT_EQ(backend.dialogs[0].second.filters.size(), 1u);
  EXPECT_EQ(backend.dialogs[0].second.filters[0].extensions, (std::vector<std::string>{"sqlite3", "db"}));
  EXPECT_TRUE(backend.dialogs[1].second.directory);
  // The quotes in this path must be escaped in the answer, or the script would not parse.
  backend.dialog_answers[0]({"/tmp/out \"1\".sqlite3"});
  // An empty list means no path was chosen and becomes null. A single choice answers with a plain
  // string, and a request with "multiple" with an array.
  backend.dialog_answers[1]({});
  backend.dialog_answers[2]({"/a", "/b"});
  EXPECT_EQ(flush(), (std::vector<std::string>{R"(window.__CHIPLORE_BRIDGE__._r(1,true,"/tmp/out \"1\".sqlite3");)",
                                               "window.__CHIPLORE_BRIDGE__._r(2,true,null);",
                                               R"(window.__CHIPLORE_BRIDGE__._r(3,true,["/a","/b"]);)"}));
  send(invoke_text(4, "plugin:dialog|message", R"({"message":"Saved."})"));
  // Checked before flush(): the dialog is asked for while the message is handled, and just the
  // answer waits for the drain.
  EXPECT_EQ(backend.messages, std::vector<std::string>{"Saved."});
  EXPECT_EQ(flush(), std::vector<std::string>{"window.__CHIPLORE_BRIDGE__._r(4,true,null);"});
}

TEST_F(BridgeFixture, AReplyCarriesTheMemberItsRequestDeferredWhenItSucceeded) {
  bridge.set_command_handler([](std::string_view, std::string_view args, ReplyFn reply) {
    if (args.find("fail") != std::string_view::npos) return reply(CommandReply{false, "no dashboard"});
    reply(CommandReply{true, R"({"config":{},"tournaments":[{"id":1}],"sessions":[]})"});
  });
  start();
  send(R"({"id":1,"t":"tok123","k":"invoke","cmd":"get_dashboard","d":"tournaments"})");
  send(invoke_text(2, "get_dashboard"));
  // The newline between header and arguments stands in an ordinary literal, since in a raw one it
  // would be a backslash and an n.
  send(R"({"id":3,"t":"tok123","k":"invoke","cmd":"get_dashboard","d":"tournaments"})" "\n" R"({"fail":true})");
  EXPECT_EQ(flush().size(), 3u);
  // The member goes along with a successful reply only. Request 2 deferred nothing, and request 3
  // failed, so its body is an error text with no such member to find.
  EXPECT_EQ(backend.deferred, (std::vector<std::string>{"tournaments", "", ""}));
}

// A command is offered to send its answer's list ahead when the backend can
// take it and the request defers nothing; its parts go to the backend at
// once, its order with the reply, and nothing more once the page is gone.
TEST_F(BridgeFixture, AnAnswersListGoesAheadWhereTheBackendTakesIt) {
  std::vector<std::string> offers;
  std::function<bool(std::string&)> kept;
  bridge.set_command_handler([&](std::string_view, std::string_view, ReplyFn reply, ListPartSink* ahead) {
    offers.push_back(ahead == nullptr ? "none" : ahead->member + " " + std::to_string(ahead->part_bytes));
    // A null sink means the list has to go in the reply itself, so a handler must test for it
    // before sending parts.
    if (ahead == nullptr) return reply(CommandReply{true, "{}"});
    std::string part = "[{\"id\":1}]";
    EXPECT_TRUE(ahead->send(part));
    // Copied so that it can be called after the handler has returned, as a slow command might do.
    kept = ahead->send;
    reply(CommandReply{true, R"({"tournaments":null})", "[0]"});
  });
  start();
  send(invoke_text(1, "get_dashboard"));  // the backend takes nothing ahead
  backend.member = "tournaments";
  send(invoke_text(2, "get_dashboard"));
  // The backend would take the list, but this request defers that same member, so no sink is
  // offered.
  send(R"({"id":3,"t":"tok123","k":"invoke","cmd":"get_dashboard","d":"tournaments"})");
  EXPECT_EQ(flush().size(), 3u);
  EXPECT_EQ(offers, (std::vector<std::string>{"none", "tournaments 4096", "none"}));
  EXPECT_EQ(backend.ahead, std::vector<std::string>{R"(2 [{"id":1}])"});
  EXPECT_EQ(backend.orders, (std::vector<std::optional<std::string>>{std::nullopt, "[0]", std::nullopt}));

  bridge.on_page_reset();
  std::string late = "[]";
  // Once the page is gone the sink reports false and the part does not reach the backend, whose
  // count stays at 1. A command can take this as the sign to stop sending.
  EXPECT_FALSE(kept(late));
  EXPECT_EQ(backend.ahead.size(), 1u);
}

TEST(BridgeScript, CarriesTheTokenAndDefinesOnlyTheBridge) {
  const std::string s = bridge_script("abc");
  EXPECT_NE(s.find("const TOKEN = \"abc\";"), std::string::npos);
  // The placeholder must be gone entirely; one left over would reach the page as plain text.
  EXPECT_EQ(s.find("@TOKEN@"), std::string::npos);
  EXPECT_NE(s.find("\"__CHIPLORE_BRIDGE__\""), std::string::npos);
  EXPECT_NE(s.find("const PREFETCH = [];"), std::string::npos);
  EXPECT_NE(s.find("const DEFERRED = \"\";"), std::string::npos);
  EXPECT_NE(bridge_script("abc", {}, "tournaments").find("const DEFERRED = \"tournaments\";"), std::string::npos);

  const std::vector<std::string> first{"get_dashboard"};
  const std::string early = bridge_script("abc", first);
  EXPECT_NE(early.find("const PREFETCH = [\"get_dashboard\"];"), std::string::npos);
  // "ready" starts a new page for the host, whose answers to an older page
  // are dropped: the early requests must follow it.
  const auto ready = early.find("k: \"ready\"");
  // Both searches use the script's literal text, so a change of its spacing or names has to be
  // repeated here.
  const auto asked = early.find("send(command, {}");
  ASSERT_NE(ready, std::string::npos);
  // Needed before the comparison: npos is the largest value, so a missing request would otherwise
  // count as coming after "ready".
  ASSERT_NE(asked, std::string::npos);
  EXPECT_LT(ready, asked);
}

TEST(Origin, IsSchemeAndHost) {
  // The path and query are dropped, so every page of the app has one origin. A port is kept, as
  // the next two checks show, and an address without a host gives an empty string, which cannot
  // equal the app's origin.
  EXPECT_EQ(origin_of("chiplore://app/index.html?view=import"), "chiplore://app");
  EXPECT_EQ(origin_of("http://127.0.0.1:1420/"), "http://127.0.0.1:1420");
  EXPECT_EQ(origin_of("http://127.0.0.1:1420"), "http://127.0.0.1:1420");
  EXPECT_EQ(origin_of("about:blank"), "");
}

TEST(LargeReplyText, AcceptsWellFormedUtf8WithoutNulOnly) {
  // Long enough that a check working in whole words passes over many of them before it meets the
  // odd bytes placed after or between these runs.
  const std::string ascii(4096, 'a');
  struct Case {
    std::string text;
    bool ok;
  };
  // The row with "abc" gives its length, because a string made from the bare literal would end at
  // the NUL and lose the byte under test.
  const Case cases[] = {
      {"", true},
      {ascii, true},
      {ascii + "caf\xC3\xA9 \xE2\x82\xAC" + ascii + "\xF0\x9F\x82\xA1", true},  // é, €, a playing card
      {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", true},             // non-ASCII only, across words
      {ascii + std::string(1, '\0') + ascii, false},
      {std::string("abc\0", 4), false},                                      // in the short tail
      {ascii + "\xC3", false},                                               // cut sequence at the end
      {ascii + "\xC3(" + ascii, false},                                      // cut by an ASCII byte
      {ascii + "\xC0\xAF", false},                                           // overlong
      {ascii + "\xED\xA0\x80", false},                                       // a surrogate
      {ascii + "\xF4\x90\x80\x80", false},                                   // above U+10FFFF
      {ascii + "\xFF", false},
  };
  for (const Case& c : cases) {
    // At every alignment, so both the word steps and the byte steps see each case.
    for (std::size_t shift = 0; shift < 8; ++shift) {
      // The spaces are valid text, so they move the case by 0 to 7 bytes without changing the
      // expected result.
      const std::string text = std::string(shift, ' ') + c.text;
      EXPECT_EQ(is_nul_free_utf8(text), c.ok) << shift << ": " << c.text.substr(c.text.size() > 8 ? 4090 : 0);
    }
  }
}
