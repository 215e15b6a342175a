/*
 * Turns an argument list and configuration files into values of declared parameters, and builds
 * the help text from the same declarations. parse first collects the options as records and queues
 * the other words, then apply writes the records into the section map. A help request ends the
 * program at that point; otherwise the queue fills the positionals, and configuration files named
 * by options are read last, filling only what is still unset. Parameters must be declared before
 * parse, since an unknown name or section throws. Values stay text until asString, asBool or as
 * converts them.
 */
#include "ArgParser.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace console {

namespace {

// Starts at 1 because a position_ of 0 marks a parameter that is not positional.
std::atomic<int> nextPosition{1};

// The dot, colon and dash are left out, so the first two can end a name as separators and a dash
// cannot be part of one.
const std::string kNameAlphabet = "azertyuiopqsdfghjklmwxcvbnAZERTYUIOPQSDFGHJKLMWXCVBN0123456789_";

const char* kHelpDescription =
    "Print a help message and exit.\nIf you pass the value doxygen, the help message will follow the doxygen "
    "convention.\nIf you pass the value config, the help message will write a configuration file template.";

bool isAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// A name: an alphabetic character, then the longest run of the name alphabet.
// Returns the length taken at pos, 0 when no name starts there.
std::size_t nameAt(const std::string& s, std::size_t pos) {
  // Refusing a leading digit keeps a word such as "-5" from being taken as an option; parse passes
  // it on as a value or a positional.
  if (pos >= s.size() || !isAlpha(s[pos])) return 0;
  std::size_t end = pos + 1;
  while (end < s.size() && kNameAlphabet.find(s[end]) != std::string::npos) ++end;
  return end - pos;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Continue after the inserted text: help replaces "\n" by "\n# ", which contains "\n" itself,
    // so searching from pos again would never end.
    pos += to.size();
  }
  return text;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::size_t skipBlanks(const std::string& s, std::size_t pos) {
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
  return pos;
}

template <class T>
const char* typeName();
template <>
const char* typeName<int>() { return "int"; }
template <>
const char* typeName<unsigned int>() { return "unsigned int"; }
template <>
const char* typeName<double>() { return "double"; }

template <class T>
bool readNumber(const std::string& text, T& out) {
  std::istringstream in(text);
  if constexpr (std::is_unsigned_v<T>) {
    // A stream wraps "-1" round to the largest value; a negative count is no count.
    in >> std::ws;
    if (in.peek() == '-') return false;
  }
  in >> out;
  // Reaching the end of the text sets only the end flag, so "12" passes; empty text, letters and
  // numbers out of range for T set the fail flag.
  return !in.fail();
}

}  // namespace

// ---- Parameter ----

ArgParser::Parameter::Parameter(const std::string& defaultValue, char shortName, const std::string& description)
    : shortName_(shortName), description_(description), defaultValue_(defaultValue), hasDefault_(true) {}
// Without the const char* overloads a string literal would pick the bool constructor, because
// pointer to bool is a built-in conversion and ranks above the one to std::string.
ArgParser::Parameter::Parameter(const char* defaultValue, char shortName, const std::string& description)
    : Parameter(std::string(defaultValue), shortName, description) {}
ArgParser::Parameter::Parameter(const std::string& defaultValue, const std::string& description)
    : Parameter(defaultValue, char(0), description) {}
ArgParser::Parameter::Parameter(const char* defaultValue, const std::string& description)
    : Parameter(std::string(defaultValue), char(0), description) {}
ArgParser::Parameter::Parameter(unsigned defaultValue, char shortName, const std::string& description)
    : Parameter(std::to_string(defaultValue), shortName, description) {}
ArgParser::Parameter::Parameter(unsigned defaultValue, const std::string& description)
    : Parameter(std::to_string(defaultValue), char(0), description) {}
ArgParser::Parameter::Parameter(bool defaultValue, char shortName, const std::string& description)
    : Parameter(std::string(defaultValue ? "true" : "false"), shortName, description) {}
ArgParser::Parameter::Parameter(bool defaultValue, const std::string& description)
    : Parameter(std::string(defaultValue ? "true" : "false"), char(0), description) {}
ArgParser::Parameter::Parameter(char shortName, const std::string& description)
    : shortName_(shortName), description_(description) {}

// The default is required here, so asString has a path to return even when the option is given
// without a value.
ArgParser::Parameter ArgParser::Parameter::configFile(char shortName, const std::string& description,
                                                      const std::string& defaultValue) {
  Parameter p(defaultValue, shortName, description);
  p.isConfigFile_ = true;
  return p;
}

ArgParser::Parameter ArgParser::Parameter::help(char shortName) {
  Parameter p(shortName, kHelpDescription);
  p.isHelp_ = true;
  return p;
}

ArgParser::Parameter ArgParser::Parameter::positional(const std::string& description) {
  Parameter p(char(0), description);
  p.position_ = nextPosition++;
  return p;
}

ArgParser::Parameter ArgParser::Parameter::remaining(const std::string& description, int minCount, int maxCount) {
  Parameter p(char(0), description);
  p.isRemaining_ = true;
  p.minCount_ = minCount;
  p.maxCount_ = maxCount;
  return p;
}

// A value that was given wins, then the default. An option given without a value therefore falls
// back to its default, or yields empty text when it has none; only an unset parameter without a
// default throws.
std::string ArgParser::Parameter::asString() const {
  if (isSet_ && !value_.empty()) return value_;
  if (hasDefault_) return defaultValue_;
  if (!isSet_) throw std::invalid_argument("Value is undefined");
  return value_;
}

// An option given without a value counts as true, even when its default is "false". When unset,
// the default's text decides, and no default means false.
bool ArgParser::Parameter::asBool() const {
  std::string text = lower(isSet_ ? value_ : defaultValue_);
  if (text.empty()) return isSet_;
  if (text == "true" || text == "t" || text == "yes" || text == "y") return true;
  if (text == "false" || text == "f" || text == "no" || text == "n") return false;
  throw std::invalid_argument("Cannot convert " + text + " to bool (" + description_ + ")");
}

// Unlike asString, a parameter that was set without a value does not fall back to its default: the
// empty text fails to convert and throws.
template <class T>
T ArgParser::Parameter::as() const {
  T out{};
  std::string tail = std::string(" to type ") + typeName<T>() + "(" + description_ + ")";
  if (isSet_) {
    if (!readNumber(value_, out)) throw std::invalid_argument("Cannot convert value " + value_ + tail);
    return out;
  }
  if (hasDefault_) {
    if (!readNumber(defaultValue_, out)) throw std::invalid_argument("Cannot convert default value " + defaultValue_ + tail);
    return out;
  }
  throw std::invalid_argument("Value is undefined (" + description_ + ")");
}

// The template body is visible only in this file, so these three instantiations are the types
// callers can link against.
template int ArgParser::Parameter::as<int>() const;
template unsigned int ArgParser::Parameter::as<unsigned int>() const;
template double ArgParser::Parameter::as<double>() const;

std::string ArgParser::Parameter::helpEntry(const std::string& name, const std::string& section, bool configTemplate,
                                            bool doxygen) const {
  if (doxygen) {
    std::string out = "@param " + name;
    if (!description_.empty()) out += "\t" + replaceAll(description_, "\n", "\n<BR>");
    return out;
  }
  if (configTemplate) {
    std::string out;
    if (!description_.empty()) out += "# " + replaceAll(description_, "\n", "\n# ") + "\n";
    // A setting with a default is written commented out, as in "#bins = 10", so the default holds
    // until the user edits the line. One without a default becomes "bins = " and must be filled
    // in, because readConfigFile refuses an empty value.
    out += hasDefault_ ? "#" + name + " = " + defaultValue_ : name + " = ";
    return out;
  }
  if (position_ != 0 || isRemaining_) return name + "\t" + description_;
  // Global parameters print as "--name | -c", those of a section "io" as "--io.name | -io.c", the
  // same spellings parse accepts.
  std::string prefix = section == "global" ? "" : section + ".";
  std::string out = "--" + prefix + name;
  if (shortName_ != 0) out += std::string(" | -") + prefix + shortName_;
  if (hasDefault_) out += "\tdefault: " + defaultValue_;
  if (!description_.empty()) out += "\n\t" + replaceAll(description_, "\n", "\n\t");
  return out;
}

std::ostream& operator<<(std::ostream& out, const ArgParser::Parameter& p) { return out << p.asString(); }

// ---- ArgParser ----

ArgParser::ArgParser(const std::string& description) : description_(description) { sections_["global"]; }

ArgParser::Parameter& ArgParser::operator[](const std::string& name) { return sections_["global"][name]; }

ArgParser::Section& ArgParser::section(const std::string& name) { return sections_[name]; }

// Options are collected in full before apply runs, so an unknown name late in the line throws
// before any parameter has changed. The order afterwards matters: help first, then positionals,
// then configuration files.
void ArgParser::parse(int argc, const char* const argv[], bool warn, bool overwrite) {
  bool afterDoubleDash = false;
  std::string currentSection = "global";
  std::string pendingName;
  std::vector<Record> records;

  // An empty written name stands for the section chosen by the last "--name:" switch, which is
  // "global" at the start.
  auto findSection = [&](const std::string& written) -> Section& {
    const std::string& name = written.empty() ? currentSection : written;
    auto it = sections_.find(name);
    if (it == sections_.end()) throw std::invalid_argument("Unknown section " + name);
    return it->second;
  };

  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i] ? argv[i] : "";
    if (afterDoubleDash) {
      leftover_.push_back(a);
      continue;
    }
    // From here on words go to the positionals untouched, even those that start with a dash. An
    // option still waiting for its value stays without one.
    if (a == "--") {
      afterDoubleDash = true;
      continue;
    }
    if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      std::size_t n = nameAt(a, 2);
      // Section switch: --name: or --:
      if (2 + n + 1 == a.size() && a[2 + n] == ':') {
        // "--io:" has n = 2 and size 5, so the colon is the last character; "--:" has n = 0 and
        // goes back to the global section.
        std::string name = n ? a.substr(2, n) : "global";
        if (!sections_.count(name)) throw std::invalid_argument("Unknown section " + name);
        currentSection = name;
        continue;
      }
      // Long setting: --name or --section.name
      if (n > 0) {
        std::string first = a.substr(2, n), section, param;
        bool matched = false;
        if (2 + n == a.size()) {
          param = first;
          matched = true;
        } else if (a[2 + n] == '.') {
          std::size_t m = nameAt(a, 3 + n);
          if (m > 0 && 3 + n + m == a.size()) {
            section = first;
            param = a.substr(3 + n, m);
            matched = true;
          }
        }
        // Other spellings, such as "--bins=3", match neither form and fall through to be taken as
        // a value or a positional.
        if (matched) {
          std::string sectionName = section.empty() ? currentSection : section;
          Section& s = findSection(section);
          if (!s.count(param))
            throw std::invalid_argument("Unknown parameter " + param + " for " + sectionName + " section");
          // Recorded without a value for now; the next word that is not an option fills it in.
          records.push_back({sectionName, param, false, {}});
          // Only whether pendingName is empty matters: while it holds text, the last record is
          // still waiting for a value.
          pendingName = param;
          continue;
        }
      }
    }
    if (a.size() > 1 && a[0] == '-') {
      // Short setting: -c or -section.c, c alphabetic.
      std::string section;
      char c = 0;
      if (a.size() == 2 && isAlpha(a[1])) {
        c = a[1];
      } else {
        std::size_t n = nameAt(a, 1);
        if (n > 0 && 1 + n + 2 == a.size() && a[1 + n] == '.' && isAlpha(a[2 + n])) {
          section = a.substr(1, n);
          c = a[2 + n];
        }
      }
      if (c != 0) {
        std::string sectionName = section.empty() ? currentSection : section;
        Section& s = findSection(section);
        // The map is ordered by name, so if two parameters of a section share a letter, the
        // alphabetically first one is found.
        auto it = std::find_if(s.begin(), s.end(), [&](const auto& kv) { return kv.second.shortName_ == c; });
        if (it == s.end())
          throw std::invalid_argument(std::string("Unknown short parameter ") + c + " for " + sectionName + " section");
        records.push_back({sectionName, it->first, false, {}});
        pendingName = std::string(1, c);
        continue;
      }
    }
    // A waiting option takes the next plain word, whether or not it is meant as a flag: in
    // "--verbose out.txt" the file name becomes the value of verbose. Writing "--verbose --
    // out.txt" keeps it a positional.
    if (!pendingName.empty()) {
      records.back().hasValue = true;
      records.back().value = a;
      pendingName.clear();
      continue;
    }
    leftover_.push_back(a);
  }

  std::vector<const Parameter*> configFiles;
  const Parameter* helpRequest = nullptr;
  apply(records, warn, overwrite, configFiles, &helpRequest);

  // Handled ahead of assignPositionals, so help can be asked for without giving the required
  // positionals.
  if (helpRequest) {
    const std::string program = argc > 0 && argv[0] ? argv[0] : "";
    const std::string& kind = helpRequest->value_;
    std::string text;
    if (kind.empty())
      text = help(program);
    else if (kind == "config")
      text = help(program, true, false);
    else if (kind == "doxygen")
      text = help(program, false, true);
    else
      throw std::invalid_argument("Unknow help type " + kind + " requested");
    std::cout << text << std::endl;
    std::exit(0);
  }

  assignPositionals();
  // Passing false for overwrite lets the command line and the positionals win over the files. Only
  // parameters that were actually set are in the list, so a default path is not read unless its
  // option appears.
  for (const Parameter* p : configFiles) readConfigFile(p->asString(), warn, false);
}

void ArgParser::apply(const std::vector<Record>& records, bool warn, bool overwrite,
                      std::vector<const Parameter*>& configFiles, const Parameter** helpRequest) {
  for (const Record& r : records) {
    // The names were checked when the records were collected, so at finds both.
    Parameter& p = sections_.at(r.section).at(r.name);
    if (p.isSet_) {
      if (warn) {
        // Mirrors the assignment below: the new value counts only if there is one and overwriting
        // is allowed, otherwise the stored one remains.
        std::string finalValue = (r.hasValue && overwrite) ? r.value : p.asString();
        std::cerr << "WARN: Argument " << r.section << "." << r.name << " was set more than once"
                  << ", final value is " << finalValue << std::endl;
      }
      // Skipping here also keeps a configuration file parameter that is already set from being
      // queued again.
      if (!overwrite) continue;
    }
    p.isSet_ = true;
    // A repeated option without a value keeps the value given earlier.
    if (r.hasValue) p.value_ = r.value;
    // The pointers stay valid because elements of a std::map do not move.
    if (p.isConfigFile_) configFiles.push_back(&p);
    if (p.isHelp_ && helpRequest) *helpRequest = &p;
  }
}

// Hands the queued words to the positionals in order, one each, and leaves what is left to the
// remaining parameter. Without such a parameter, a word left over is an error.
void ArgParser::assignPositionals() {
  std::vector<std::pair<std::string, Parameter*>> positionals;
  std::pair<std::string, Parameter*> rest{"", nullptr};
  for (auto& [name, p] : sections_["global"]) {
    if (p.isRemaining_) {
      if (rest.second)
        throw std::invalid_argument("More than one Remaining Positional Parameters declared: " + rest.first + " and " +
                                    name);
      rest = {name, &p};
    } else if (p.position_ != 0) {
      positionals.emplace_back(name, &p);
    }
  }
  // The map yields names alphabetically; sorting by position_ restores the order in which the
  // positionals were constructed.
  std::stable_sort(positionals.begin(), positionals.end(),
                   [](const auto& a, const auto& b) { return a.second->position_ < b.second->position_; });
  for (auto& [name, p] : positionals) {
    if (leftover_.empty()) throw std::invalid_argument("You must specify a value for parameter " + name);
    p->isSet_ = true;
    p->value_ = leftover_.front();
    leftover_.pop_front();
  }
  // The extra words are only counted, not stored in the parameter; they stay in leftover_, where
  // remainingPositionals returns them.
  if (rest.second) {
    const int n = static_cast<int>(leftover_.size());
    const Parameter& r = *rest.second;
    if (n < r.minCount_)
      throw std::invalid_argument("You must specify at least " + std::to_string(r.minCount_) + " " + rest.first);
    if (r.maxCount_ >= 1 && n > r.maxCount_)
      throw std::invalid_argument("You must specify at most " + std::to_string(r.maxCount_) + " " + rest.first);
  } else if (!leftover_.empty()) {
    std::string joined;
    for (std::size_t i = 0; i < leftover_.size(); ++i) joined += (i ? "," : "") + leftover_[i];
    throw std::invalid_argument("The following positional arguments are superfluous: [" + joined + "]");
  }
}

// Each line may hold one section switch or one setting, then a comment; anything else throws.
// Records are applied after the last line, so a bad line leaves the parameters as they were before
// this file.
void ArgParser::readConfigFile(const std::string& path, bool warn, bool overwrite) {
  std::ifstream in(path);
  // A folder opens here as an empty stream; it is no configuration file.
  std::error_code ec;
  if (!in || std::filesystem::is_directory(path, ec)) throw std::invalid_argument("Cannot open file " + path);
  std::string current = "global";
  std::vector<Record> records;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // files written on Windows
    const std::string where = " on line " + std::to_string(number);
    std::size_t pos = skipBlanks(line, 0);
    std::size_t rest = std::string::npos;  // where the unparsed remainder starts

    // Section header: [name] / [] or name: / :
    if (pos < line.size() && line[pos] == '[') {
      std::size_t n = nameAt(line, pos + 1);
      std::size_t q = skipBlanks(line, pos + 1 + n);
      if (q < line.size() && line[q] == ']') {
        std::string name = n ? line.substr(pos + 1, n) : "global";
        if (!sections_.count(name)) throw std::invalid_argument("Unknown section " + name + where);
        current = name;
        // Only blanks or a comment may follow: "[io] # files" passes the check at the end of the
        // loop, "[io] x" does not.
        rest = q + 1;
      }
    } else {
      std::size_t n = nameAt(line, pos);
      std::size_t q = skipBlanks(line, pos + n);
      // The colon must follow the name directly or after blanks, so "path = a:b" is not mistaken
      // for a switch to a section.
      if (q < line.size() && line[q] == ':') {
        std::string name = n ? line.substr(pos, n) : "global";
        if (!sections_.count(name)) throw std::invalid_argument("Unknown section " + name + where);
        current = name;
        rest = q + 1;
      }
    }

    // Setting: [section.]name, a run of "=", blanks or tabs, then the value.
    if (rest == std::string::npos) {
      std::size_t n = nameAt(line, pos);
      std::string section, param;
      std::size_t after = pos + n;
      if (n > 0) {
        if (after < line.size() && line[after] == '.') {
          std::size_t m = nameAt(line, after + 1);
          if (m > 0) {
            section = line.substr(pos, n);
            param = line.substr(after + 1, m);
            after = after + 1 + m;
          }
        } else {
          param = line.substr(pos, n);
        }
      }
      std::size_t v = after;
      while (v < line.size() && (line[v] == '=' || line[v] == ' ' || line[v] == '\t')) ++v;
      // At least one separator is needed. "bins 5", "bins=5" and "bins = 5" all give "5", while
      // "bins" alone is refused.
      if (!param.empty() && v > after) {
        std::string value;
        // Stays npos when a quoted value has no closing quote, and the line is then refused.
        std::size_t end = std::string::npos;
        if (v < line.size() && (line[v] == '"' || line[v] == '\'')) {
          const char quote = line[v];
          for (std::size_t i = v + 1; i < line.size(); ++i) {
            // A backslash is dropped only before the quote character that opened the value;
            // elsewhere it is kept as written.
            if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == quote) {
              value += quote;
              ++i;
            } else if (line[i] == quote) {
              end = i + 1;
              break;
            } else {
              value += line[i];
            }
          }
        } else {
          // An unquoted value ends at a comment sign, so "a = 1 # x" gives "1" once trailing
          // blanks are cut. A value containing ";" or "#" must be quoted.
          std::size_t stop = line.find_first_of(";#", v);
          if (stop == std::string::npos) stop = line.size();
          value = line.substr(v, stop - v);
          while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
          end = stop;
        }
        // An empty value, quoted or not, is not recorded, so the line fails the check below.
        if (end != std::string::npos && !value.empty()) {
          const std::string sectionName = section.empty() ? current : section;
          auto it = sections_.find(sectionName);
          if (it == sections_.end())
            throw std::invalid_argument("Unknown section " + sectionName + where + " in file " + path);
          if (!it->second.count(param))
            throw std::invalid_argument("Unknown parameter " + param + " for " + sectionName + " section" + where +
                                        " in file " + path);
          records.push_back({sectionName, param, true, value});
          rest = end;
        }
      }
    }

    // Nothing was recognised, so the whole line is checked from its start, and only a blank or
    // comment line passes.
    if (rest == std::string::npos) rest = 0;
    std::size_t tail = skipBlanks(line, rest);
    if (tail < line.size() && line[tail] != '#' && line[tail] != ';')
      throw std::invalid_argument("Invalid line number " + std::to_string(number) + " in file " + path);
  }

  std::vector<const Parameter*> configFiles;
  // The null pointer means a help parameter set in a file is stored but prints nothing.
  apply(records, warn, overwrite, configFiles, nullptr);
  // Files may name further files, whose settings apply after this one's. With overwrite false, a
  // parameter that is already set is not queued again, so a file that names itself through the
  // same parameter does not recurse without end.
  for (const Parameter* p : configFiles) readConfigFile(p->asString(), warn, overwrite);
}

// Lists help first, then configuration file parameters, then the others. The template leaves out
// the first two groups, and its "name:" heading is itself a section switch that readConfigFile
// understands. Positionals are skipped because help lists them separately.
std::string ArgParser::sectionText(const std::string& name, const Section& params, bool configTemplate,
                                   bool doxygen) const {
  std::string out = configTemplate ? "# " + name + " parameters\n" + name + ":" : name + " parameters:";
  auto list = [&](auto keep) {
    for (const auto& [pname, p] : params) {
      if (p.position_ != 0 || p.isRemaining_ || !keep(p)) continue;
      out += "\n\n" + p.helpEntry(pname, name, configTemplate, doxygen);
    }
  };
  if (!configTemplate) {
    list([](const Parameter& p) { return p.isHelp_; });
    list([](const Parameter& p) { return !p.isHelp_ && p.isConfigFile_; });
  }
  list([](const Parameter& p) { return !p.isHelp_ && !p.isConfigFile_; });
  return out;
}

std::string ArgParser::help(const std::string& programName, bool configTemplate, bool doxygen) const {
  // Static, so the reference below can bind to an empty section that outlives the statement.
  static const Section kEmpty;
  auto globalIt = sections_.find("global");
  const Section& global = globalIt == sections_.end() ? kEmpty : globalIt->second;

  std::vector<std::pair<std::string, const Parameter*>> positionals;
  std::pair<std::string, const Parameter*> rest{"", nullptr};
  for (const auto& [name, p] : global) {
    if (p.isRemaining_ && !rest.second)
      rest = {name, &p};
    else if (p.position_ != 0)
      positionals.emplace_back(name, &p);
  }
  std::stable_sort(positionals.begin(), positionals.end(),
                   [](const auto& a, const auto& b) { return a.second->position_ < b.second->position_; });

  std::string sections = sectionText("global", global, configTemplate, doxygen);
  for (const auto& [name, params] : sections_)
    if (name != "global") sections += "\n\n" + sectionText(name, params, configTemplate, doxygen);

  // The template stops here, without the usage line and the positionals.
  if (configTemplate) return "#Configuration file for the program " + programName + "\n\n" + sections;

  std::string tail = " ";
  for (const auto& [name, p] : positionals) tail += " " + name;
  if (rest.second) {
    const Parameter& r = *rest.second;
    // Required words are repeated and optional ones bracketed: for "file" with counts 1 and 3 the
    // result is " file [ file file ]", and with 1 and -1 it is " file [ file ... ]".
    for (int i = 0; i < r.minCount_; ++i) tail += " " + rest.first;
    if (r.minCount_ < r.maxCount_) {
      tail += " [";
      for (int i = r.minCount_; i < r.maxCount_; ++i) tail += " " + rest.first;
      tail += " ]";
    } else if (r.maxCount_ < 0) {
      tail += " [ " + rest.first + " ... ]";
    }
  }

  std::string entries;
  for (const auto& [name, p] : positionals)
    if (!p->description_.empty()) entries += "\n" + p->helpEntry(name, "global", false, doxygen);
  if (rest.second) entries += "\n" + rest.second->helpEntry(rest.first, "global", false, doxygen);

  if (doxygen)
    return replaceAll(description_, "\n", "\n<BR>") + "\n" + "@section usage Usage\n<tt> " + programName +
           " [-option optionvalue ...]" + tail + " </tt>" + "\n" + entries + "\n\n" + sections;
  return description_ + "\n" + "Usage: " + programName + " [-option optionvalue ...]" + tail + "\nwhere:" + entries +
         "\n\n" + sections;
}

}  // namespace console
