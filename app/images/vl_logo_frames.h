// The transfer logo's frames, compiled into the program as XPM (version 3)
// arrays of strings: a values line "64 64 n 1", n colour lines (the grave accent
// is "None"), then 64 rows of 64 characters.
#pragma once

constexpr int kVlLogoFrameCount = 25;

extern const char* const* const vl_logo_frames[kVlLogoFrameCount];
