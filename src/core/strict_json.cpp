#include "core/strict_json.hpp"

#include <string>
#include <vector>

namespace corvane {

namespace {

template <class Json>
class StrictBuilder : public nlohmann::json_sax<Json> {
  using Sax = nlohmann::json_sax<Json>;

 public:
  using typename Sax::binary_t;
  using typename Sax::number_float_t;
  using typename Sax::number_integer_t;
  using typename Sax::number_unsigned_t;
  using typename Sax::string_t;

  explicit StrictBuilder(StrictJsonOptions options)
      : max_depth_(options.max_depth),
        top_last_wins_(options.top_level_last_wins),
        all_last_wins_(options.repeated_last_wins) {}

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool v) override { return put(Json(v)); }
  bool number_integer(number_integer_t v) override { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
  bool string(string_t& v) override { return put(Json(std::move(v))); }
  bool binary(binary_t&) override { return refuse("binary values are not JSON"); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    Json& obj = *stack_.back();
    if (obj.contains(k) && !all_last_wins_ && !(top_last_wins_ && stack_.size() == 1)) return refuse("duplicate member \"" + k + "\"");
    key_ = std::move(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    if (error_.empty()) error_ = describe(ex.what());
    return false;
  }

  Json take() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  static std::string describe(const std::string& what) {
    // nlohmann prefixes "[json.exception.parse_error.101] "; keep the readable part.
    auto pos = what.find("] ");
    return pos == std::string::npos ? what : what.substr(pos + 2);
  }

  bool refuse(std::string why) {
    error_ = std::move(why);
    return false;
  }

  Json* place(Json&& v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    Json& slot = parent[key_];
    slot = std::move(v);
    return &slot;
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

  std::size_t max_depth_;
  bool top_last_wins_;
  bool all_last_wins_;
  Json root_;
  std::vector<Json*> stack_;
  std::string key_;
  std::string error_;
};

template <class Json>
Result<Json> parse_strict(std::string_view text, StrictJsonOptions options) {
  // nlohmann skips a leading UTF-8 byte-order mark; our documents allow only
  // white space around the value.
  if (text.starts_with("\xEF\xBB\xBF")) return fail(std::string("byte-order mark before the value"));
  // nlohmann's reader stops at a NUL byte after the value; JSON has no place
  // for one outside an escape.
  if (text.find('\0') != std::string_view::npos) return fail(std::string("a NUL byte in the text"));
  StrictBuilder<Json> builder(options);
  bool ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true, false);
  if (!ok) return fail(builder.error().empty() ? std::string("invalid JSON") : builder.error());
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
