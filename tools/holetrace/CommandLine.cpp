/*
 * Sorts the arguments into file names and one request, and holds the help text. The request starts
 * as run; the first --help or --version replaces it, while an unknown option ends the reading at
 * once and overrides either. The number of file names is tested after the loop and only for a run,
 * so a request for help needs none.
 */
#include "CommandLine.hpp"

namespace holetrace {

CommandLine readCommandLine(const std::vector<std::string>& args)
{
  CommandLine line;
  bool afterDoubleDash = false;
  for (const std::string& a : args) {
    // A lone "-" and an empty argument count as file names. After "--" everything does, so "--
    // -a.fits b c" gives three files.
    if (afterDoubleDash || a == "-" || a.empty() || a[0] != '-') {
      line.files.push_back(a);
    } else if (a == "--") {
      afterDoubleDash = true;
    } else if (a == "--version") {
      // Changing the request only while it is still run lets the first of the two options win:
      // after --help, a later --version has no effect.
      if (line.request == CommandLine::Request::run) line.request = CommandLine::Request::version;
    } else if (a == "--help" || a == "-h") {
      if (line.request == CommandLine::Request::run) line.request = CommandLine::Request::help;
    } else {
      // The earlier request is not consulted here, so "--help --bogus" is refused.
      line.request = CommandLine::Request::refused;
      line.refusal = "unknown option " + a;
      return line;
    }
  }
  if (line.request == CommandLine::Request::run && line.files.size() != 3 && line.files.size() != 4) {
    line.request = CommandLine::Request::refused;
    line.refusal = "3 or 4 arguments expected, " + std::to_string(line.files.size()) + " given";
  }
  return line;
}

std::string helpText(const std::string& program)
{
  // The exit numbers are plain text, not built from the constants in exitcode, so a change there
  // must be repeated here.
  return "Usage: " + program + " [OPTION] AIA HMI MAP [OUTPUT]\n"
         "Measures the magnetic field under each region of a coronal-hole map and\n"
         "writes the regions and their contours as one JSON document (result.json).\n"
         "\n"
         "Arguments:\n"
         "  AIA        the AIA EUV image (FITS)\n"
         "  HMI        the HMI line-of-sight magnetogram (FITS)\n"
         "  MAP        the region map written by holemask (FITS), on the AIA grid\n"
         "  OUTPUT     the file to write; without it the document goes to the\n"
         "             standard output. The file is replaced only when complete.\n"
         "\n"
         "Options:\n"
         "  -h, --help     print this help and exit\n"
         "      --version  print the version and exit\n"
         "      --         end of options: the arguments after it are file names\n"
         "\n"
         "Exit status:\n"
         "  0  the document was written completely\n"
         "  1  an input header without the solar radius, or an unforeseen error\n"
         "  2  an unknown option, or other than three or four arguments\n"
         "  3  an input that is missing, cannot be read as an image, is not good or\n"
         "     not 2-D, or a region map of another size than the AIA image\n"
         "  5  the region table \"Regions\" cannot be read\n"
         "  6  the chain codes of a region cannot be read\n"
         "  7  the output cannot be written whole, or it names an input\n";
}

}  // namespace holetrace
