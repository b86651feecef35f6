#pragma once

// A 5x7 pixel font of the printable ASCII characters (0x20 to 0x7e), drawn on a 6x8 cell, for
// text burnt into the emulator's pictures without a font library.
namespace emu {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;

// Whether pixel (x, y) of character `c`'s glyph is set; x 0..4 from the left, y 0..6 from the top.
// Characters outside printable ASCII have no pixels.
bool glyphPixel(char c, int x, int y);

} // namespace emu
