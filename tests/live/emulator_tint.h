#pragma once

#include <QImage>
#include <QRect>

namespace dvr::test {

// The emulator tints channel c's picture with the chroma angle c x 22.5 degrees: the channel whose
// tint is closest to the average chroma of `area` of `shot`.
int channelOfTint(const QImage &shot, QRect area);

} // namespace dvr::test
