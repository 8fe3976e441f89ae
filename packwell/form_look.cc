/*
 * Turns a form's look and a control's place into string window properties: an empty control name
 * means the form itself, numbers go as decimal text, and the caption and font name pass through
 * platform::Ansi.
 */
#include "packwell/form_look.h"

#include <string>

#include "platform/code_page.h"

namespace qv::packwell {

void ApplyFormLook(platform::ui::Window& w, uint32_t owner, const FormLook& look) {
  w.Set("", "Owner", std::to_string(owner));
  w.Set("", "Caption", platform::Ansi(look.caption));
  w.Set("", "ClientWidth", std::to_string(look.client_width));
  w.Set("", "ClientHeight", std::to_string(look.client_height));
  w.Set("", "FontName", platform::Ansi(look.font_name));
  w.Set("", "FontHeight", std::to_string(look.font_height));
  w.Set("", "Charset", look.charset);
  // Set for every form, with no FormLook field to turn it off.
  w.Set("", "StayOnTop", "1");
}

void PlaceControl(platform::ui::Window& w, std::string_view control, const Rect& rect) {
  w.Set(control, "Left", std::to_string(rect.left));
  w.Set(control, "Top", std::to_string(rect.top));
  w.Set(control, "Width", std::to_string(rect.width));
  w.Set(control, "Height", std::to_string(rect.height));
}

}  // namespace qv::packwell
