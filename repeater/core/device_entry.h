// One usable filter of the capture or render list.
#pragma once

#include <string>

namespace velmora::repeater {

struct DeviceEntry {
  std::string name;  // display name, blanks collapsed
  std::string path;  // device interface path
};

}  // namespace velmora::repeater
