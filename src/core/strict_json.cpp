#include "core/strict_json.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

// The reader scans strings and white space 16 bytes at a time on x86-64.
#if defined(__SSE2__)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

namespace corvane {

namespace {

// RapidJSON's SAX reader does the lexing (several times faster than
// nlohmann's); this handler builds the nlohmann value and keeps our rules.
template <class Json>
class StrictBuilder {
  using object_t = typename Json::object_t;

 public:
  StrictBuilder(StrictJsonOptions options, bool unicode_escapes)
      : unicode_escapes_(unicode_escapes),
        max_depth_(options.max_depth),
        top_last_wins_(options.top_level_last_wins),
        all_last_wins_(options.repeated_last_wins) {}

  bool Null() { return put(Json(nullptr)); }
  bool Bool(bool v) { return put(Json(v)); }
  // Written without a minus sign nlohmann keeps an integer unsigned, with one
  // signed; the reader reports them the same way.
  bool Int(int v) { return put(Json(static_cast<std::int64_t>(v))); }
  bool Int64(std::int64_t v) { return put(Json(v)); }
  bool Uint(unsigned v) { return put(Json(static_cast<std::uint64_t>(v))); }
  bool Uint64(std::uint64_t v) { return put(Json(v)); }
  bool Double(double v) { return put(Json(v)); }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return refuse("numbers are read as values"); }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    if (unicode_escapes_ && !whole_code_points(s, n)) return refuse("unpaired surrogate escape in a string");
    return put(Json(std::string(s, n)));
  }

  bool StartObject() { return open(Json::object()); }
  bool StartArray() { return open(Json::array()); }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool EndArray(rapidjson::SizeType) { return close(); }

  bool Key(const char* s, rapidjson::SizeType n, bool) {
    if (unicode_escapes_ && !whole_code_points(s, n)) return refuse("unpaired surrogate escape in a member name");
    object_t& members = stack_.back()->template get_ref<object_t&>();
    std::string name(s, n);
    // One look-up: the member's slot is made here and filled by its value.
    auto [it, inserted] = emplace(members, std::move(name));
    if (!inserted) {
      if (!all_last_wins_ && !(top_last_wins_ && stack_.size() == 1))
        return refuse("duplicate member \"" + it->first + "\"");
      it->second = Json();
    }
    slot_ = &it->second;
    return true;
  }

  Json take() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  static auto emplace(object_t& members, std::string&& name) {
    if constexpr (requires { members.try_emplace(std::move(name)); })
      return members.try_emplace(std::move(name));
    else
      return members.emplace(std::move(name), Json());
  }

  // The reader validates the bytes it copies, but turns an escaped low
  // surrogate standing alone into the three bytes of that surrogate, which are
  // not UTF-8 (ED A0..BF can come from nowhere else).
  static bool whole_code_points(const char* s, std::size_t n) {
    const char* end = s + n;
    for (const char* p = s; (p = static_cast<const char*>(std::memchr(p, '\xED', static_cast<std::size_t>(end - p))));) {
      ++p;
      if (p < end && static_cast<unsigned char>(*p) >= 0xA0) return false;
    }
    return true;
  }

  bool refuse(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return false;
  }

  Json* place(Json&& v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      auto& items = parent.template get_ref<typename Json::array_t&>();
      items.push_back(std::move(v));
      return &items.back();
    }
    *slot_ = std::move(v);
    return slot_;
  }

  bool put(Json&& v) {
    place(std::move(v));
    return true;
  }

  bool open(Json&& container) {
    if (stack_.size() >= max_depth_) return refuse("nesting deeper than " + std::to_string(max_depth_) + " levels");
    stack_.push_back(place(std::move(container)));
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  bool unicode_escapes_;  // the text has a "\u" somewhere
  std::size_t max_depth_;
  bool top_last_wins_;
  bool all_last_wins_;
  Json root_;
  std::vector<Json*> stack_;
  Json* slot_ = nullptr;
  std::string error_;
};

bool all_ascii(std::string_view text) {
  std::uint64_t high = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    high |= word;
  }
  for (; i < text.size(); ++i) high |= static_cast<unsigned char>(text[i]);
  return (high & 0x8080808080808080ull) == 0;
}

template <unsigned Flags, class Json>
rapidjson::ParseResult read(const char* terminated, StrictBuilder<Json>& builder) {
  rapidjson::StringStream stream(terminated);
  rapidjson::Reader reader;
  return reader.Parse<Flags>(stream, builder);
}

template <class Json>
Result<Json> parse_strict(std::string_view text, StrictJsonOptions options) {
  // Only white space may stand around the value: a byte-order mark is refused
  // like any other stray byte.
  if (text.starts_with("\xEF\xBB\xBF")) return fail(std::string("byte-order mark before the value"));
  // The reader's stream ends at a NUL byte; JSON has no place for one outside
  // an escape anyway.
  if (const void* nul = std::memchr(text.data(), '\0', text.size()))
    return fail("invalid JSON at byte " + std::to_string(static_cast<const char*>(nul) - text.data()) +
                ": a NUL byte");
  // A terminated copy, padded so that the 16-byte aligned reads past the end
  // stay inside it.
  std::string terminated;
  terminated.reserve(text.size() + 16);
  terminated.append(text).append(16, '\0');
  StrictBuilder<Json> builder(options, std::string_view(text).find("\\u") != std::string_view::npos);
  // Full precision: every double is the correctly rounded value of its digits.
  // Text of ASCII bytes only has no encoding to check.
  constexpr unsigned kFlags = rapidjson::kParseFullPrecisionFlag;
  const rapidjson::ParseResult parsed =
      all_ascii(text) ? read<kFlags>(terminated.c_str(), builder)
                      : read<kFlags | rapidjson::kParseValidateEncodingFlag>(terminated.c_str(), builder);
  if (parsed.IsError()) {
    if (!builder.error().empty()) return fail(builder.error());
    return fail("invalid JSON at byte " + std::to_string(parsed.Offset()) + ": " +
                rapidjson::GetParseError_En(parsed.Code()));
  }
  return builder.take();
}

}  // namespace

Result<json> parse_strict_json(std::string_view text, StrictJsonOptions options) {
  return parse_strict<json>(text, options);
}

Result<ordered_json> parse_strict_ordered_json(std::string_view text, StrictJsonOptions options) {
  return parse_strict<ordered_json>(text, options);
}

}  // namespace corvane
