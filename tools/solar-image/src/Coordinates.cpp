// The coordinate classes are header-only; this unit checks the header stands alone.
#include "Coordinates.hpp"

namespace solarimage {


}  // namespace solarimage
