#pragma once

#include <string>
#include <vector>

#include "synthetic_picture.h"

// The recorder's name (--name) burnt into the bottom left of its pictures (a client draws its
// channel label at the top left), white on a black box, so that a tile of a wall of several
// emulators says which recorder it came from. The scale follows the picture height, so the text
// stays readable when the picture is shown scaled down to a small tile; a name too long for one
// line at that scale is wrapped onto a second one before the scale is lowered.
namespace emu {

struct NameLayout {
  int scale = 1;         // picture pixels per font pixel
  int left = 0, top = 0; // of the black box
  int boxWidth = 0, boxHeight = 0;
  std::vector<std::string> lines; // the name, wrapped
};

// Where and how large the name goes in a picture of this size; no lines for an empty name.
NameLayout nameLayout(const std::string &name, int width, int height);

// Draws the name into the picture (nothing for an empty name).
void drawNameOverlay(YuvPicture &pic, const std::string &name);

} // namespace emu
