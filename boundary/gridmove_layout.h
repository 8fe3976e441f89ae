// The host layouts that Gridmove's exports take beyond the common forms.
//
// TMArray, the merge table: a dynamic array of rows, each row a dynamic array of merge entries;
// an entry is two 32-bit signed integers, the extra columns and then the extra rows of a block.
//
// TDArray, a replacement table: a dynamic array of rows, each row a dynamic array of Strings.
//
// The project description of O_SaveGc: host objects ProjectTree, FolderEntry and FileEntry,
// each a class word and then its fields in order with natural alignment (the 8-byte value on
// an 8-byte boundary on every target); strings are 8-bit Strings, lists are host lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "boundary/host_objects.h"
#include "boundary/host_width.h"
#include "boundary/rc_header.h"

namespace qv::boundary {

struct HostMergeEntry {
  int32_t extra_cols;
  int32_t extra_rows;
};
static_assert(sizeof(HostMergeEntry) == 8);
static_assert(offsetof(HostMergeEntry, extra_rows) == 4);

// A row of the merge table (a dynamic array; null is empty).
inline std::span<const HostMergeEntry> MergeRow(const HostMergeEntry* row) {
  return row == nullptr ? std::span<const HostMergeEntry>()
                        : std::span<const HostMergeEntry>(row, static_cast<size_t>(CountOf(row)));
}

struct HostFileEntry {
  void* class_word;
  char* file_name;
  char* ref_name;
  char* caption;
  char* attrs[9];
  uint8_t flag;
  int32_t number;
};
static_assert(sizeof(HostFileEntry) == ByWidth(60, 112));
static_assert(offsetof(HostFileEntry, file_name) == ByWidth(4, 8));
static_assert(offsetof(HostFileEntry, ref_name) == ByWidth(8, 16));
static_assert(offsetof(HostFileEntry, caption) == ByWidth(12, 24));
static_assert(offsetof(HostFileEntry, attrs) == ByWidth(16, 32));
static_assert(offsetof(HostFileEntry, flag) == ByWidth(52, 104));
static_assert(offsetof(HostFileEntry, number) == ByWidth(56, 108));

struct HostFolderEntry {
  void* class_word;
  char* folder_name;
  char* text1;
  alignas(8) int64_t value64;
  int32_t number1;
  char* text2;
  HostList* files;  // of HostFileEntry
  int32_t number2;
};
static_assert(sizeof(HostFolderEntry) == ByWidth(40, 64));
static_assert(offsetof(HostFolderEntry, folder_name) == ByWidth(4, 8));
static_assert(offsetof(HostFolderEntry, text1) == ByWidth(8, 16));
static_assert(offsetof(HostFolderEntry, value64) == ByWidth(16, 24));
static_assert(offsetof(HostFolderEntry, number1) == ByWidth(24, 32));
static_assert(offsetof(HostFolderEntry, text2) == ByWidth(28, 40));
static_assert(offsetof(HostFolderEntry, files) == ByWidth(32, 48));
static_assert(offsetof(HostFolderEntry, number2) == ByWidth(36, 56));

struct HostProjectTree {
  void* class_word;
  int32_t head_value;
  HostList* folders;  // of HostFolderEntry
};
static_assert(sizeof(HostProjectTree) == ByWidth(12, 24));
static_assert(offsetof(HostProjectTree, head_value) == ByWidth(4, 8));
static_assert(offsetof(HostProjectTree, folders) == ByWidth(8, 16));

// The rows of a TDArray whose outer array the caller holds (see DynArrayRef), each row's
// Strings copied out. Null rows and null Strings are empty.
std::vector<std::vector<std::string>> ReadStringTable(std::span<char** const> rows);

}  // namespace qv::boundary
