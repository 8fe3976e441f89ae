// Host objects and host lists. A host object starts with one pointer-sized class word that
// the libraries never read, then its fields in declared order with natural alignment, so each
// is described here as a plain struct. A host list object holds, after its class word, a
// pointer to its array of item references and the 32-bit count; its item array comes from the
// shared memory manager, so a library may grow it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qv::boundary {

struct HostList {
  void* class_word;
  void** items;
  int32_t count;
};

// The items of a host list (null or a negative count: none).
std::span<void*> ListItems(const HostList* list);
// Appends an item, growing the item array through the shared memory manager. Throws
// std::bad_alloc when it cannot grow.
void ListAppend(HostList* list, void* item);

// A string list (TStrings): a host list whose items are 8-bit reference-counted Strings.
std::vector<std::string> ReadStringList(const HostList* list);

}  // namespace qv::boundary
