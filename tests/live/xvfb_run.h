#pragma once

#include <string>

namespace dvr::test {

// Runs this test binary again on an Xvfb screen of 1280x800 with the xcb platform, for the tests
// matching `filter`, with `environment` ("NAME='value' ...") added. Its output; `status` gets the
// exit status (-1 when it did not exit normally).
std::string runSelfUnderXvfb(const std::string &filter, const std::string &environment,
                             int &status);

} // namespace dvr::test
