// The host objects that the quota code list reads and fills. Strings are wide
// reference-counted strings; lists are host lists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "boundary/export.h"
#include "boundary/host_objects.h"
#include "boundary/host_width.h"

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
static_assert(sizeof(HostStandardEntry) == ByWidth(24, 40));
static_assert(offsetof(HostStandardEntry, unused1) == ByWidth(4, 8));
static_assert(offsetof(HostStandardEntry, unused2) == ByWidth(8, 12));
static_assert(offsetof(HostStandardEntry, code) == ByWidth(12, 16));
static_assert(offsetof(HostStandardEntry, unused3) == ByWidth(16, 24));
static_assert(offsetof(HostStandardEntry, kinds) == ByWidth(20, 32));

struct HostSubKindEntry {
  void* class_word;
  int32_t unused1;
  char16_t* kind;
  int32_t unused2;
  int32_t unused3;
  int32_t options;  // lowest bit: the sub-kind's flag
};
static_assert(sizeof(HostSubKindEntry) == ByWidth(24, 40));
static_assert(offsetof(HostSubKindEntry, unused1) == ByWidth(4, 8));
static_assert(offsetof(HostSubKindEntry, kind) == ByWidth(8, 16));
static_assert(offsetof(HostSubKindEntry, unused2) == ByWidth(12, 24));
static_assert(offsetof(HostSubKindEntry, unused3) == ByWidth(16, 28));
static_assert(offsetof(HostSubKindEntry, options) == ByWidth(20, 32));

// Items made by the host's allocate callback, with their lists created and empty.
struct HostStandardItem {
  void* class_word;
  char16_t* code;
  HostList* ranges;  // of HostRangeItem
  HostList* codes;   // of HostCodeItem
};
static_assert(sizeof(HostStandardItem) == ByWidth(16, 32));
static_assert(offsetof(HostStandardItem, code) == ByWidth(4, 8));
static_assert(offsetof(HostStandardItem, ranges) == ByWidth(8, 16));
static_assert(offsetof(HostStandardItem, codes) == ByWidth(12, 24));

struct HostRangeItem {
  void* class_word;
  char16_t* kind;
  char16_t* letter;
  int32_t first;
  int32_t last;
};
static_assert(sizeof(HostRangeItem) == ByWidth(20, 32));
static_assert(offsetof(HostRangeItem, kind) == ByWidth(4, 8));
static_assert(offsetof(HostRangeItem, letter) == ByWidth(8, 16));
static_assert(offsetof(HostRangeItem, first) == ByWidth(12, 24));
static_assert(offsetof(HostRangeItem, last) == ByWidth(16, 28));

struct HostCodeItem {
  void* class_word;
  char16_t* code;
  uint8_t flag;
};
static_assert(sizeof(HostCodeItem) == ByWidth(12, 24));
static_assert(offsetof(HostCodeItem, code) == ByWidth(4, 8));
static_assert(offsetof(HostCodeItem, flag) == ByWidth(8, 16));

// Kind numbers the allocate callback takes.
enum HostItemKind : int32_t { kStandardItem = 1, kRangeItem = 2, kCodeItem = 3 };

using AllocateItem = void*(QV_STDCALL*)(int32_t kind);

}  // namespace qv::boundary
