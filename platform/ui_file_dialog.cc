// The open-file dialog of a backend that has none: the user cannot choose, so it is a cancel.
#include "platform/ui.h"

namespace qv::platform::ui {

std::optional<std::string> Service::ChooseFileToOpen(const OpenFileRequest&) {
  return std::nullopt;
}

}  // namespace qv::platform::ui
