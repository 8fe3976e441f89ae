#include "takeport/report.h"

#include "platform/ui.h"

namespace qv::takeport {

void ShowFailure(const tablinkd::CException& failure) {
  platform::ui::ShowNotice(failure.GetErrorMessage(), kCaption, platform::ui::Icon::kNone);
}

void ShowError(std::string_view ansi_text) {
  platform::ui::ShowNotice(ansi_text, kCaption, platform::ui::Icon::kError);
}

}  // namespace qv::takeport
