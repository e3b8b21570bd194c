// The large-answer messages as the web process reads what the host wrote.
#include "answer_messages.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace msg = chiplore::webview::answer_messages;

// Reads what `sent` packs as a Message, the parameters let go after `check`.
template <class Message, class Check>
void read_back(const Message& sent, Check check) {
  GVariant* params = g_variant_ref_sink(msg::pack(sent));
  const auto read = msg::read_params<Message>(params);
  ASSERT_TRUE(read.has_value()) << Message::kName;
  check(*read);
  g_variant_unref(params);
}

// Every field comes back as it was sent, also sizes past 4 GiB and ids past
// 32 bits; parameters of another message's type are not read as this one.
TEST(AnswerMessages, EachIsReadAsTheHostWroteIt) {
  constexpr guint64 kBig = (guint64{5} << 32) + 7;
  read_back(msg::WholeReply{9007199254740991.0, kBig}, [&](const msg::WholeReply& m) {
    EXPECT_EQ(m.id, 9007199254740991.0);
    EXPECT_EQ(m.size, kBig);
  });
  read_back(msg::DeferredReply{3, 100, "tournaments", 101, kBig}, [&](const msg::DeferredReply& m) {
    EXPECT_EQ(m.id, 3);
    EXPECT_EQ(m.size, 100u);
    EXPECT_EQ(std::string(m.member), "tournaments");
    EXPECT_EQ(m.offset, 101u);
    EXPECT_EQ(m.member_size, kBig);
  });
  read_back(msg::ReplyPart{kBig, 4, 1u << 20}, [&](const msg::ReplyPart& m) {
    EXPECT_EQ(m.epoch, kBig);
    EXPECT_EQ(m.id, 4);
    EXPECT_EQ(m.size, 1u << 20);
  });
  read_back(msg::AheadReply{2, 5, "tournaments", 200, kBig}, [&](const msg::AheadReply& m) {
    EXPECT_EQ(m.epoch, 2u);
    EXPECT_EQ(m.id, 5);
    EXPECT_EQ(std::string(m.member), "tournaments");
    EXPECT_EQ(m.size, 200u);
    EXPECT_EQ(m.order_size, kBig);
  });
  read_back(msg::PartsDropped{kBig, 6}, [&](const msg::PartsDropped& m) {
    EXPECT_EQ(m.epoch, kBig);
    EXPECT_EQ(m.id, 6);
  });

  GVariant* whole = g_variant_ref_sink(msg::pack(msg::WholeReply{1, 2}));
  EXPECT_FALSE(msg::read_params<msg::DeferredReply>(whole));
  EXPECT_FALSE(msg::read_params<msg::PartsDropped>(whole));
  GVariant* part = g_variant_ref_sink(msg::pack(msg::ReplyPart{1, 2, 3}));
  EXPECT_FALSE(msg::read_params<msg::WholeReply>(part));
  EXPECT_FALSE(msg::read_params<msg::AheadReply>(nullptr));
  g_variant_unref(part);
  g_variant_unref(whole);
}

}  // namespace
