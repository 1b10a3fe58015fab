// The launcher's colours, shared by the themed box and the progress window.
// Values are in the system's colour layout (0x00BBGGRR).
#pragma once

#include <cstdint>

constexpr uint32_t paletteRgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

constexpr uint32_t kColorBackground = paletteRgb(18, 8, 8);      // window, title bar
constexpr uint32_t kColorPanel = paletteRgb(46, 16, 15);         // log, progress background, button face
constexpr uint32_t kColorBorder = paletteRgb(60, 22, 20);        // window border
constexpr uint32_t kColorText = paletteRgb(234, 228, 222);       // normal and title-bar text
constexpr uint32_t kColorProgress = paletteRgb(222, 108, 84);    // progress bar while running
constexpr uint32_t kColorError = paletteRgb(232, 64, 56);        // failed bar, error mark
constexpr uint32_t kColorDimText = paletteRgb(160, 140, 132);    // note, time line, disabled button
constexpr uint32_t kColorAccent = paletteRgb(216, 178, 76);      // window title, focus frame, marks
constexpr uint32_t kColorPressed = paletteRgb(74, 24, 21);       // pressed button face
constexpr uint32_t kColorButtonFrame = paletteRgb(128, 42, 34);  // button frame
constexpr uint32_t kColorDefaultFace = paletteRgb(150, 46, 36);  // the box's OK or Yes face
