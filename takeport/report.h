// How the export shows a failure: the message box every route and the entry use.
#pragma once

#include <string_view>

#include "takeport/tablinkd/exception.h"

namespace qv::takeport {

// The caption of the library's message boxes.
inline constexpr char kCaption[] = "Takeport";

// Shows the failure's own message in a message box with an OK button.
void ShowFailure(const tablinkd::CException& failure);
// Shows an ANSI text in a message box with an OK button and the error icon.
void ShowError(std::string_view ansi_text);
// Shows that the database at the path (ANSI) could not be opened, and the engine's reason.
void ShowOpenFailure(std::string_view ansi_path, const tablinkd::CException& failure);

}  // namespace qv::takeport
