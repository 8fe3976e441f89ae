// The controls of the GTK backend's form windows: how each kind is made, styled, given its box
// and read back. A control keeps to its box in the client area and never makes the window
// grow: a label's text is cut at its box (an auto-sized label's box is its text, up to the
// edge of the client area), a gauge prints its percentage inside its bar, and buttons and check
// boxes are drawn as small as their boxes. Only the backend's window file uses this.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include "platform/ui_gtk.h"

namespace qv::platform::ui::gtk {

enum class Kind { kLabel, kGauge, kAnimation, kButton, kCheckBox, kBevel, kWebView };

// A control's kind by its name as the form names it ("Label1", "Gauge2", "BitBtn1"...); a
// control first given "Navigate" is a web view.
Kind KindOf(std::string_view name, std::string_view first_property);

struct Control {
  Kind kind = Kind::kLabel;
  GtkWidget* outer = nullptr;   // what sits in the window's container: the control's box
  GtkWidget* widget = nullptr;  // the label, bar, button... itself
  GtkWidget* caption = nullptr;  // a gauge's percentage
  int left = 0, top = 0, width = -1, height = -1;
  bool bold = false;
  std::string colour;  // CSS colour, empty for the default
  bool visible = true;
  bool auto_size = true;  // a label takes the size of its text
  bool word_wrap = false;
  std::string text;    // a button's or check box's caption as drawn (UTF-8, no mnemonic marks)
  int modal_result = 0;  // a button's answer when it closes a modal form; 0 for none
  bool raised = false;   // a bevel that stands out rather than sinks in
};

// The form's font: its name first, a CJK font that the setup installs where it is missing.
struct Font {
  std::string name = "SimSun";
  int pixels = 12;
};

// Makes the widgets of `c` (of any kind but a web view, which the window makes).
void MakeControl(Control& c);
// Gives `c` its box in a client area of the given size (0 while unknown) and puts it there in
// `container`, a GtkLayout.
void FitControl(Control& c, GtkWidget* container, int client_width, int client_height);
// Font, weight and colours of `c`.
void StyleControl(Control& c, const Font& font);
// The caption of a label, button or check box (UTF-8; '&' marks a mnemonic).
void SetControlCaption(Control& c, std::string_view utf8);
// A gauge's percentage, 0 to 100.
void SetGaugeProgress(Control& c, int percent);
// The text that `c` shows, "" for a hidden control or one without text.
std::string DrawnText(const Control& c);
// Where `c` and its text lie in the client area of `toplevel`.
ControlBox MeasureControl(const Control& c, GtkWidget* toplevel);

// 0xBBGGRR (decimal) as "#rrggbb".
std::string CssColour(std::string_view value);
void ApplyCss(GtkWidget* widget, const std::string& css);

}  // namespace qv::platform::ui::gtk
