// The two text rules shared by the command line and the device names.
#pragma once

#include <string>

namespace velmora::repeater {

// Trims, and turns every run of blanks and tabs inside into one blank.
std::string CollapseBlanks(const std::string& s);
// Equal without regard to the case of the ASCII letters.
bool EqualsNoCase(const std::string& a, const std::string& b);

}  // namespace velmora::repeater
