// The boundary readers and writers against layouts built by the host emulator.
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string_view>

#include "boundary/arrays.h"
#include "boundary/callbacks.h"
#include "boundary/host_objects.h"
#include "boundary/rc_header.h"
#include "boundary/strings.h"
#include "tests/host_emulator/host_emulator.h"

namespace qv::boundary {
namespace {

using host::Arena;

// ReadString takes the length from the string's header, so the zero byte inside `with_zero`
// survives. A null pointer and an empty block both read as "". ReadPChar stops at the first zero.
TEST(BoundaryStringsTest, EightBitForms) {
  Arena arena;
  const std::string with_zero("a\0b\xCB\xCE", 5);
  EXPECT_EQ(ReadString(arena.String(with_zero)), with_zero);
  EXPECT_EQ(ReadString(arena.StringBlock("")), "");
  EXPECT_EQ(ReadString(nullptr), "");
  EXPECT_EQ(ReadPChar(arena.PChar("abc")), "abc");
  EXPECT_EQ(ReadPChar(nullptr), "");

  char* negative = arena.String("xyz");
  HeaderOf(negative)->length = -5;  // never trusted
  EXPECT_EQ(ReadString(negative), "");
  HeaderOf(negative)->length = 3;

  // NewString copies the bytes into a new host string with a reference count of 1 and a zero byte
  // after the data. The caller releases it with ReleaseString.
  char* made = NewString(with_zero);
  EXPECT_EQ(host::AnsiText(made), with_zero);
  EXPECT_EQ(host::RefCount(made), 1);
  EXPECT_EQ(made[5], '\0');
  ReleaseString(made);
  // Empty text allocates nothing and gives a null pointer, which ReadString reads as "".
  EXPECT_EQ(NewString(""), nullptr);
}

TEST(BoundaryStringsTest, WideForms) {
  Arena arena;
  EXPECT_EQ(ReadBstr(arena.Bstr(u"宋体x")), u"宋体x");
  EXPECT_EQ(ReadBstrAsAnsi(arena.Bstr(u"宋体")), "\xCB\xCE\xCC\xE5");
  EXPECT_EQ(ReadBstr(arena.Bstr(u"")), u"");
  EXPECT_EQ(ReadBstr(nullptr), u"");
  EXPECT_EQ(ReadWideString(arena.WideString(u"SC15")), u"SC15");
  EXPECT_EQ(ReadWideString(nullptr), u"");

  // AssignWideString releases the old string and stores the new one. HeaderCount(field) is the
  // character count, with a zero after it, and assigning "" leaves a null pointer.
  char16_t* field = nullptr;
  AssignWideString(&field, u"TJ");
  AssignWideString(&field, u"AZ");  // the first is released (LeakSanitizer would see it)
  EXPECT_EQ(host::WideText(field), u"AZ");
  EXPECT_EQ(host::HeaderCount(field), 2);
  EXPECT_EQ(field[2], u'\0');
  AssignWideString(&field, u"");
  EXPECT_EQ(field, nullptr);

  char* ansi = nullptr;
  AssignString(&ansi, "abc");
  EXPECT_EQ(host::AnsiText(ansi), "abc");
  ReleaseString(ansi);
}

TEST(BoundaryArraysTest, OpenArrays) {
  const int32_t values[] = {5, 6, 7};
  // The second argument is the highest index, not a count, so 2 reads three items. -1 reads none,
  // and a null pointer reads none whatever the index.
  EXPECT_EQ(ReadOpenArray(values, 2).size(), 3u);
  EXPECT_EQ(ReadOpenArray(values, -1).size(), 0u);
  EXPECT_EQ(ReadOpenArray<int32_t>(nullptr, 4).size(), 0u);
  const char chars[] = {'a', 'b', '\0', 'c'};
  // With the highest index 3, the read still stops at the zero byte and gives "ab". Index 1 also
  // gives "ab", and index 0 gives "a".
  EXPECT_EQ(ReadCharArray(chars, 3), "ab");
  EXPECT_EQ(ReadCharArray(chars, 1), "ab");
  EXPECT_EQ(ReadCharArray(chars, 0), "a");
  EXPECT_EQ(ReadCharArray(nullptr, -1), "");
}

// A callee as the exports are written: holds a reference for the call, may fail midway.
int32_t SumRows(int32_t* array, bool fail) {
  // DynArrayRef adds a reference for its lifetime, so the count is 2 inside the call, and its
  // destructor gives the reference back on the throwing path too.
  DynArrayRef<int32_t> held(array);
  if (array) {
    EXPECT_EQ(host::RefCount(array), 2);
  }
  if (fail) throw std::runtime_error("fails midway");
  int32_t sum = 0;
  for (int32_t v : held.items()) sum += v;
  return sum;
}

TEST(BoundaryArraysTest, DynamicArrayReferenceIsReleasedOnEveryPath) {
  Arena arena;
  int32_t* array = arena.DynArray<int32_t>({1, 2, 3});
  ASSERT_EQ(host::RefCount(array), 1);
  EXPECT_EQ(SumRows(array, false), 6);
  EXPECT_EQ(host::RefCount(array), 1);
  EXPECT_THROW(SumRows(array, true), std::runtime_error);
  EXPECT_EQ(host::RefCount(array), 1);
  EXPECT_EQ(SumRows(nullptr, false), 0);

  HeaderOf(array)->length = -1;  // a negative count reads as empty
  EXPECT_EQ(SumRows(array, false), 0);
  HeaderOf(array)->length = 3;

  // A count of -1 is neither raised nor lowered by a DynArrayRef.
  HeaderOf(array)->ref_count = -1;  // a constant is not counted
  { DynArrayRef<int32_t> held(array); }
  EXPECT_EQ(host::RefCount(array), -1);
  HeaderOf(array)->ref_count = 1;
}

TEST(BoundaryObjectsTest, ListsAndStringLists) {
  Arena arena;
  auto* list = reinterpret_cast<HostList*>(arena.NewList());
  EXPECT_TRUE(ListItems(list).empty());
  EXPECT_TRUE(ListItems(nullptr).empty());
  int items[100];
  // Appending 100 items makes the list grow, and every pointer is kept in order.
  for (int& i : items) ListAppend(list, &i);
  ASSERT_EQ(list->count, 100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(list->items[i], &items[i]);

  // A host list with exactly two slots grows without writing past them.
  int a = 0, b = 0, c = 0;
  auto* two = reinterpret_cast<HostList*>(arena.NewList({&a, &b}));
  ListAppend(two, &c);
  EXPECT_EQ(ListItems(two).size(), 3u);
  EXPECT_EQ(two->items[2], &c);

  auto* strings = reinterpret_cast<HostList*>(arena.StringList({"a.txt", "", "b\xCB\xCE"}));
  EXPECT_EQ(ReadStringList(strings), (std::vector<std::string>{"a.txt", "", "b\xCB\xCE"}));
  // A negative count reads as an empty list.
  strings->count = -3;
  EXPECT_TRUE(ReadStringList(strings).empty());
  strings->count = 3;
}

// The initial -1 is a percent no call passes, so a callback that never ran is visible.
double g_last_percent = -1;
void QV_STDCALL Progress(double percent) { g_last_percent = percent; }

TEST(BoundaryCallbacksTest, FlagsAndProgress) {
  EXPECT_TRUE(ReadFlag(1));
  // ReadFlag looks only at the low byte, so 0xFFFFFF01 is true. ReadIntFlag treats any non-zero
  // value as true.
  EXPECT_FALSE(ReadFlag(0x100));  // only the low byte counts
  EXPECT_TRUE(ReadFlag(static_cast<int32_t>(0xFFFFFF01)));
  EXPECT_TRUE(ReadIntFlag(0x100));
  EXPECT_FALSE(ReadIntFlag(0));
  // A null callback is accepted and nothing is called.
  ReportProgress(nullptr, 50);
  ReportProgress(&Progress, 42.5);
  EXPECT_EQ(g_last_percent, 42.5);
}

TEST(BoundaryLimitsTest, TextsBeyondTheThirtyTwoBitCountAreRefused) {
  // Views only: the refusal comes before a byte of them is read.
  static const char narrow[1] = {'x'};
  static const char16_t wide[1] = {u'x'};
  // This is one past INT32_MAX, the largest length a 32-bit count can hold.
  const size_t too_long = static_cast<size_t>(INT32_MAX) + 1;
  EXPECT_THROW(NewString(std::string_view(narrow, too_long)), std::length_error);
  EXPECT_THROW(NewWideString(std::u16string_view(wide, too_long)), std::length_error);
  char* field = NewString("kept");
  EXPECT_THROW(AssignString(&field, std::string_view(narrow, too_long)), std::length_error);
  // A refused assignment leaves the field's old string in place.
  EXPECT_EQ(host::AnsiText(field), "kept");
  ReleaseString(field);
}

TEST(BoundaryLimitsTest, ReferenceCountAtItsLimitIsLeftAlone) {
  Arena arena;
  int32_t* array = arena.DynArray<int32_t>({4, 5});
  // A count of INT32_MAX cannot be raised without overflow, and INT32_MAX - 1 can be raised once.
  // After each release the count must be back where it started.
  for (int32_t count : {INT32_MAX, INT32_MAX - 1, 1, -1}) {
    HeaderOf(array)->ref_count = count;
    {
      DynArrayRef<int32_t> held(array);
      EXPECT_EQ(held.size(), 2u);
      EXPECT_GE(host::RefCount(array), count) << count;  // never wrapped to negative
    }
    EXPECT_EQ(host::RefCount(array), count);
  }
  HeaderOf(array)->ref_count = 1;
}

TEST(BoundaryLimitsTest, AppendingToAMissingOrFullListThrows) {
  int item = 0;
  // A null list throws invalid_argument. A list whose count is at INT32_MAX cannot take one more
  // item.
  EXPECT_THROW(ListAppend(nullptr, &item), std::invalid_argument);
  Arena arena;
  auto* list = reinterpret_cast<HostList*>(arena.NewList({&item}));
  void** items = list->items;
  list->count = INT32_MAX;  // as far as the count goes (the array is not read)
  EXPECT_THROW(ListAppend(list, &item), std::length_error);
  // After the throw, both the count and the items pointer are unchanged.
  EXPECT_EQ(list->count, INT32_MAX);
  EXPECT_EQ(list->items, items);
  list->count = 1;
}

}  // namespace
}  // namespace qv::boundary
