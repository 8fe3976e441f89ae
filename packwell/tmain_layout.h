// The progress window's look: its caption, size, font and every control's place and text in
// the full layout, and what the compact layout changes. Texts are UTF-8 source literals
// (converted to ANSI once when used). The progress window and any graphical backend read
// their values from here.
#pragma once

#include <array>
#include <string_view>

#include "packwell/form_look.h"

namespace qv::packwell::layout {

enum class ControlKind { kLabel, kGauge, kAnimation };

struct Control {
  std::string_view name;
  ControlKind kind;
  Rect rect;
  std::string_view caption;  // UTF-8; empty for gauges and the animation
  bool visible;
  bool bold;
  unsigned colour;  // 0xBBGGRR; 0 is the default text colour
  bool word_wrap;
  bool auto_size;  // a label takes the size of its text; otherwise its box cuts the text
};

inline constexpr std::string_view kFormClass = "Tmain";
// Caption, client size, font 宋体 at 9 points (height -13) in GB2312.
inline constexpr FormLook kLook = {"压缩文件", 339, 127, "宋体", -13, "GB2312"};
inline constexpr unsigned kNavy = 0x800000;
inline constexpr unsigned kGaugeColour = 11010048;  // red 0, green 0, blue 168
inline constexpr std::string_view kAnimationClip = "FindComputer";
inline constexpr int kAnimationStopFrame = 8;
inline constexpr int kTimerIntervalMs = 1000;

// The full layout, in creation order.
inline constexpr std::array<Control, 8> kControls = {{
    {"Label2", ControlKind::kLabel, {11, 14, 132, 13}, "正在解压文件......", true, true, kNavy,
     false, true},
    {"Label1", ControlKind::kLabel, {11, 36, 314, 34}, "正在准备………", true, false, 0, true,
     false},
    {"Label3", ControlKind::kLabel, {11, 82, 70, 13}, "文件进度：", true, true, 0, false, true},
    {"Gauge1", ControlKind::kGauge, {84, 80, 242, 18}, "", true, false, kGaugeColour, false, true},
    {"Label4", ControlKind::kLabel, {11, 106, 72, 13}, "总 进 度：", true, true, 0, false, true},
    {"Gauge2", ControlKind::kGauge, {84, 104, 243, 17}, "", true, false, kGaugeColour, false, true},
    {"Label5", ControlKind::kLabel, {16, 56, 7, 13}, "", false, false, 0, false, true},
    {"Animate1", ControlKind::kAnimation, {323, 27, 16, 16}, "", false, false, 0, false, true},
}};

// The compact layout: these controls are hidden, the message label, the run's bar and the
// animation move, and the window takes a new outer size.
inline constexpr std::array<std::string_view, 5> kCompactHidden = {"Gauge1", "Label1", "Label2",
                                                                    "Label3", "Label4"};
inline constexpr Rect kCompactLabel5 = {8, 8, 0, 0};  // only left and top change
inline constexpr int kCompactOuterWidth = 403;
inline constexpr int kCompactOuterHeight = 96;
inline constexpr Rect kCompactGauge2 = {8, 26, 353, 17};
inline constexpr Rect kCompactAnimate1 = {369, 27, 0, 0};  // only left and top change

}  // namespace qv::packwell::layout
