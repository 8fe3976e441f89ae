/*
 * Supplies the memory that the emulated host shares with a loaded library, and the loader for that
 * library. An Arena hands out reference-counted blocks that carry an 8-byte header before the
 * data, BSTR blocks, lists and PChar copies, and frees all of them in its destructor. Data
 * pointers point past the header, so the readers and ReleaseLibraryString step back 8 bytes to
 * reach the count and reference count.
 */
#include "tests/host_emulator/host_emulator.h"

#include <cstdlib>

#include "platform/shared_memory.h"

namespace qv::host {
namespace {

// 8 bytes at every pointer width: the reference count, then the length.
struct Header {
  int32_t ref_count;
  int32_t count;
};

Header* HeaderOf(const void* data) {
  return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(data)) - 8);
}

}  // namespace

// A null pointer gives 0 for both values.
int32_t RefCount(const void* data) { return data ? HeaderOf(data)->ref_count : 0; }
int32_t HeaderCount(const void* data) { return data ? HeaderOf(data)->count : 0; }

std::u16string WideText(const char16_t* text) {
  // The length comes from the header rather than a terminator, so a zero inside the text is kept.
  // u"ab" has a count of 2.
  return text ? std::u16string(text, static_cast<size_t>(HeaderOf(text)->count)) : u"";
}

std::string AnsiText(const char* text) {
  return text ? std::string(text, static_cast<size_t>(HeaderOf(text)->count)) : "";
}

void ReleaseLibraryString(const void* text) {
  if (text == nullptr) return;
  Header* header = HeaderOf(text);
  // Blocks whose count is already 0 or below are left alone. The free takes the header address,
  // because the allocation starts there.
  if (header->ref_count > 0 && --header->ref_count == 0) platform::SharedFree(header);
}

Arena::~Arena() {
  for (void* data : rc_blocks_) {
    platform::SharedFree(HeaderOf(data));
  }
  for (List* list : lists_) {
    // The item array came from shared memory and the List came from calloc, so each goes back to
    // its own allocator.
    platform::SharedFree(list->items);
    std::free(list);
  }
  for (void* block : blocks_) std::free(block);
}

void* Arena::Track(void* block) {
  // Throws on a failed allocation and records the block so the destructor frees it.
  if (block == nullptr) throw std::bad_alloc();
  blocks_.push_back(block);
  return block;
}

// The layout is the header, then bytes of data, then zeroed terminator bytes. "abc" takes 8+3+1=12
// bytes with count 3 and reference count 1. The caller fills in the data.
void* Arena::NewBlock(int32_t count, size_t bytes, size_t terminator) {
  char* block = static_cast<char*>(platform::SharedAllocate(8 + bytes + terminator));
  auto* header = reinterpret_cast<Header*>(block);
  header->ref_count = 1;
  header->count = count;
  std::memset(block + 8 + bytes, 0, terminator);
  rc_blocks_.push_back(block + 8);
  return block + 8;
}

char* Arena::String(std::string_view text) {
  // Empty text becomes a null pointer rather than an empty block.
  return text.empty() ? nullptr : StringBlock(text);
}

char* Arena::StringBlock(std::string_view text) {
  auto* data = static_cast<char*>(NewBlock(static_cast<int32_t>(text.size()), text.size(), 1));
  std::memcpy(data, text.data(), text.size());
  return data;
}

const char* Arena::PChar(std::string_view text) {
  // The string is held through unique_ptr, so its c_str stays put when pchars_ grows.
  pchars_.push_back(std::make_unique<std::string>(text));
  return pchars_.back()->c_str();
}

char16_t* Arena::Bstr(std::u16string_view text) {
  const size_t bytes = text.size() * 2;
  // The length prefix counts bytes. u"ab" stores 4 in a 4+4+2=10-byte block, and the pointer
  // returned starts after the prefix.
  char* block = static_cast<char*>(Track(std::malloc(4 + bytes + 2)));
  const int32_t length = static_cast<int32_t>(bytes);
  std::memcpy(block, &length, 4);
  std::memcpy(block + 4, text.data(), bytes);
  std::memset(block + 4 + bytes, 0, 2);
  return reinterpret_cast<char16_t*>(block + 4);
}

char16_t* Arena::WideString(std::u16string_view text) {
  if (text.empty()) return nullptr;
  auto* data =
      static_cast<char16_t*>(NewBlock(static_cast<int32_t>(text.size()), text.size() * 2, 2));
  std::memcpy(data, text.data(), text.size() * 2);
  return data;
}

List* Arena::NewList(const std::vector<void*>& items) {
  // calloc leaves items null and count 0 for an empty list.
  auto* list = static_cast<List*>(std::calloc(1, sizeof(List)));
  if (list == nullptr) throw std::bad_alloc();
  list->class_word = &class_word_;
  if (!items.empty()) {
    list->items = static_cast<void**>(platform::SharedAllocate(items.size() * sizeof(void*)));
    std::memcpy(list->items, items.data(), items.size() * sizeof(void*));
  }
  list->count = static_cast<int32_t>(items.size());
  lists_.push_back(list);
  return list;
}

List* Arena::StringList(const std::vector<std::string>& items) {
  std::vector<void*> strings;
  // Empty strings become null entries in the list.
  for (const std::string& s : items) strings.push_back(String(s));
  return NewList(strings);
}

Deliverable::Deliverable(std::string_view name) {
  std::string error;
  library_ = platform::LoadDynamicLibrary(name, &error);
  // The error text from the platform loader is added to the message.
  if (!library_) throw std::runtime_error("cannot load " + std::string(name) + ": " + error);
}

}  // namespace qv::host
