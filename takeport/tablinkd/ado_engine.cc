// The provider registry.
#include "takeport/tablinkd/ado_engine.h"

#include <map>
#include <mutex>
#include <string>

#include "takeport/ascii_case.h"

namespace qv::tablinkd {
namespace {

std::string Key(std::string_view provider) {
  std::string key;
  for (char c : provider) key += takeport::LowerLatin(c);
  return key;
}

std::mutex g_mutex;

std::map<std::string, std::shared_ptr<AdoEngine>>& Registry() {
  // An object, not a pointer that is never freed: the library is unloaded after each call of
  // the host, and its registry goes with it.
  static std::map<std::string, std::shared_ptr<AdoEngine>> registry;
  return registry;
}

}  // namespace

std::shared_ptr<AdoEngine> RegisterAdoEngine(std::string_view provider,
                                             std::shared_ptr<AdoEngine> engine) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto& registry = Registry();
  const std::string key = Key(provider);
  std::shared_ptr<AdoEngine> before;
  if (auto it = registry.find(key); it != registry.end()) before = it->second;
  if (engine) {
    registry[key] = std::move(engine);
  } else {
    registry.erase(key);
  }
  return before;
}

std::shared_ptr<AdoEngine> FindAdoEngine(std::string_view provider) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto& registry = Registry();
  auto it = registry.find(Key(provider));
  return it == registry.end() ? nullptr : it->second;
}

}  // namespace qv::tablinkd
