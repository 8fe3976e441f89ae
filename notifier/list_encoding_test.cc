#include "notifier/list_encoding.h"

#include <gtest/gtest.h>
#include <libxml/encoding.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/code_page.h"
#include "tests/support/double_byte_table.h"

namespace qv::notifier {
namespace {

using Convert = int (*)(unsigned char*, int*, const unsigned char*, int*);

struct Outcome {
  std::string written;
  std::string left;  // what was never taken
  int last = 0;      // the last call's result
};

// Feeds `text` to `convert` as libxml2 does: the input grows by `piece` bytes a call, what was
// not taken is offered again, and each call gets `room` bytes to write into.
Outcome Feed(Convert convert, std::string_view text, size_t piece, size_t room) {
  Outcome o;
  std::string pending;
  size_t pos = 0;
  while (true) {
    const size_t take = std::min(piece, text.size() - pos);
    pending.append(text.substr(pos, take));
    pos += take;
    if (pending.empty()) break;
    std::string buffer(room, '\0');
    int outlen = static_cast<int>(room);
    int inlen = static_cast<int>(pending.size());
    o.last = convert(reinterpret_cast<unsigned char*>(buffer.data()), &outlen,
                     reinterpret_cast<const unsigned char*>(pending.data()), &inlen);
    o.written.append(buffer.data(), static_cast<size_t>(outlen));
    pending.erase(0, static_cast<size_t>(inlen));
    if (o.last < -1 || (take == 0 && inlen == 0)) break;
  }
  o.left = pending;
  return o;
}

xmlCharEncodingHandler* Handler(const char* name) {
  RegisterListEncoding();
  xmlCharEncodingHandler* h = xmlFindCharEncodingHandler(name);
  EXPECT_NE(h, nullptr) << name;
  return h;
}

// Every name the lists may declare reaches the handler, and text cut anywhere (by the input's
// pieces or by the room to write) comes out as the whole text converted at once.
TEST(ListEncodingTest, CutTextConvertsWhole) {
  const std::string utf8 = "a " + qv::testing::DoubleByteAll(true) + "中文镕<x>&" + "z";
  const std::string ansi = platform::Ansi(utf8);
  struct Cut {
    size_t piece;
    size_t room;
  } cuts[] = {{1, 4}, {2, 4}, {3, 5}, {5, 7}, {7, 64}, {4096, 4}, {4096, 4096}};
  for (const char* name : {"GB2312", "gb2312", "GBK", "CP936"}) {
    xmlCharEncodingHandler* h = Handler(name);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->input, nullptr);
    ASSERT_NE(h->output, nullptr);
    for (const Cut& cut : cuts) {
      SCOPED_TRACE(std::string(name) + " piece " + std::to_string(cut.piece) + " room " +
                   std::to_string(cut.room));
      const Outcome in = Feed(h->input, ansi, cut.piece, cut.room);
      EXPECT_EQ(in.written, utf8);
      EXPECT_EQ(in.left, "");
      EXPECT_GE(in.last, 0);
      const Outcome out = Feed(h->output, utf8, cut.piece, cut.room);
      EXPECT_EQ(out.written, ansi);
      EXPECT_EQ(out.left, "");
      EXPECT_GE(out.last, 0);
    }
  }
}

// A character without a form in the target stops the conversion right before it, with what
// came before written and counted (libxml2 reports the input there, and writes output
// characters as references); a character the text ends inside of is left untaken.
TEST(ListEncodingTest, StopsAtTheFirstCharacterWithoutAForm) {
  xmlCharEncodingHandler* h = Handler("GB2312");
  ASSERT_NE(h, nullptr);
  struct Case {
    const char* name;
    Convert convert;
    std::string text;
    int result;
    std::string written;
    int taken;
  } cases[] = {
      {"byte 0xFF in CP936", h->input, "ab" + platform::Ansi("中") + "\xFF" + "cd", -2,
       "ab中", 4},
      {"a lead byte and a control byte", h->input, "a\x81\x01", -2, "a", 1},
      {"a lead byte at the end", h->input, "a" + platform::Ansi("中") + "\xB0", 4, "a中", 3},
      {"a character outside the code page", h->output, "x中\xF0\x9F\x98\x80y", -2,
       "x" + platform::Ansi("中"), 4},
      {"a byte that starts no UTF-8 character", h->output, "x\x80y", -2, "x", 1},
      {"a UTF-8 character cut at the end", h->output, "x\xE4\xB8", 1, "x", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string buffer(256, '\0');
    int outlen = 256;
    int inlen = static_cast<int>(c.text.size());
    const int result = c.convert(reinterpret_cast<unsigned char*>(buffer.data()), &outlen,
                                 reinterpret_cast<const unsigned char*>(c.text.data()), &inlen);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(buffer.substr(0, static_cast<size_t>(outlen)), c.written);
    EXPECT_EQ(inlen, c.taken);
  }
}

}  // namespace
}  // namespace qv::notifier
