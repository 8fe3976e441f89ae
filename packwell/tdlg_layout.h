// The overwrite question's look: caption, size, font and every control's place and text.
// Texts are UTF-8 source literals (converted to ANSI once when used). The question dialog and
// any graphical backend read their values from here.
#pragma once

#include <array>
#include <string_view>

#include "packwell/form_look.h"

namespace qv::packwell::tdlg_layout {

enum class ControlKind { kBevel, kLabel, kCheckBox, kButton };

struct Control {
  std::string_view name;
  ControlKind kind;
  Rect rect;
  std::string_view caption;  // UTF-8
  int modal_result;          // a button's answer (the system's dialog result numbers), else 0
};

inline constexpr std::string_view kFormClass = "TDlg";
// Caption, client size, font 宋体 at 9 points (height -13) in GB2312.
inline constexpr FormLook kLook = {"提示", 249, 118, "宋体", -13, "GB2312"};
inline constexpr unsigned kQuestionColour = 0x0000FF;  // red, 0xBBGGRR
inline constexpr std::string_view kBevelShape = "Frame";
inline constexpr std::string_view kBevelStyle = "Raised";

inline constexpr int kYes = 6, kNo = 7, kCancel = 2;

inline constexpr std::array<Control, 6> kControls = {{
    {"Bevel1", ControlKind::kBevel, {11, 11, 225, 68}, "", 0},
    {"Label2", ControlKind::kLabel, {23, 22, 200, 30}, "文件已经存在......是否覆盖？", 0},
    {"CheckBox1", ControlKind::kCheckBox, {20, 55, 73, 14}, "不再提示", 0},
    {"BitBtn1", ControlKind::kButton, {11, 87, 65, 21}, "是&Y", kYes},
    {"BitBtn2", ControlKind::kButton, {85, 87, 68, 21}, "否&N", kNo},
    {"BitBtn3", ControlKind::kButton, {160, 87, 76, 21}, "取消(&C)", kCancel},
}};

inline constexpr std::string_view kQuestionLabel = "Label2";  // its box cuts the question
// The button of the Yes kind is the dialog's default button: Enter presses it.
inline constexpr std::string_view kDefaultButton = "BitBtn1";
inline constexpr std::string_view kCheckBox = "CheckBox1";

}  // namespace qv::packwell::tdlg_layout
