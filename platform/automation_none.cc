// Automation where the OS has none: no class can be made, and an apartment is nothing.
#include "platform/automation.h"

namespace qv::platform {

AutomationError::AutomationError(std::u16string description, int32_t code)
    : std::runtime_error("automation call failed"), description_(std::move(description)),
      code_(code) {}

std::shared_ptr<AutomationObject> CreateAutomationObject(std::string_view prog_id,
                                                        std::string* error) {
  if (error != nullptr) {
    *error = "no automation class '" + std::string(prog_id) + "' on this system";
  }
  return nullptr;
}

AutomationApartment::AutomationApartment() = default;
AutomationApartment::~AutomationApartment() = default;

}  // namespace qv::platform
