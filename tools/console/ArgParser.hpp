#pragma once
// The console tools' option parser: named sections of named parameters, read from the
// command line and from configuration files, with typed conversions and three
// help formats. Every refusal is a std::invalid_argument with a fixed text.
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace console {

class ArgParser {
 public:
  class Parameter {
   public:
    Parameter() = default;
    // Default given as text.
    Parameter(const std::string& defaultValue, char shortName, const std::string& description);
    Parameter(const char* defaultValue, char shortName, const std::string& description);
    Parameter(const std::string& defaultValue, const std::string& description);
    Parameter(const char* defaultValue, const std::string& description);
    // Default given as an unsigned number, written in decimal.
    Parameter(unsigned defaultValue, char shortName, const std::string& description);
    Parameter(unsigned defaultValue, const std::string& description);
    // Default given as a flag, written "true" or "false".
    Parameter(bool defaultValue, char shortName, const std::string& description);
    Parameter(bool defaultValue, const std::string& description);
    // No default.
    Parameter(char shortName, const std::string& description);

    static Parameter configFile(char shortName, const std::string& description, const std::string& defaultValue);
    static Parameter help(char shortName);
    // Positionals are numbered in construction order, across the whole program.
    static Parameter positional(const std::string& description);
    // Takes every leftover positional; maxCount below 1 means no upper limit.
    static Parameter remaining(const std::string& description, int minCount, int maxCount);

    bool isSet() const { return isSet_; }
    std::string asString() const;
    bool asBool() const;
    template <class T>
    T as() const;

    // One entry of the help; section is needed for the prefixed forms.
    std::string helpEntry(const std::string& name, const std::string& section, bool configTemplate,
                          bool doxygen) const;

    char shortName() const { return shortName_; }
    const std::string& description() const { return description_; }
    const std::string& defaultValue() const { return defaultValue_; }
    const std::string& value() const { return value_; }
    bool hasDefault() const { return hasDefault_; }
    int position() const { return position_; }
    bool isConfigFile() const { return isConfigFile_; }
    bool isHelp() const { return isHelp_; }
    bool isRemaining() const { return isRemaining_; }
    int minCount() const { return minCount_; }
    int maxCount() const { return maxCount_; }

   private:
    friend class ArgParser;
    char shortName_ = 0;
    std::string description_;
    std::string defaultValue_;
    std::string value_;
    bool isSet_ = false;
    bool hasDefault_ = false;
    std::int32_t position_ = 0;
    bool isConfigFile_ = false;
    bool isHelp_ = false;
    bool isRemaining_ = false;
    std::int32_t minCount_ = -1;
    std::int32_t maxCount_ = -1;
  };

  using Section = std::map<std::string, Parameter>;

  explicit ArgParser(const std::string& description);

  // The parameter in the section "global"; an undeclared name is created empty.
  Parameter& operator[](const std::string& name);
  // The parameter map of a section, created empty when missing.
  Section& section(const std::string& name);

  // Reads argv[1..argc-1], then the positionals, then the configuration files.
  // A help request prints its text on standard output and exits with 0.
  void parse(int argc, const char* const argv[], bool warn = true, bool overwrite = true);

  std::deque<std::string> remainingPositionals() const { return leftover_; }

  std::string help(const std::string& programName, bool configTemplate = false, bool doxygen = false) const;

 private:
  struct Record {
    std::string section;
    std::string name;
    bool hasValue = false;
    std::string value;
  };

  // Applies records; returns the configuration-file parameters they set and
  // the help request, if any.
  void apply(const std::vector<Record>& records, bool warn, bool overwrite, std::vector<const Parameter*>& configFiles,
             const Parameter** helpRequest);
  void readConfigFile(const std::string& path, bool warn, bool overwrite);
  void assignPositionals();
  std::string sectionText(const std::string& name, const Section& params, bool configTemplate, bool doxygen) const;

  std::string description_;
  std::map<std::string, Section> sections_;
  std::deque<std::string> leftover_;
};

std::ostream& operator<<(std::ostream& out, const ArgParser::Parameter& p);

}  // namespace console
