// The window's icon as _NET_WM_ICON holds it, made at build time from the PNG files in
// data/icons/: for each size its width, its height, then its pixels as 0xAARRGGBB row
// by row, one to a long.
#pragma once

extern const unsigned long kWindowIcon[];
extern const long kWindowIconLength;  // longs in kWindowIcon
