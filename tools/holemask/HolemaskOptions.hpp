#pragma once
// The options of holemask: the parser's description, the section "global"
// and the section "mapPreprocessing" that the map cleaning reads.
#include <string>

#include "ArgParser.hpp"
#include "Version.hpp"

namespace holemask {

using console::ArgParser;

// The text that heads the plain help; compiledOn is the build date ("Nov 24 2026"),
// version the one --version gives for every tool of the project.
std::string holemaskDescription(const std::string& compiledOn = __DATE__,
                                const std::string& version = console::programVersion());

// The section "mapPreprocessing", in declaration order of its help.
ArgParser::Section addMapParameters();

// Declares every option of holemask on the parser, the map section included.
void declareHolemaskOptions(ArgParser& parser);

}  // namespace holemask
