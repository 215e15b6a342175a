#pragma once
// The text of /proc/<pid>/stat split into its fields, numbered as in
// proc(5): 1 the pid, 2 the command name, 3 the state, 22 the start time,
// 52 the exit status. The name sits in parentheses and may hold blanks,
// line feeds and ')' itself, so it runs to the last ')' of the text.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::process {

class ProcStat {
 public:
  // Nothing when the line has no parenthesised name after a pid.
  static std::optional<ProcStat> parse(std::string_view line);
  // The whole stat text of that process; nothing when it cannot be read or parsed.
  static std::optional<ProcStat> read(pid_t pid);

  // Field 2 without its parentheses.
  const std::string& name() const { return fields_[1]; }
  // Nothing past the end of the line (or for a number below 1).
  std::optional<std::string_view> field(int number) const;
  // The field as a whole unsigned decimal number, else nothing.
  std::optional<std::uint64_t> unsigned_field(int number) const;

 private:
  std::vector<std::string> fields_;  // fields_[n - 1] is field n
};

}  // namespace corvane::process
