// holetrace AIA HMI MAP [OUTPUT]: the per-region magnetic measures and contours as "result.json".
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.hpp"
#include "FileSizeSignal.hpp"
#include "RegionExtractor.hpp"
#include "SolarImageError.hpp"
#include "Version.hpp"

int main(int argc, char** argv)
{
  console::ignoreFileSizeSignal();
  const std::string program = argc > 0 && argv[0] ? argv[0] : "holetrace";
  // With argc 0 the range starts at argv itself and is empty; starting at argv + 1 would put its
  // begin past its end.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (console::answerVersion("holetrace", args, std::cout)) return 0;
  const holetrace::CommandLine line = holetrace::readCommandLine(args);
  if (line.request == holetrace::CommandLine::Request::help) {
    std::cout << holetrace::helpText(program) << std::flush;
    // The flush comes first, so help text that could not be written gives exit code 1 instead of
    // 0.
    return std::cout ? holetrace::exitcode::ok : holetrace::exitcode::failure;
  }
  if (line.request == holetrace::CommandLine::Request::refused) {
    // The refusal and the help go to the error stream, keeping standard output free for the
    // document.
    std::cerr << "Error : " << line.refusal << "\n" << holetrace::helpText(program) << std::flush;
    return holetrace::exitcode::usage;
  }
  try {
    // The extractor's own exit codes pass through unchanged; an exception ends in one of the
    // handlers and then in failure below.
    return holetrace::runRegionExtractor(line.files);
  } catch (const solarimage::SolarImageError& e) {
    // The library's message is a whole line of its own.
    std::cerr << e.what() << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "Error : " << e.what() << std::endl;
  } catch (...) {
    // Without this handler, an exception not derived from std::exception would terminate the
    // program instead of giving exit code 1.
    std::cerr << "Error : unknown error" << std::endl;
  }
  return holetrace::exitcode::failure;
}
