/*
 * Maps CP936 codes in the three user-defined areas to consecutive private-use characters and back.
 * Area one (leads AA–AF) and area two (F8–FE) take trails A1–FE. Area three (A1–A7) takes trails
 * 40–A0 without 7F.
 */
#include "platform/code_page_user_area.h"

namespace qv::platform {
namespace {

constexpr char16_t kSecondFirst = 0xE234;  // after 6 x 94 codes
constexpr char16_t kThirdFirst = 0xE4C6;   // after 7 more x 94 codes
constexpr int kRowOf94 = 94;               // trail bytes A1 .. FE
constexpr int kRowOf96 = 96;               // trail bytes 40 .. 7E and 80 .. A0

}  // namespace

bool UserAreaToUnicode(uint8_t lead, uint8_t trail, char16_t* out) {
  // A trail in A1–FE can only belong to areas one or two, so area three's leads with such trails,
  // like A1A1, return false.
  if (trail >= 0xA1 && trail <= 0xFE) {
    if (lead >= 0xAA && lead <= 0xAF) {
      *out = static_cast<char16_t>(kUserAreaFirst + (lead - 0xAA) * kRowOf94 + (trail - 0xA1));
      return true;
    }
    if (lead >= 0xF8 && lead <= 0xFE) {
      *out = static_cast<char16_t>(kSecondFirst + (lead - 0xF8) * kRowOf94 + (trail - 0xA1));
      return true;
    }
    return false;
  }
  if (lead >= 0xA1 && lead <= 0xA7 && trail >= 0x40 && trail <= 0xA0 && trail != 0x7F) {
    // Skipping 7F closes the gap: trail 80 becomes column 63, and A0 becomes 95, the last of 96.
    const int column = trail < 0x7F ? trail - 0x40 : trail - 0x41;
    *out = static_cast<char16_t>(kThirdFirst + (lead - 0xA1) * kRowOf96 + column);
    return true;
  }
  return false;
}

bool UnicodeToUserArea(char16_t ch, uint8_t* lead, uint8_t* trail) {
  if (ch < kUserAreaFirst || ch > kUserAreaLast) return false;
  if (ch < kSecondFirst) {
    const int i = ch - kUserAreaFirst;
    *lead = static_cast<uint8_t>(0xAA + i / kRowOf94);
    *trail = static_cast<uint8_t>(0xA1 + i % kRowOf94);
  } else if (ch < kThirdFirst) {
    const int i = ch - kSecondFirst;
    *lead = static_cast<uint8_t>(0xF8 + i / kRowOf94);
    *trail = static_cast<uint8_t>(0xA1 + i % kRowOf94);
  } else {
    const int i = ch - kThirdFirst;
    const int column = i % kRowOf96;
    *lead = static_cast<uint8_t>(0xA1 + i / kRowOf96);
    *trail = static_cast<uint8_t>(column < 0x3F ? 0x40 + column : 0x41 + column);
  }
  return true;
}

}  // namespace qv::platform
