#pragma once
// The library reports what it cannot do and leaves ending the program to the
// tool: an input it cannot use or an operation it cannot carry out throws a
// SolarImageError whose text is the whole message line ("Error: ..."). The
// tools print that line as it is and end with exit code 1.
#include <stdexcept>
#include <string>

namespace solarimage {

class SolarImageError : public std::runtime_error {
 public:
  explicit SolarImageError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace solarimage
