/*
 * Builds the host's result for each standard entry whose code is "SC15". ReadFlags turns the
 * entry's sub-kind list into three flags. BuildStandard then asks the host allocator for a
 * standard item and, for each table from SubKinds, appends one range item to the standard item. It
 * also appends one code item per index in that range of Codes, carrying that sub-kind's flag.
 * Items come from the host's `allocate`, and the lists grow through ListAppend. The first missing
 * item stops the walk.
 */
#include "codelyn/bc_list.h"

#include <array>
#include <string>

#include "boundary/strings.h"
#include "codelyn/debh.h"

namespace qv::codelyn {
namespace {

using boundary::HostCodeItem;
using boundary::HostRangeItem;
using boundary::HostStandardEntry;
using boundary::HostStandardItem;
using boundary::HostSubKindEntry;

// ASCII letters only, as the host compares codes.
std::u16string UpperAscii(std::u16string text) {
  for (char16_t& c : text) {
    // UTF-16 units outside a–z, including non-ASCII ones, are left as they are.
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return text;
}

// The flags of "TJ", "AZ", "YL" from the entry's sub-kinds; the last entry of a kind wins.
std::array<bool, 3> ReadFlags(const HostStandardEntry* entry) {
  std::array<bool, 3> flags{};
  const auto& tables = SubKinds();
  // An entry with no sub-kind list yields no items, so all three flags stay false.
  for (void* item : boundary::ListItems(entry->kinds)) {
    const auto* sub = static_cast<const HostSubKindEntry*>(item);
    if (sub == nullptr) continue;
    const std::u16string kind = UpperAscii(boundary::ReadWideString(sub->kind));
    for (size_t i = 0; i < tables.size(); ++i) {
      // Only bit 0 of `options` counts, and a later sub-kind entry of the same kind overwrites an
      // earlier one.
      if (kind == tables[i].kind) flags[i] = (sub->options & 1) != 0;
    }
  }
  return flags;
}

// Builds one complete standard item; null when the allocator gave no item.
HostStandardItem* BuildStandard(const HostStandardEntry* entry, boundary::AllocateItem allocate) {
  auto* standard = static_cast<HostStandardItem*>(allocate(boundary::kStandardItem));
  // The item must come with its range and code lists, because the loop below appends to both.
  if (standard == nullptr || standard->ranges == nullptr || standard->codes == nullptr) {
    return nullptr;
  }
  boundary::AssignWideString(&standard->code, u"SC15");
  const std::array<bool, 3> flags = ReadFlags(entry);
  const auto& tables = SubKinds();
  const auto& codes = Codes();
  for (size_t i = 0; i < tables.size(); ++i) {
    const SubKindTable& table = tables[i];
    auto* range = static_cast<HostRangeItem*>(allocate(boundary::kRangeItem));
    // Returning null here means the partly filled standard item is never appended to the result.
    if (range == nullptr) return nullptr;
    boundary::AssignWideString(&range->kind, table.kind);
    boundary::AssignWideString(&range->letter, table.letter);
    range->first = table.first;
    range->last = table.last;
    boundary::ListAppend(standard->ranges, range);
    // The tables split 0..161 into 88, 17 and 57 codes, so each standard item gets 162 code items.
    for (int c = table.first; c <= table.last; ++c) {
      auto* code = static_cast<HostCodeItem*>(allocate(boundary::kCodeItem));
      if (code == nullptr) return nullptr;
      // `c` stays within Codes(), because the three tables cover indices 0 to 161 exactly.
      boundary::AssignWideString(&code->code, codes[static_cast<size_t>(c)]);
      code->flag = flags[i] ? 1 : 0;
      boundary::ListAppend(standard->codes, code);
    }
  }
  return standard;
}

}  // namespace

bool LoadBcList(const boundary::HostList* standards, boundary::HostList* result,
                boundary::AllocateItem allocate) {
  // A null `standards` gives no items, so the call then returns true with nothing appended.
  if (result == nullptr || allocate == nullptr) return false;
  for (void* item : boundary::ListItems(standards)) {
    const auto* entry = static_cast<const HostStandardEntry*>(item);
    // The code is upper-cased first, so "sc15" also matches.
    if (entry == nullptr || UpperAscii(boundary::ReadWideString(entry->code)) != u"SC15") {
      continue;
    }
    HostStandardItem* standard = BuildStandard(entry, allocate);
    // Stops at the first failure; standard items appended earlier stay in the result.
    if (standard == nullptr) return false;
    boundary::ListAppend(result, standard);
  }
  return true;
}

}  // namespace qv::codelyn
