#include "core/json_tree.hpp"

#include <cstring>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "core/strict_json.hpp"

using corvane::JsonNode;
using corvane::JsonTree;
using corvane::json;
using corvane::parse_strict_tree;

namespace {

JsonTree tree(std::string_view text, corvane::StrictJsonOptions options = {}) {
  auto parsed = parse_strict_tree(text, options);
  if (!parsed.ok()) throw std::runtime_error(parsed.error());
  return std::move(parsed).value();
}

}  // namespace

TEST(JsonTree, KindsAndValuesAreThoseOfTheNlohmannReading) {
  const std::string text =
      R"({"u":18446744073709551615,"i":-7,"z":-0,"f":1.0,"e":1e3,"big":18446744073709551616,"t":true,"n":null,)"
      R"("s":"a\"b\u00e9","plain":"abc","a":[1,[],{}]})";
  const JsonTree t = tree(text);
  const JsonNode& root = t.root();
  ASSERT_TRUE(root.is_object());
  EXPECT_TRUE(root.find("u")->is_number_unsigned());
  EXPECT_EQ(root.find("u")->get<std::uint64_t>(), 18446744073709551615u);
  EXPECT_EQ(root.find("i")->kind(), JsonNode::Kind::Integer);
  EXPECT_EQ(root.find("z")->kind(), JsonNode::Kind::Integer);
  EXPECT_TRUE(root.find("f")->is_number_float());
  EXPECT_TRUE(root.find("e")->is_number_float());
  EXPECT_TRUE(root.find("big")->is_number_float());
  EXPECT_TRUE(root.find("t")->get<bool>());
  EXPECT_TRUE(root.find("n")->is_null());
  EXPECT_EQ(root.find("s")->text(), "a\"b\u00e9");
  EXPECT_EQ(root.find("plain")->text(), "abc");
  EXPECT_EQ(root.find("a")->size(), 3u);
  EXPECT_EQ(root.find("missing"), nullptr);
  // The same document as nlohmann values, member for member.
  EXPECT_EQ(corvane::to_json(root), json::parse(text));
}

TEST(JsonTree, MembersStandInByteOrderAndFindEveryName) {
  const JsonTree t = tree(R"({"b":1,"\u0061":2,"B":3,"ab":4,"":5,"\u00e9":6})");
  std::string names;
  for (const corvane::JsonMember& m : t.root().members()) names += std::string(m.name()) + ",";
  EXPECT_EQ(names, ",B,a,ab,b,\u00e9,");
  for (const char* name : {"", "B", "a", "ab", "b", "\u00e9"}) EXPECT_NE(t.root().find(name), nullptr) << name;
  EXPECT_EQ(t.root().find("c"), nullptr);
  // Repeats allowed by the options keep the last value.
  const JsonTree later = tree(R"({"k":1,"j":0,"k":2})", {.repeated_last_wins = true});
  EXPECT_EQ(later.root().size(), 2u);
  EXPECT_EQ(later.root().find("k")->get<int>(), 2);
}

// Strings and names are views of the tree's own copy of the text or of its
// blocks, so neither the caller's text nor a move of the tree touches them.
TEST(JsonTree, OutlivesItsTextAndSurvivesAMove) {
  std::string text = R"({"name":"value","esc\naped":"tab\there","rows":[{"k":"v"},"x"]})";
  JsonTree first = tree(text);
  text.assign(text.size(), '#');
  text.clear();
  text.shrink_to_fit();
  JsonTree moved = std::move(first);
  JsonTree target;
  target = std::move(moved);
  const JsonNode& root = target.root();
  EXPECT_EQ(root.find("name")->text(), "value");
  EXPECT_EQ(root.find("esc\naped")->text(), "tab\there");
  EXPECT_EQ(root.find("rows")->items()[0].find("k")->text(), "v");
  EXPECT_EQ(root.find("rows")->items()[1].text(), "x");
  EXPECT_EQ(corvane::to_json(root).dump(), R"({"esc\naped":"tab\there","name":"value","rows":[{"k":"v"},"x"]})");
}

TEST(JsonTree, LargeDocumentsSpanSeveralBlocks) {
  std::string text = "[";
  for (int i = 0; i < 40'000; ++i) text += (i ? "," : "") + std::string(R"({"i":)") + std::to_string(i) + R"(,"s":"row )" +
                                           std::to_string(i) + R"("})";
  text += "]";
  const JsonTree t = tree(text);
  ASSERT_EQ(t.root().size(), 40'000u);
  for (int i : {0, 1, 20'000, 39'999}) {
    EXPECT_EQ(t.root()[i].find("i")->get<int>(), i);
    EXPECT_EQ(t.root()[i].find("s")->text(), "row " + std::to_string(i));
  }
  // Long arrays side by side at one depth, each with its own items.
  std::string lists = "[";
  for (int list = 0; list < 3; ++list) {
    lists += list ? ",[" : "[";
    for (int i = 0; i < 5000; ++i) lists += (i ? "," : "") + std::to_string(list * 10'000 + i);
    lists += "]";
  }
  lists += "]";
  const JsonTree l = tree(lists);
  for (int list = 0; list < 3; ++list) {
    ASSERT_EQ(l.root()[list].size(), 5000u);
    EXPECT_EQ(l.root()[list][0].get<int>(), list * 10'000);
    EXPECT_EQ(l.root()[list][4999].get<int>(), list * 10'000 + 4999);
  }
  EXPECT_EQ(corvane::to_json(l.root()), json::parse(lists));
}

TEST(JsonTree, MadeFromNlohmannValuesReadsTheSame) {
  const json value = json::parse(R"({"z":[1,-2,3.5,"s",null,true],"a":{"b":{}},"u":18446744073709551615})");
  const JsonTree t = corvane::tree_of(value);
  EXPECT_EQ(corvane::to_json(t.root()), value);
  EXPECT_TRUE(t.root().find("u")->is_number_unsigned());
  EXPECT_EQ(t.root().find("z")->items()[1].kind(), JsonNode::Kind::Integer);
}

TEST(JsonTree, CountsAndConversionsFollowNlohmann) {
  const JsonTree t = tree(R"([null,7,"x",[1,2],{"a":1},true,2.5])");
  const auto items = t.root().items();
  const std::size_t sizes[] = {0, 1, 1, 2, 1, 1, 1};
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].size(), sizes[i]) << i;
  EXPECT_DOUBLE_EQ(items[1].get<double>(), 7.0);
  EXPECT_EQ(items[6].get<int>(), 2);
  EXPECT_EQ(items[5].get<int>(), 1);
  EXPECT_THROW(items[0].get<double>(), std::logic_error);
  EXPECT_THROW(items[1].text(), std::logic_error);
  EXPECT_THROW(items[1].get<bool>(), std::logic_error);
  EXPECT_THROW(t.root()[7], std::out_of_range);
  EXPECT_TRUE(items[2].items().empty());
  EXPECT_TRUE(items[3].members().empty());
}

// Short decimals are read by a quick path; every one must be the double and
// kind nlohmann's own reading gives, bit for bit.
TEST(JsonTree, NumbersMatchNlohmannBitForBit) {
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  auto next = [&] {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return state;
  };
  std::string text = "[";
  for (int i = 0; i < 20'000; ++i) {
    const int digits = 1 + static_cast<int>(next() % 20);
    std::string number = std::to_string(next() % 10);
    for (int d = 1; d < digits; ++d) number += static_cast<char>('0' + next() % 10);
    if (number.size() > 1 && number[0] == '0') number[0] = '1';
    const int point = static_cast<int>(next() % (digits + 2));
    if (point > 0 && point < digits) number.insert(static_cast<std::size_t>(point), ".");
    if (point == digits + 1) number = "0." + number;
    if (next() % 2) number = "-" + number;
    text += (i ? "," : "") + number;
  }
  text += ",0.1,-0.0,-0,123456789012345.6,1234567890123456.7,0.000000000000001,9007199254740993.0,"
          "999999999999999999,9999999999999999999,18446744073709551615,18446744073709551616,-9223372036854775808]";
  const JsonTree t = tree(text);
  const json theirs = json::parse(text);
  ASSERT_EQ(t.root().size(), theirs.size());
  for (std::size_t i = 0; i < theirs.size(); ++i) {
    const JsonNode& ours = t.root()[i];
    const json& expected = theirs[i];
    ASSERT_EQ(corvane::to_json(ours).type(), expected.type()) << expected.dump();
    if (expected.is_number_float()) {
      const double a = ours.get<double>(), b = expected.get<double>();
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << expected.dump();
    } else {
      EXPECT_EQ(corvane::to_json(ours), expected);
    }
  }
}
