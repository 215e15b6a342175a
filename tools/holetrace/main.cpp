// holetrace AIA HMI MAP [OUTPUT]: the per-region magnetic measures and contours as "result.json".
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "RegionExtractor.hpp"
#include "SolarImageError.hpp"
#include "Version.hpp"

int main(int argc, char** argv)
{
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (console::answerVersion("holetrace", args, std::cout)) return 0;
  try {
    return holetrace::runRegionExtractor(args);
  } catch (const solarimage::SolarImageError& e) {
    // The library's message is a whole line of its own.
    std::cerr << e.what() << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "Error : " << e.what() << std::endl;
  } catch (...) {
    std::cerr << "Error : unknown error" << std::endl;
  }
  return holetrace::exitcode::failure;
}
