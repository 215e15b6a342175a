// holetrace AIA HMI MAP [OUTPUT]: the per-region magnetic measures and contours as "result.json".
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "RegionExtractor.hpp"

int main(int argc, char** argv)
{
  try {
    return holetrace::runRegionExtractor(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << "Error : " << e.what() << std::endl;
  } catch (...) {
    std::cerr << "Error : unknown error" << std::endl;
  }
  return holetrace::exitcode::failure;
}
