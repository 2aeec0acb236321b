#pragma once

#include <filesystem>

namespace pandrel::test {

// Makes `folder` a build folder of the test's own: a link to each entry of `build` (its programs,
// the activation file and the unit it generated) but the state of scripts/run (run/), so that a
// script run on it keeps that state in the test's folder, and its path can be any the test needs.
void linkBuild(const std::filesystem::path& build, const std::filesystem::path& folder);

} // namespace pandrel::test
