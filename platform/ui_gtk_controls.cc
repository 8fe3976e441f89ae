#include "platform/ui_gtk_controls.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace qv::platform::ui::gtk {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A caption with '&' marking the mnemonic ("是&Y", "&&" for '&' itself) as GTK writes it
// ('_' marks, "__" for '_'), and the text that is drawn.
struct Mnemonic {
  std::string markup;
  std::string text;
};
Mnemonic ToMnemonic(std::string_view caption) {
  Mnemonic m;
  for (size_t i = 0; i < caption.size(); ++i) {
    const char c = caption[i];
    if (c == '&' && i + 1 < caption.size()) {
      ++i;
      if (caption[i] != '&') m.markup += '_';
      m.markup += caption[i];
      m.text += caption[i];
    } else if (c == '_') {
      m.markup += "__";
      m.text += c;
    } else {
      m.markup += c;
      m.text += c;
    }
  }
  return m;
}

// A box that shows what lies in it and no more: a GtkLayout is as large as it is asked to be
// whatever its child needs, and its child is drawn at its own size, cut at the box's edges.
GtkWidget* NewClipBox(GtkWidget* child) {
  GtkWidget* box = gtk_layout_new(nullptr, nullptr);
  gtk_layout_put(GTK_LAYOUT(box), child, 0, 0);
  return box;
}

// The size a label's text takes on one line or, wrapped, at `width`: laid out as the label
// lays it out, with the label's font.
void TextSize(GtkWidget* label, int width, int* text_width, int* text_height) {
  PangoLayout* layout = gtk_widget_create_pango_layout(label, gtk_label_get_text(GTK_LABEL(label)));
  if (width > 0) {
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_wrap(layout, gtk_label_get_line_wrap_mode(GTK_LABEL(label)));
  }
  pango_layout_get_pixel_size(layout, text_width, text_height);
  if (width > 0) *text_width = width;
  g_object_unref(layout);
}

}  // namespace

Kind KindOf(std::string_view name, std::string_view first_property) {
  if (first_property == "Navigate") return Kind::kWebView;
  if (StartsWith(name, "Gauge") || StartsWith(name, "ProgressBar")) return Kind::kGauge;
  if (StartsWith(name, "Animate")) return Kind::kAnimation;
  if (StartsWith(name, "Button") || StartsWith(name, "BitBtn")) return Kind::kButton;
  if (StartsWith(name, "CheckBox")) return Kind::kCheckBox;
  if (StartsWith(name, "Bevel")) return Kind::kBevel;
  return Kind::kLabel;
}

std::string CssColour(std::string_view value) {
  const unsigned long bgr = std::strtoul(std::string(value).c_str(), nullptr, 10);
  char text[8];
  std::snprintf(text, sizeof text, "#%02lx%02lx%02lx", bgr & 0xFF, (bgr >> 8) & 0xFF,
                (bgr >> 16) & 0xFF);
  return text;
}

void ApplyCss(GtkWidget* widget, const std::string& css) {
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                 GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

void MakeControl(Control& c) {
  switch (c.kind) {
    case Kind::kLabel:
      c.widget = gtk_label_new("");
      gtk_label_set_xalign(GTK_LABEL(c.widget), 0);
      gtk_label_set_yalign(GTK_LABEL(c.widget), 0);
      // Wrapped at the box's width, never at a width of its own choosing.
      gtk_label_set_max_width_chars(GTK_LABEL(c.widget), 1);
      c.outer = NewClipBox(c.widget);
      gtk_widget_add_events(c.outer, GDK_POINTER_MOTION_MASK);
      break;
    case Kind::kGauge:
      c.widget = gtk_progress_bar_new();
      c.caption = gtk_label_new("0%");
      gtk_widget_set_halign(c.caption, GTK_ALIGN_CENTER);
      gtk_widget_set_valign(c.caption, GTK_ALIGN_CENTER);
      c.outer = gtk_overlay_new();
      gtk_container_add(GTK_CONTAINER(c.outer), c.widget);
      gtk_overlay_add_overlay(GTK_OVERLAY(c.outer), c.caption);
      break;
    case Kind::kAnimation:
      c.widget = gtk_spinner_new();
      c.outer = c.widget;
      break;
    case Kind::kButton:
      c.widget = gtk_button_new_with_label("");
      c.outer = NewClipBox(c.widget);
      break;
    case Kind::kCheckBox:
      c.widget = gtk_check_button_new_with_label("");
      c.outer = NewClipBox(c.widget);
      break;
    case Kind::kBevel:
      c.widget = gtk_frame_new(nullptr);
      gtk_frame_set_shadow_type(GTK_FRAME(c.widget), GTK_SHADOW_ETCHED_IN);
      c.outer = c.widget;
      break;
    case Kind::kWebView:
      break;
  }
}

void FitControl(Control& c, GtkWidget* container, int client_width, int client_height) {
  if (c.kind == Kind::kWebView) {
    if (client_width > 0 && client_height > 0) {
      gtk_widget_set_size_request(c.outer, client_width, client_height);
    }
    return;
  }
  int width = c.width, height = c.height;
  if (c.kind == Kind::kLabel) {
    gtk_label_set_line_wrap(GTK_LABEL(c.widget), c.word_wrap);
    const bool wraps = c.word_wrap && c.width > 0;
    // The label is as large as its whole text (wrapped at the box's width); its box shows
    // what fits.
    int text_width = 0, text_height = 0;
    gtk_widget_set_size_request(c.widget, -1, -1);
    TextSize(c.widget, wraps ? c.width : 0, &text_width, &text_height);
    gtk_widget_set_size_request(c.widget, text_width, text_height);
    if (c.auto_size || width <= 0) width = text_width;
    if (c.auto_size || height <= 0) height = text_height;
    // An auto-sized label grows with its text up to the edge of the client area.
    if (client_width > 0) width = std::min(width, std::max(client_width - c.left, 0));
    if (client_height > 0) height = std::min(height, std::max(client_height - c.top, 0));
  }
  if (c.kind == Kind::kButton || c.kind == Kind::kCheckBox) {
    // Drawn at its box's size, or in its middle where the theme cannot draw it that small.
    gtk_widget_set_size_request(c.widget, width, height);
    GtkRequisition drawn{};
    gtk_widget_get_preferred_size(c.widget, &drawn, nullptr);
    gtk_layout_move(GTK_LAYOUT(c.outer), c.widget, std::min(0, (width - drawn.width) / 2),
                    std::min(0, (height - drawn.height) / 2));
  }
  gtk_widget_set_size_request(c.outer, width, height);
  if (GTK_IS_LAYOUT(c.outer)) {
    gtk_layout_set_size(GTK_LAYOUT(c.outer), std::max(width, 1), std::max(height, 1));
  }
  gtk_layout_move(GTK_LAYOUT(container), c.outer, c.left, c.top);
  // A box that keeps its size does not lay out its child again by itself.
  gtk_widget_queue_allocate(c.outer);
}

void StyleControl(Control& c, const Font& font) {
  if (c.kind == Kind::kWebView || c.kind == Kind::kAnimation) return;
  const std::string font_css =
      "font-family: \"" + font.name +
      "\", \"SimSun\", \"WenQuanYi Zen Hei\", \"Noto Sans CJK SC\", sans-serif; font-size: " +
      std::to_string(font.pixels) + "px;";
  std::string css = "* { " + font_css;
  if (c.bold) css += " font-weight: bold;";
  if (c.kind == Kind::kBevel) {
    // Light on the lit sides, shadow on the others: standing out or sunk in.
    css += std::string(" border: 1px solid; border-color: ") +
           (c.raised ? "#ffffff #a0a0a0 #a0a0a0 #ffffff" : "#a0a0a0 #ffffff #ffffff #a0a0a0") +
           ";";
  }
  if (!c.colour.empty() && c.kind != Kind::kGauge) css += " color: " + c.colour + ";";
  css += " }";
  if (c.kind == Kind::kButton) {
    // As small as the form draws it: the theme's padding would make it taller than its box.
    css += " button { min-height: 0; min-width: 0; padding: 0 2px; }";
  }
  if (c.kind == Kind::kCheckBox) {
    css += " checkbutton { min-height: 0; padding: 0; } check { min-width: 12px; "
           "min-height: 12px; margin: 0 2px 0 0; }";
  }
  if (c.kind == Kind::kGauge) {
    const int bar = std::max(c.height - 2, 4);
    css += " progressbar trough, progressbar progress { min-height: " + std::to_string(bar) +
           "px; }";
    if (!c.colour.empty()) {
      css += " progressbar progress { background-image: none; background-color: " + c.colour +
             "; border-color: " + c.colour + "; }";
    }
    // The percentage sits on the bar: dark on the empty part, kept readable on the filled one.
    ApplyCss(c.caption, "* { " + font_css + " color: #000000; text-shadow: 0 0 2px #ffffff; }");
  }
  ApplyCss(c.widget, css);
}

void SetControlCaption(Control& c, std::string_view utf8) {
  const std::string text(utf8);
  if (c.kind == Kind::kLabel) gtk_label_set_text(GTK_LABEL(c.widget), text.c_str());
  if (c.kind == Kind::kButton || c.kind == Kind::kCheckBox) {
    const Mnemonic mnemonic = ToMnemonic(text);
    c.text = mnemonic.text;
    gtk_button_set_label(GTK_BUTTON(c.widget), mnemonic.markup.c_str());
    gtk_button_set_use_underline(GTK_BUTTON(c.widget), TRUE);
  }
}

void SetGaugeProgress(Control& c, int percent) {
  if (c.kind != Kind::kGauge) return;
  percent = std::clamp(percent, 0, 100);
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(c.widget), percent / 100.0);
  gtk_label_set_text(GTK_LABEL(c.caption), (std::to_string(percent) + "%").c_str());
}

std::string DrawnText(const Control& c) {
  if (!c.visible) return "";
  switch (c.kind) {
    case Kind::kLabel: return gtk_label_get_text(GTK_LABEL(c.widget));
    case Kind::kGauge: return gtk_label_get_text(GTK_LABEL(c.caption));
    case Kind::kButton:
    case Kind::kCheckBox: return c.text;
    default: return "";
  }
}

ControlBox MeasureControl(const Control& c, GtkWidget* toplevel) {
  ControlBox box;
  GtkAllocation outer{}, text{};
  gtk_widget_get_allocation(c.outer, &outer);
  gtk_widget_translate_coordinates(c.outer, toplevel, 0, 0, &box.left, &box.top);
  box.width = outer.width;
  box.height = outer.height;
  GtkWidget* drawn = c.kind == Kind::kGauge ? c.caption : c.widget;
  gtk_widget_get_allocation(drawn, &text);
  gtk_widget_translate_coordinates(drawn, toplevel, 0, 0, &box.text_left, &box.text_top);
  box.text_width = text.width;
  box.text_height = text.height;
  if (c.kind == Kind::kLabel) {
    box.ellipsized = pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(c.widget)));
  }
  return box;
}

}  // namespace qv::platform::ui::gtk
