/*
 * Builds the host's list of standard entries in arena memory, calls the library's loadBcLst export
 * with that list, the address of a result variable and an allocate callback, and reads back what
 * the library filled in. The callback takes only a kind, so Call parks the arena, the host's item
 * record and an allocation budget in thread-local globals for the length of the call. Allocate
 * reads them to build each item and record it with its kind. The destructor walks that record to
 * release the strings the library stored, and Result walks result_ through the same layouts.
 */
#include "tests/host_emulator/codelyn_host.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace qv::host {
namespace {

// Host layouts of the objects involved (class word, then fields with natural alignment).
struct StandardEntry {
  void* cls;
  int32_t a, b;
  char16_t* code;
  int32_t c;
  List* kinds;
};
struct SubKindEntry {
  void* cls;
  int32_t a;
  char16_t* kind;
  int32_t b, c;
  int32_t options;
};
struct StandardItem {
  void* cls;
  char16_t* code;
  List* ranges;
  List* codes;
};
struct RangeItem {
  void* cls;
  char16_t* kind;
  char16_t* letter;
  int32_t first, last;
};
struct CodeItem {
  void* cls;
  char16_t* code;
  uint8_t flag;
};
using boundary::ByWidth;
// Each pair of values matches 4-byte and 8-byte pointers: code follows the class word and two
// int32 fields, so it lies at 4+8=12 or 8+8=16, and kinds lies at 12+4+4=20 or 16+8+4=28, padded
// to 32.
static_assert(offsetof(StandardEntry, code) == ByWidth(12, 16));
static_assert(offsetof(StandardEntry, kinds) == ByWidth(20, 32));
static_assert(offsetof(SubKindEntry, kind) == ByWidth(8, 16));
static_assert(offsetof(SubKindEntry, options) == ByWidth(20, 32));
static_assert(offsetof(StandardItem, codes) == ByWidth(12, 24));
static_assert(offsetof(RangeItem, first) == ByWidth(12, 24));
static_assert(offsetof(RangeItem, last) == ByWidth(16, 28));
static_assert(offsetof(CodeItem, flag) == ByWidth(8, 16));

// The allocate callback has no context argument: the host in a call is kept here.
thread_local Arena* g_arena = nullptr;
// Points at the calling host's items_, so items the library asked for are recorded even if they
// never reach a list.
thread_local std::vector<std::pair<int32_t, void*>>* g_items = nullptr;
thread_local int g_allocations = 0;
// A negative value means no limit.
thread_local int g_fail_after = -1;
// Not thread_local, so allocations() reads the count of the last call made on any thread.
int g_last_allocations = 0;

// The budget is checked before the count rises. With fail_after 2, calls 1 and 2 succeed, call 3
// returns null and the count stays at 2. An unknown kind returns null but still counts.
void* Allocate(int32_t kind) {
  if (g_fail_after >= 0 && g_allocations >= g_fail_after) return nullptr;
  ++g_allocations;
  void* item = nullptr;
  switch (kind) {
    case 1: {
      auto* standard = g_arena->Object<StandardItem>();
      // A standard item comes with two empty lists so the library can append ranges and codes to
      // it.
      standard->ranges = g_arena->NewList();
      standard->codes = g_arena->NewList();
      item = standard;
      break;
    }
    case 2: item = g_arena->Object<RangeItem>(); break;
    case 3: item = g_arena->Object<CodeItem>(); break;
    default: return nullptr;
  }
  // Only created items are recorded, so the destructor never sees a null pointer or an unknown
  // kind.
  g_items->emplace_back(kind, item);
  return item;
}

}  // namespace

CodelynHost::CodelynHost(const Deliverable& codelyn)
    : load_(codelyn.Export<LoadBcLst>("loadBcLst")), result_(arena_.NewList()) {}

// Kind 3 falls to the last branch; no other kind is ever recorded.
CodelynHost::~CodelynHost() {
  // The host releases the strings the library stored in every item it allocated, also in
  // items of an interrupted call that reached no list.
  for (const auto& [kind, p] : items_) {
    if (kind == 1) {
      ReleaseLibraryString(static_cast<StandardItem*>(p)->code);
    } else if (kind == 2) {
      ReleaseLibraryString(static_cast<RangeItem*>(p)->kind);
      ReleaseLibraryString(static_cast<RangeItem*>(p)->letter);
    } else {
      ReleaseLibraryString(static_cast<CodeItem*>(p)->code);
    }
  }
}

bool CodelynHost::Load(const std::vector<Standard>& standards, int fail_after) {
  // The library writes the result list through this address, so result_ may be replaced by the
  // call.
  return Call(standards, fail_after, reinterpret_cast<void**>(&result_));
}

bool CodelynHost::LoadInto(const std::vector<Standard>& standards, void** result) {
  return Call(standards, -1, result);
}

// Empty codes and kinds become null pointers, because WideString returns null for empty text.
bool CodelynHost::Call(const std::vector<Standard>& standards, int fail_after, void** result) {
  std::vector<void*> entries;
  for (const Standard& s : standards) {
    auto* entry = arena_.Object<StandardEntry>();
    entry->code = arena_.WideString(s.code);
    std::vector<void*> kinds;
    for (const SubKind& k : s.kinds) {
      auto* sub = arena_.Object<SubKindEntry>();
      sub->kind = arena_.WideString(k.kind);
      sub->options = k.options;
      kinds.push_back(sub);
    }
    entry->kinds = arena_.NewList(kinds);
    entries.push_back(entry);
  }
  List* list = arena_.NewList(entries);
  g_arena = &arena_;
  g_items = &items_;
  g_allocations = 0;
  g_fail_after = fail_after;
  // The globals must be set before this call, since Allocate dereferences g_arena and g_items.
  const int32_t ok = load_(list, result, &Allocate);
  // Copied before the reset so the count outlives the call; g_fail_after is left as it was until
  // the next Call sets it.
  g_last_allocations = g_allocations;
  g_arena = nullptr;
  g_items = nullptr;
  // Only the low byte carries the Boolean, so a return of 0x100 reads as false.
  return (ok & 0xFF) != 0;
}

int CodelynHost::allocations() const { return g_last_allocations; }

// Every item in result_ is read as a StandardItem; null strings read as empty text through
// WideText.
std::vector<ReadStandard> CodelynHost::Result() const {
  std::vector<ReadStandard> out;
  for (int i = 0; i < result_->count; ++i) {
    const auto* item = static_cast<const StandardItem*>(result_->items[i]);
    ReadStandard s;
    s.code = WideText(item->code);
    for (int r = 0; r < item->ranges->count; ++r) {
      const auto* range = static_cast<const RangeItem*>(item->ranges->items[r]);
      s.ranges.push_back({WideText(range->kind), WideText(range->letter), range->first,
                          range->last});
    }
    for (int c = 0; c < item->codes->count; ++c) {
      const auto* code = static_cast<const CodeItem*>(item->codes->items[c]);
      s.codes.push_back({WideText(code->code), code->flag != 0});
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace qv::host
