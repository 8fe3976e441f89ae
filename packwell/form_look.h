// What the library's two forms (the progress window and the overwrite question) share in their
// look: a control's place, and the form's caption, client size and font, set as window
// properties for the UI backend to draw. Texts are UTF-8 source literals.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/ui.h"

namespace qv::packwell {

struct Rect {
  int left, top, width, height;
};

struct FormLook {
  std::string_view caption;
  int client_width, client_height;
  std::string_view font_name;
  int font_height;
  std::string_view charset;
};

// Sets the owner, the look and "always on top" of a form's window.
void ApplyFormLook(platform::ui::Window& window, uint32_t owner, const FormLook& look);
// Sets a control's left, top, width and height.
void PlaceControl(platform::ui::Window& window, std::string_view control, const Rect& rect);

}  // namespace qv::packwell
