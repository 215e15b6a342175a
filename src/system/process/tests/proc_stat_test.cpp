/*
 * Checks how a process's stat line is split into a name and numbered fields, first on lines built
 * in memory and then on lines the kernel wrote for live processes. stat_line gives its lines known
 * values, so the table can tell which field a lookup returned. The last test forks a child, holds
 * it still with two pipes while ProcStat::read and child_identity look at it, and then compares
 * their answers.
 */
#include "system/process/proc_stat.hpp"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "system/process/launcher.hpp"

namespace corvane::process {
namespace {

// A stat line of 52 fields with the given name, state, start time (22) and
// exit status (52); every other field is a small number of its own.
std::string stat_line(std::string_view name, std::string_view state, std::string_view start, std::string_view status) {
  std::string line = "4242 (" + std::string(name) + ") " + std::string(state);
  // Fields 1 to 3 are already in the line. The rest hold their own number, so a lookup that is off
  // by one shows: asking for 22 and landing on 21 gives "21", not start.
  for (int number = 4; number <= 52; ++number) {
    line += ' ';
    if (number == 22) line += start;
    else if (number == 52) line += status;
    else line += std::to_string(number);
  }
  return line;
}

TEST(ProcStat, NameRunsToTheLastParenthesisAndFieldsCountFromThere) {
  struct Case {
    std::string line;
    bool parses;
    std::string name;
    std::optional<std::uint64_t> start;   // field 22
    std::optional<std::uint64_t> status;  // field 52
  };
  // A name may itself look like the end of the name: stopping at the first ')' of "x) R 1 2 (y"
  // would give the name "x" and the state R. A bad number, such as 18446744073709551616 (one past
  // the 64-bit maximum), empties only its own field, and so does a line too short to reach it. The
  // whole line is refused when no '(' comes before the last ')' or no pid comes before the name.
  const Case cases[] = {
      {stat_line("rigel", "S", "98765", "0"), true, "rigel", 98765, 0},
      {stat_line("a b  c", "Z", "7", "256"), true, "a b  c", 7, 256},
      {stat_line("x) R 1 2 (y", "Z", "7", "9"), true, "x) R 1 2 (y", 7, 9},
      {stat_line("))", "X", "7", "9"), true, "))", 7, 9},
      {stat_line("", "S", "7", "9"), true, "", 7, 9},
      {stat_line("(", "S", "7", "9") + "\n", true, "(", 7, 9},
      {stat_line("a\n) R 1 (b", "S", "7", "9") + "\n", true, "a\n) R 1 (b", 7, 9},
      {stat_line("\n", "S", "7", "9"), true, "\n", 7, 9},
      {stat_line("r", "S", "-7", "x9"), true, "r", std::nullopt, std::nullopt},
      {stat_line("r", "S", "18446744073709551616", "9"), true, "r", std::nullopt, 9},
      {"4242 (short) S 1 2 3", true, "short", std::nullopt, std::nullopt},
      {"4242 no name S 1 2 3", false, "", std::nullopt, std::nullopt},
      {"4242 (open S 1 2 3", false, "", std::nullopt, std::nullopt},
      {"4242 ) (S 1 2 3", false, "", std::nullopt, std::nullopt},
      {"(r) S 1 2 3", false, "", std::nullopt, std::nullopt},
      {"", false, "", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto stat = ProcStat::parse(c.line);
    ASSERT_EQ(stat.has_value(), c.parses);
    if (!stat) continue;
    EXPECT_EQ(stat->field(1), "4242");
    EXPECT_EQ(stat->name(), c.name);
    EXPECT_EQ(stat->unsigned_field(22), c.start);
    EXPECT_EQ(stat->unsigned_field(52), c.status);
    // Counting starts at 1, so 0 and 53 lie just outside a full line and must come back empty.
    EXPECT_EQ(stat->field(53), std::nullopt);
    EXPECT_EQ(stat->field(0), std::nullopt);
  }
  EXPECT_EQ(ProcStat::parse(stat_line("x) Z (y", "S", "1", "2"))->field(3), "S");
}

TEST(ProcStat, ReadsTheLineOfARunningProcess) {
  auto self = ProcStat::read(::getpid());
  ASSERT_TRUE(self);
  EXPECT_EQ(self->field(1), std::to_string(::getpid()));
  // The process is on a CPU while it reads its own line, so its state is R.
  EXPECT_EQ(self->field(3), "R");
  EXPECT_TRUE(self->unsigned_field(22));
  EXPECT_FALSE(ProcStat::read(0));
}

// A process that renamed itself with a line feed and ')' in its name (the
// kernel keeps 15 bytes): its start time is still read, as the GPU helper
// reads the miner's.
TEST(ProcStat, ANameWithALineFeedAndParenthesesStillGivesTheStartTime) {
  // These 13 bytes fit the kernel's 15, so the name can be compared whole later.
  const std::string name = "m\n) Z 1 2 (x)";
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child must drop its copy of release's write end, or its own read below would never reach
  // end of file.
  if (child == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    ::prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
    char byte = 1;
    (void)!::write(ready[1], &byte, 1);
    (void)!::read(release[0], &byte, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char byte = 0;
  // Blocks until the child has its new name. If the child died first, the read returns 0, as the
  // parent has closed its own write end.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  // Both lookups run while the child is blocked on release; once it is reaped, its stat line is
  // gone.
  auto stat = ProcStat::read(child);
  auto identity = child_identity(child);
  ::close(release[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  // The checks wait until the child is reaped, so a failed one leaves no process behind.
  ASSERT_TRUE(stat);
  EXPECT_EQ(stat->name(), name);
  EXPECT_EQ(stat->field(1), std::to_string(child));
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->start_time, stat->unsigned_field(22));
  EXPECT_GT(identity->start_time, 0u);
}

}  // namespace
}  // namespace corvane::process
