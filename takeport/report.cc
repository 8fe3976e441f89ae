/*
 * Shows failures in notices under kCaption: driver failures with the driver's own message and no
 * icon, other errors and open failures with the error icon, open failures prefixed by the path.
 */
#include "takeport/report.h"

#include <string>

#include "platform/code_page.h"
#include "platform/ui.h"

namespace qv::takeport {

void ShowFailure(const tablinkd::CException& failure) {
  platform::ui::ShowNotice(failure.GetErrorMessage(), kCaption, platform::ui::Icon::kNone);
}

void ShowError(std::string_view ansi_text) {
  platform::ui::ShowNotice(ansi_text, kCaption, platform::ui::Icon::kError);
}

void ShowOpenFailure(std::string_view ansi_path, const tablinkd::CException& failure) {
  ShowError(platform::Ansi("无法打开数据库文件 ") + std::string(ansi_path) + ":\n" +
            failure.GetErrorMessage());
}

}  // namespace qv::takeport
