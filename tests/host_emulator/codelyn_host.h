// The host's side of the quota code list: its standard list, the allocate callback that
// makes standard, range and code items, and reading back what the library filled in.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/host_emulator/host_emulator.h"

namespace qv::host {

// A sub-kind entry as the host passes it: kind text and its Options word.
struct SubKind {
  std::u16string kind;
  int32_t options;
};

struct Standard {
  std::u16string code;
  std::vector<SubKind> kinds;
};

// What one standard item held after the call, read through the host's layout.
struct ReadRange {
  std::u16string kind, letter;
  int32_t first, last;
};
struct ReadCode {
  std::u16string code;
  bool flag;
};
struct ReadStandard {
  std::u16string code;
  std::vector<ReadRange> ranges;
  std::vector<ReadCode> codes;
};

class CodelynHost {
 public:
  explicit CodelynHost(const Deliverable& codelyn);
  ~CodelynHost();

  // Calls loadBcLst with the standards and returns its Boolean. After `fail_after` allocations
  // the allocate callback returns null (-1: never).
  bool Load(const std::vector<Standard>& standards, int fail_after = -1);
  // Calls loadBcLst with `result` as the address of the result variable (null, or the
  // address of a null list) instead of the host's own list.
  bool LoadInto(const std::vector<Standard>& standards, void** result);
  // The result list's items, read back.
  std::vector<ReadStandard> Result() const;
  int allocations() const;

 private:
  using LoadBcLst = int32_t(void* standards, void** result, void* (*allocate)(int32_t));
  bool Call(const std::vector<Standard>& standards, int fail_after, void** result);
  LoadBcLst* load_;
  Arena arena_;
  List* result_;
  std::vector<std::pair<int32_t, void*>> items_;  // every allocated item with its kind
};

}  // namespace qv::host
