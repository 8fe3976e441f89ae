/*
 * Reads host lists and builds them, with every item array kept in the shared memory manager.
 * ListItems gives a read-only view over an array, ListAppend grows the array by one slot per item,
 * and ReadStringList copies each item out as a String. OwnedStringList fills a list with new
 * Strings. Its Release frees those Strings and the array, and it runs both when construction fails
 * part way and when the object is destroyed.
 */
#include "boundary/host_objects.h"

#include <new>
#include <stdexcept>

#include "boundary/strings.h"
#include "platform/shared_memory.h"

namespace qv::boundary {

std::span<void*> ListItems(const HostList* list) {
  if (list == nullptr || list->items == nullptr || list->count <= 0) return {};
  return std::span<void*>(list->items, static_cast<size_t>(list->count));
}

void ListAppend(HostList* list, void* item) {
  if (list == nullptr) throw std::invalid_argument("append to a list that is not there");
  if (list->count == INT32_MAX) throw std::length_error("host list is full");
  // A negative count is read as an empty list, so the first append writes slot 0 and sets the
  // count to 1.
  const size_t count = list->count < 0 ? 0 : static_cast<size_t>(list->count);
  // The host records no capacity, so the array is always grown to exactly the new count.
  void* grown = platform::SharedReallocate(list->items, (count + 1) * sizeof(void*));
  list->items = static_cast<void**>(grown);
  list->items[count] = item;
  // The INT32_MAX check above keeps count + 1 within the 32-bit count.
  list->count = static_cast<int32_t>(count + 1);
}

std::vector<std::string> ReadStringList(const HostList* list) {
  std::vector<std::string> out;
  for (void* item : ListItems(list)) out.push_back(ReadString(static_cast<const char*>(item)));
  return out;
}

OwnedStringList::OwnedStringList(const std::vector<std::string>& items) {
  try {
    for (const std::string& item : items) {
      char* text = NewString(item);
      // Until ListAppend succeeds the list does not hold `text`, so it is released here; otherwise
      // it would leak when the array cannot grow.
      try {
        ListAppend(&list_, text);
      } catch (...) {
        ReleaseString(text);
        throw;
      }
    }
  } catch (...) {
    // Frees the Strings already appended and the array, so a failed construction leaves nothing
    // allocated.
    Release();
    throw;
  }
}

OwnedStringList::~OwnedStringList() { Release(); }

void OwnedStringList::Release() {
  for (void* item : ListItems(&list_)) ReleaseString(item);
  platform::SharedFree(list_.items);
  // Resets to the empty state, so ListItems sees no items afterwards.
  list_ = {nullptr, nullptr, 0};
}

}  // namespace qv::boundary
