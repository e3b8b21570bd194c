// The large-answer messages and their memory files as the web process reads
// what the host wrote.
#include "answer_messages.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "memory_file.hpp"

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
  read_back(msg::DeferredReply{3, 100, "tournaments", kBig}, [&](const msg::DeferredReply& m) {
    EXPECT_EQ(m.id, 3);
    EXPECT_EQ(m.size, 100u);
    EXPECT_EQ(std::string(m.member), "tournaments");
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

using chiplore::webview::kFileUnreadable;
using chiplore::webview::kTextUnterminated;
using chiplore::webview::map_memory_file;
using chiplore::webview::write_memory_file;

// Each message's file as the host writes it from its pieces and the web
// process maps it by the sizes the message carries: every text where the
// reader looks for it, whole, and followed by its NUL.
TEST(AnswerMessages, TheWriterAndTheReaderAgreeOnEachFile) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> pieces;  // per text
    std::vector<std::string> texts;                // what the reader finds
  };
  const std::vector<Case> cases = {
      {"an answer whole", {{R"({"a":[1,2]})"}}, {R"({"a":[1,2]})"}},
      {"a deferred member, null in its place",
       {{R"({"t":)", "null", R"(,"s":1})"}, {R"([{"i":1}])"}},
       {R"({"t":null,"s":1})", R"([{"i":1}])"}},
      {"an empty deferred member", {{"{}"}, {""}}, {"{}", ""}},
      {"an empty answer before its order", {{""}, {"[1,0]"}}, {"", "[1,0]"}},
      {"a part of a list", {{R"([{"i":1},)", R"({"i":2}])"}}, {R"([{"i":1},{"i":2}])"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto check = [&](auto file, auto layout_of) {
      ASSERT_TRUE(file.has_value());
      const auto layout = layout_of(file->layout);
      EXPECT_EQ(layout.sizes, file->layout.sizes);
      auto mapped = map_memory_file(file->fd, layout);
      ASSERT_TRUE(mapped.has_value()) << mapped.error();
      for (std::size_t i = 0; i < c.texts.size(); ++i) {
        EXPECT_EQ(mapped->view(i), c.texts[i]);
        EXPECT_EQ(std::strlen(mapped->text(i)), c.texts[i].size());
      }
    };
    if (c.pieces.size() == 1) {
      const auto& p = c.pieces[0];
      const auto file = p.size() == 1 ? write_memory_file<1>({{{p[0]}}}) : write_memory_file<1>({{{p[0], p[1]}}});
      check(file, [](const msg::FileLayout<1>& l) {
        // Read back through the message that names its size, as a part or a whole answer.
        return msg::WholeReply{1, l.sizes[0]}.layout();
      });
      check(p.size() == 1 ? write_memory_file<1>({{{p[0]}}}) : write_memory_file<1>({{{p[0], p[1]}}}),
            [](const msg::FileLayout<1>& l) { return msg::ReplyPart{1, 2, l.sizes[0]}.layout(); });
    } else {
      const auto& a = c.pieces[0];
      const auto& b = c.pieces[1];
      auto write = [&] {
        return a.size() == 3 ? write_memory_file<2>({{{a[0], a[1], a[2]}, {b[0]}}})
                             : write_memory_file<2>({{{a[0]}, {b[0]}}});
      };
      check(write(), [](const msg::FileLayout<2>& l) {
        return msg::DeferredReply{1, l.sizes[0], "t", l.sizes[1]}.layout();
      });
      check(write(), [](const msg::FileLayout<2>& l) {
        return msg::AheadReply{1, 2, "t", l.sizes[0], l.sizes[1]}.layout();
      });
    }
  }
}

// A file that does not hold what its message says is not read: shorter than
// the message's sizes, a text not followed by a NUL where its size ends, sizes
// past what a mapping holds, no file.
TEST(AnswerMessages, AFileThatDoesNotMatchItsMessageIsRefused) {
  struct Case {
    const char* what;
    msg::FileLayout<2> read_as;  // of the file "ab", NUL, "cd", NUL
    const char* error;
  };
  const std::vector<Case> cases = {
      {"shorter", {{2, 3}}, kFileUnreadable},
      {"the first text longer", {{1, 2}}, kTextUnterminated},
      {"the second text longer", {{2, 1}}, kTextUnterminated},
      {"sizes past a mapping", {{G_MAXUINT64 - 1, 1}}, kFileUnreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto file = write_memory_file<2>({{{"ab"}, {"cd"}}});
    ASSERT_TRUE(file.has_value());
    const auto mapped = map_memory_file(file->fd, c.read_as);
    ASSERT_FALSE(mapped.has_value());
    EXPECT_STREQ(mapped.error(), c.error);
  }
  const auto none = map_memory_file(-1, msg::FileLayout<1>{{0}});
  ASSERT_FALSE(none.has_value());
  EXPECT_STREQ(none.error(), kFileUnreadable);
}

}  // namespace
