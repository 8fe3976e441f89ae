// libFuzzer target for the message list reader: any bytes either parse into records or fail
// with MsgListError, never crash, hang or reach outside the process.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "notifier/msg_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const auto records = qv::notifier::ParseFetchedMessages(
        std::string_view(reinterpret_cast<const char*>(data), size));
    size_t total = 0;
    for (const auto& r : records) total += r.id.size() + r.title.size() + r.content.size();
    (void)total;
  } catch (const qv::notifier::MsgListError&) {
  }
  return 0;
}
