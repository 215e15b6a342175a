/*
 * Pairs a pid with the start time from its stat record; the JobChild overload only adds a check
 * that the job is still held.
 */
#include "system/process/launcher.hpp"
#include "system/process/proc_stat.hpp"

namespace corvane::process {

std::optional<ChildIdentity> child_identity(pid_t pid) {
  auto stat = ProcStat::read(pid);
  if (!stat) return std::nullopt;
  auto start = stat->unsigned_field(22);
  if (!start) return std::nullopt;
  return ChildIdentity{static_cast<std::uint32_t>(pid), *start};
}

std::optional<ChildIdentity> child_identity(const JobChild& child) {
  // pid() gives 0 for an empty or stopped record, so without this check process 0 would be looked
  // up.
  if (!child.held()) return std::nullopt;
  return child_identity(child.pid());
}

}  // namespace corvane::process
