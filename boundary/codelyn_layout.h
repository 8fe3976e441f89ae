// The host objects that the quota code list reads and fills. Strings are wide
// reference-counted strings; lists are host lists.
#pragma once

#include <cstdint>

#include "boundary/export.h"
#include "boundary/host_objects.h"

namespace qv::boundary {

// An entry of the host's list of quota standards.
struct HostStandardEntry {
  void* class_word;
  int32_t unused1;
  int32_t unused2;
  char16_t* code;
  int32_t unused3;
  HostList* kinds;  // of HostSubKindEntry
};

struct HostSubKindEntry {
  void* class_word;
  int32_t unused1;
  char16_t* kind;
  int32_t unused2;
  int32_t unused3;
  int32_t options;  // lowest bit: the sub-kind's flag
};

// Items made by the host's allocate callback, with their lists created and empty.
struct HostStandardItem {
  void* class_word;
  char16_t* code;
  HostList* ranges;  // of HostRangeItem
  HostList* codes;   // of HostCodeItem
};

struct HostRangeItem {
  void* class_word;
  char16_t* kind;
  char16_t* letter;
  int32_t first;
  int32_t last;
};

struct HostCodeItem {
  void* class_word;
  char16_t* code;
  uint8_t flag;
};

// Kind numbers the allocate callback takes.
enum HostItemKind : int32_t { kStandardItem = 1, kRangeItem = 2, kCodeItem = 3 };

using AllocateItem = void*(QV_STDCALL*)(int32_t kind);

}  // namespace qv::boundary
