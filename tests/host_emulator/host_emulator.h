// The host emulator: stands in for the estimating program in tests and tools. It builds the
// host's memory layouts on its own (reference-counted strings and arrays with their headers,
// BSTRs, host objects and lists), loads the deliverables by name through the platform loader
// and calls their exports, so that tests go through the real binary interface.
//
// Everything an Arena makes is freed when the arena goes, so a library must not free what the
// arena made (the host holds its own reference on everything it passes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/host_width.h"
#include "platform/dynamic_library.h"

namespace qv::host {

// Layout of a host list object: class word, item array, count.
struct List {
  void* class_word;
  void** items;
  int32_t count;
};
static_assert(offsetof(List, items) == boundary::ByWidth(4, 8));
static_assert(offsetof(List, count) == boundary::ByWidth(8, 16));

// The reference count in the header of a String or dynamic array.
int32_t RefCount(const void* data);
// The 32-bit count in the header of a String or dynamic array.
int32_t HeaderCount(const void* data);

// Reads a wide reference-counted string (as the host would); null is empty.
std::u16string WideText(const char16_t* text);
// Reads an 8-bit reference-counted String; null is empty.
std::string AnsiText(const char* text);
// Drops one reference of a string a library made and frees it at zero.
void ReleaseLibraryString(const void* text);

class Arena {
 public:
  Arena() = default;
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // 8-bit String with reference count 1; empty text gives null, as the host passes it.
  char* String(std::string_view text);
  // 8-bit String even for empty text (count 0).
  char* StringBlock(std::string_view text);
  // Zero-terminated 8-bit text.
  const char* PChar(std::string_view text);
  // BSTR: byte length before the characters.
  char16_t* Bstr(std::u16string_view text);
  // Wide reference-counted string; empty gives null.
  char16_t* WideString(std::u16string_view text);

  // A dynamic array with reference count 1; an empty vector gives null.
  template <typename T>
  T* DynArray(const std::vector<T>& items) {
    if (items.empty()) return nullptr;
    void* data = NewBlock(static_cast<int32_t>(items.size()), items.size() * sizeof(T), 0);
    std::memcpy(data, items.data(), items.size() * sizeof(T));
    return static_cast<T*>(data);
  }

  // A host list whose item array comes from the shared memory manager, as the host's does.
  List* NewList(const std::vector<void*>& items = {});
  // A string list of 8-bit Strings.
  List* StringList(const std::vector<std::string>& items);

  // A zeroed host object of the given layout whose class word names a fake class.
  template <typename T>
  T* Object() {
    auto* object = static_cast<T*>(Track(std::calloc(1, sizeof(T))));
    *reinterpret_cast<void**>(object) = &class_word_;
    return object;
  }

  // Hands a block made elsewhere to the arena to free (malloc'd).
  void* Track(void* block);

 private:
  void* NewBlock(int32_t count, size_t bytes, size_t terminator);

  std::vector<void*> blocks_;      // freed with free()
  std::vector<void*> rc_blocks_;   // reference-counted data pointers
  std::vector<List*> lists_;
  std::vector<std::unique_ptr<std::string>> pchars_;
  int class_word_ = 0;
};

// A deliverable loaded by name the way the host loads it.
class Deliverable {
 public:
  explicit Deliverable(std::string_view name);
  // The export's address cast to its signature; throws when it is missing.
  template <typename Fn>
  Fn* Export(std::string_view name) const {
    void* address = library_->Symbol(name);
    if (address == nullptr) throw std::runtime_error("missing export " + std::string(name));
    return reinterpret_cast<Fn*>(address);
  }
  bool HasExport(std::string_view name) const { return library_->Symbol(name) != nullptr; }

 private:
  std::unique_ptr<platform::DynamicLibrary> library_;
};

}  // namespace qv::host
