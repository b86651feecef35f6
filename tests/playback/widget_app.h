#pragma once

namespace dvr::test {

// Whether this run is the one under Xvfb (the screenshot test starts it); otherwise the widgets
// use the offscreen platform.
bool onRealDisplay();

} // namespace dvr::test
