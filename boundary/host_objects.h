// Host objects and host lists. A host object starts with one pointer-sized class word that
// the libraries never read, then its fields in declared order with natural alignment, so each
// is described here as a plain struct. A host list object holds, after its class word, a
// pointer to its array of item references and the 32-bit count; its item array comes from the
// shared memory manager, so a library may grow it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "boundary/host_width.h"

namespace qv::boundary {

struct HostList {
  void* class_word;
  void** items;
  int32_t count;
};
static_assert(sizeof(HostList) == ByWidth(12, 24));
static_assert(offsetof(HostList, items) == ByWidth(4, 8));
static_assert(offsetof(HostList, count) == ByWidth(8, 16));

// The items of a host list (null or a negative count: none).
std::span<void*> ListItems(const HostList* list);
// Appends an item, growing the item array through the shared memory manager. Throws
// std::bad_alloc when it cannot grow, std::invalid_argument for a null list and
// std::length_error when the list holds as many items as its 32-bit count can tell.
void ListAppend(HostList* list, void* item);

// A string list (TStrings): a host list whose items are 8-bit reference-counted Strings.
std::vector<std::string> ReadStringList(const HostList* list);

// A string list that a library makes to hand to another library for one call: items are new
// Strings, the item array comes from the shared memory manager, and everything is released
// when the object goes. Only the count and the items are meant to be read; the class word is
// null.
class OwnedStringList {
 public:
  explicit OwnedStringList(const std::vector<std::string>& items);
  ~OwnedStringList();
  OwnedStringList(const OwnedStringList&) = delete;
  OwnedStringList& operator=(const OwnedStringList&) = delete;
  HostList* get() { return &list_; }

 private:
  void Release();
  HostList list_{nullptr, nullptr, 0};
};

}  // namespace qv::boundary
