/*
 * Pins how call payloads become typed arguments and the exact sentences given when they do not.
 * The table test sends each payload through a Dispatcher with stub bodies, so it sees the
 * rejection a page would get from the dispatcher. The remaining tests call read_args with small
 * declaration lists of their own and look at the values that come out, including integers built in
 * code and the Record kind, which needs a reader passed in.
 */
#include "commands/args.hpp"

#include <gtest/gtest.h>

#include "commands/command_table.hpp"
#include "commands/dispatcher.hpp"
#include "commands/testing/test_app.hpp"

namespace corvane::commands {
namespace {

using testing::AnswerBox;
using testing::TestApp;

struct Row {
  const char* command;
  const char* payload;   // JSON text; nullptr for a bytes payload
  const char* expected;  // the rejection; "" when the arguments were read
};

// The web view and URL each command is made for, so only the arguments decide.
std::shared_ptr<CallerView> caller_for(std::string_view command) {
  // The result is used without a check, so a row may only name commands of the table.
  const CommandDecl* decl = find_command(command);
  std::string view(decl->grant.webview);
  if (view == "main") return std::make_shared<FixedCaller>(view, "https://corvane.app/");
  if (view == "notifications")
    return std::make_shared<FixedCaller>(view, "corvane://localhost/pulse/notifications.html");
  return std::make_shared<FixedCaller>(view, "corvane://localhost/index.html");
}

// Runs one row through a fresh application and dispatcher and returns the answer. The stub bodies
// replace the placeholders, which would answer with an error of their own, so a successful answer
// here means that reading the arguments succeeded. Waiting on the box covers commands run as tasks
// on another thread as well as those run at once.
Answer dispatch(const Row& row) {
  auto app = std::make_shared<TestApp>();
  Dispatcher dispatcher;
  // A body that only says the arguments were read.
  for (const CommandDecl& decl : command_decls())
    dispatcher.install(decl.name, [](CommandContext&) { return Answer(json("read")); });
  // A null payload pointer selects the bytes form; its three byte values do not matter, only that
  // the payload is not JSON.
  Payload payload = row.payload ? Payload(parse_strict_json(row.payload).value()) : Payload(Bytes{1, 2, 3});
  AnswerBox box;
  // True says only that the name is in the table: bad arguments are rejected through the responder
  // and invoke_dispatch still returns true.
  EXPECT_TRUE(dispatcher.invoke_dispatch(app, Call{row.command, std::move(payload), caller_for(row.command), box.responder()}));
  auto answer = box.wait();
  EXPECT_TRUE(answer.has_value());
  // Turns a missing answer into a failed one, so the caller's checks report the row instead of
  // reading an empty optional.
  return answer ? *answer : Answer(fail("no answer"));
}

// Where several arguments are wrong or missing, the first in declaration order is named:
// start_mining with only consent reports expectedPool. An array payload counts as an object
// without the key. Null is accepted for an optional argument and is a type error for a required
// one. A bytes payload fails as soon as an argument is declared, even an optional one as in
// clear_identity, but passes for stop_mining.
TEST(ArgumentReader, GivesTheExactTexts) {
  // The number rows stand on the edges of the types. 18446744073709551615 is the largest u64 and
  // passes; one more no longer fits an integer and is reported as floating point. For i64,
  // 9223372036854775808 is one above the maximum and fails, while its negative is the minimum and
  // passes. 1e3 is refused although it is whole, since its notation makes it floating point. A
  // pool may be a bare name or an object with that name as its single key and null as its value.
  const Row rows[] = {
      {"start_mining", R"({"consent":"true","expectedPool":"HeroMiners","expectedMethod":"passkey","expectedAccount":"a","expectedWallet":"w"})",
       "invalid args `consent` for command `start_mining`: invalid type: string \"true\", expected a boolean"},
      {"start_mining", R"({"consent":true,"expectedPool":"HeroMiners","expectedMethod":"passkey","expectedAccount":"a","expectedWallet":"w"})", ""},
      {"start_mining", R"({"consent":true,"expectedPool":"Hero","expectedMethod":"passkey","expectedAccount":"a","expectedWallet":"w"})",
       "invalid args `expectedPool` for command `start_mining`: unknown variant `Hero`, expected `HeroMiners` or `StratumX`"},
      {"start_mining", R"({"consent":true})",
       "invalid args `expectedPool` for command `start_mining`: command start_mining missing required key expectedPool"},
      {"renewal_observation", R"({"event":"renew","elapsedMs":12.5})",
       "invalid args `elapsedMs` for command `renewal_observation`: invalid type: floating point `12.5`, expected u64"},
      {"renewal_observation", R"({"event":"renew","elapsedMs":-1})",
       "invalid args `elapsedMs` for command `renewal_observation`: invalid value: integer `-1`, expected u64"},
      {"renewal_observation", R"({"event":"renew","elapsedMs":1e3})",
       "invalid args `elapsedMs` for command `renewal_observation`: invalid type: floating point `1000.0`, expected u64"},
      {"renewal_observation", R"({"event":"renew","elapsedMs":18446744073709551616})",
       "invalid args `elapsedMs` for command `renewal_observation`: invalid type: floating point `1.8446744073709552e+19`, expected u64"},
      {"renewal_observation", R"({"event":"renew","elapsedMs":18446744073709551615})", ""},
      {"renewal_observation", R"({"event":"renew","elapsedMs":0,"detail":null})", ""},
      {"renewal_observation", R"({"elapsedMs":0})",
       "invalid args `event` for command `renewal_observation`: command renewal_observation missing required key event"},
      {"renewal_observation", R"({"event":null,"elapsedMs":0})",
       "invalid args `event` for command `renewal_observation`: invalid type: null, expected a string"},
      {"renewal_observation", R"(["renew",0])",
       "invalid args `event` for command `renewal_observation`: command renewal_observation missing required key event"},
      {"renewal_observation", nullptr,
       "invalid args `event` for command `renewal_observation`: command renewal_observation expected a value for key event but the IPC call used a bytes payload"},
      {"clear_identity", R"({})", ""},
      {"clear_identity", R"({"sessionEvent":null,"reason":null})", ""},
      {"clear_identity", R"({"sessionEvent":1})",
       "invalid args `sessionEvent` for command `clear_identity`: invalid type: integer `1`, expected a boolean"},
      {"clear_identity", nullptr,
       "invalid args `sessionEvent` for command `clear_identity`: command clear_identity expected a value for key sessionEvent but the IPC call used a bytes payload"},
      {"stop_mining", nullptr, ""},
      {"solar_ephemeris", R"({"body":"mars","day":-98615})", ""},
      {"solar_ephemeris", R"({"body":"mars","day":9223372036854775808})",
       "invalid args `day` for command `solar_ephemeris`: invalid value: integer `9223372036854775808`, expected i64"},
      {"solar_ephemeris", R"({"body":"mars","day":-9223372036854775808})", ""},
      {"solar_ephemeris", R"({"body":"mars","day":1.5})",
       "invalid args `day` for command `solar_ephemeris`: invalid type: floating point `1.5`, expected i64"},
      {"desktop_chat", R"({"action":"send","id":null,"text":"hi"})", ""},
      {"desktop_chat", R"({"action":"send","text":["hi"]})",
       "invalid args `text` for command `desktop_chat`: invalid type: sequence, expected a string"},
      {"choose_pool", R"({"pool":"StratumX"})", ""},
      {"choose_pool", R"({"pool":{}})", "invalid args `pool` for command `choose_pool`: invalid type: map, expected a pool name"},
      {"choose_pool", R"({"pool":{"HeroMiners":null}})", ""},
      {"choose_pool", R"({"pool":{"StratumX":null}})", ""},
      {"choose_pool", R"({"pool":{"HeroMiners":1}})",
       "invalid args `pool` for command `choose_pool`: invalid type: integer `1`, expected unit"},
      {"choose_pool", R"({"pool":{"Hero":null}})",
       "invalid args `pool` for command `choose_pool`: unknown variant `Hero`, expected `HeroMiners` or `StratumX`"},
      {"choose_pool", R"({"pool":{"HeroMiners":null,"StratumX":null}})",
       "invalid args `pool` for command `choose_pool`: invalid type: map, expected a pool name"},
      {"choose_pool", R"({"pool":"heroMiners"})",
       "invalid args `pool` for command `choose_pool`: unknown variant `heroMiners`, expected `HeroMiners` or `StratumX`"},
      {"choose_pool", R"({"pool":["HeroMiners"]})",
       "invalid args `pool` for command `choose_pool`: invalid type: sequence, expected a pool name"},
  };
  for (const Row& row : rows) {
    Answer a = dispatch(row);
    if (*row.expected == '\0') {
      EXPECT_TRUE(a.ok()) << row.command << " " << (row.payload ? row.payload : "(bytes)") << ": " << (a.ok() ? "" : a.error());
    } else {
      // Stops at the first row wrongly accepted, because error() on the next line needs a failed
      // result.
      ASSERT_FALSE(a.ok()) << row.command << " " << (row.payload ? row.payload : "(bytes)");
      EXPECT_EQ(a.error(), row.expected);
    }
  }
}

// The table test shows only that the object form is accepted; this one shows that it yields the
// same plain name as the string form.
TEST(ArgumentReader, PoolObjectFormGivesItsName) {
  const ArgDecl decls[] = {{"pool", ArgKind::Pool}};
  auto args = read_args("choose_pool", decls, Payload(parse_strict_json(R"({"pool":{"StratumX":null}})").value()));
  ASSERT_TRUE(args.ok()) << args.error();
  EXPECT_EQ(args->pool("pool"), "StratumX");
}

TEST(ArgumentReader, GivesTypedValues) {
  // The true on t makes it optional, so its absence from the payload gives an empty optional
  // rather than a failure.
  const ArgDecl decls[] = {{"n", ArgKind::U64}, {"d", ArgKind::I64}, {"t", ArgKind::Text, true}, {"b", ArgKind::Boolean}};
  auto args = read_args("x", decls, Payload(parse_strict_json(R"({"n":18446744073709551615,"d":-5,"b":false,"extra":1})").value()));
  ASSERT_TRUE(args.ok()) << args.error();
  // A double cannot hold this value exactly, so the equality also shows that the number was not
  // passed through floating point.
  EXPECT_EQ(args->u64("n"), 18446744073709551615ull);
  EXPECT_EQ(args->i64("d"), -5);
  EXPECT_FALSE(args->optional_text("t").has_value());
  EXPECT_FALSE(args->boolean("b"));
  // The payload's undeclared key did not make reading fail, but it was not kept as an argument
  // either: asking for it throws.
  EXPECT_THROW(args->text("extra"), std::logic_error);
  // Values built in code carry small counts as signed integers.
  const ArgDecl count[] = {{"n", ArgKind::U64}};
  // The JSON parser stores 7 as unsigned, whereas an int in an initializer list is stored as
  // signed, so this takes a different path from the parsed payload above.
  auto built = read_args("x", count, Payload(json{{"n", 7}}));
  ASSERT_TRUE(built.ok()) << built.error();
  EXPECT_EQ(built->u64("n"), 7u);
  EXPECT_FALSE(read_args("x", count, Payload(json{{"n", -7}})).ok());
}

// Payloads built in the program hold 0 and up as signed integers; they are
// whole numbers in range all the same.
TEST(ArgumentReader, UnsignedTakesNonNegativeSignedValues) {
  const ArgDecl decls[] = {{"elapsedMs", ArgKind::U64}};
  // Zero is the lowest value to accept, and the -1 below is the first to refuse.
  auto zero = read_args("renewal_observation", decls, Payload(json{{"elapsedMs", 0}}));
  ASSERT_TRUE(zero.ok()) << zero.error();
  EXPECT_EQ(zero->u64("elapsedMs"), 0u);
  auto some = read_args("renewal_observation", decls, Payload(json{{"elapsedMs", std::int64_t{1500}}}));
  ASSERT_TRUE(some.ok()) << some.error();
  EXPECT_EQ(some->u64("elapsedMs"), 1500u);
  auto negative = read_args("renewal_observation", decls, Payload(json{{"elapsedMs", -1}}));
  ASSERT_FALSE(negative.ok());
  // The same sentence as for the parsed -1 in the table test, so the text does not depend on how
  // the payload was made.
  EXPECT_EQ(negative.error(), "invalid args `elapsedMs` for command `renewal_observation`: invalid value: integer `-1`, expected u64");
}

TEST(ArgumentReader, RecordReaderGivesTheReason) {
  const ArgDecl decls[] = {{"ticket", ArgKind::Record}};
  // Stands in for a subsystem's reader: it refuses anything but an object and otherwise stores the
  // member count, a value that is easy to check.
  RecordReader reader = [](const json& v) -> Result<std::any> {
    if (!v.is_object()) return fail("expected struct Ticket");
    return std::any(v.size());
  };
  auto bad = read_args("submit_identity", decls, Payload(json::parse(R"({"ticket":3})")), reader);
  ASSERT_FALSE(bad.ok());
  // The reader supplies only the reason; read_args puts the argument and command names in front of
  // it.
  EXPECT_EQ(bad.error(), "invalid args `ticket` for command `submit_identity`: expected struct Ticket");
  auto good = read_args("submit_identity", decls, Payload(json::parse(R"({"ticket":{"a":1,"b":2}})")), reader);
  ASSERT_TRUE(good.ok());
  // The type asked for must be the one the reader put into the std::any, here the std::size_t from
  // size(); the object has members a and b, hence 2.
  EXPECT_EQ(good->record<std::size_t>("ticket"), 2u);
}

}  // namespace
}  // namespace corvane::commands
