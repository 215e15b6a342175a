#pragma once
// A read-only JSON value tree that one document owns as a whole: its nodes sit
// in a few large blocks, strings without escapes are views of the document's
// own text, and the whole tree goes with a handful of frees. The strict reader
// builds it for the feed normalisers, whose documents run to megabytes; the
// accessors follow nlohmann's names so code reads the same on either tree.
// Object members are kept in byte order of their names, one per name, as in
// nlohmann's `json`.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvane {

struct JsonMember;

class JsonNode {
 public:
  enum class Kind : std::uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };

  JsonNode() = default;
  static JsonNode boolean(bool v) { return JsonNode(Kind::Boolean, 0, Payload{.b = v}); }
  static JsonNode integer(std::int64_t v) { return JsonNode(Kind::Integer, 0, Payload{.i = v}); }
  static JsonNode unsigned_integer(std::uint64_t v) { return JsonNode(Kind::Unsigned, 0, Payload{.u = v}); }
  static JsonNode floating(double v) { return JsonNode(Kind::Float, 0, Payload{.d = v}); }
  // The characters must outlive the node (the tree's text or its blocks).
  static JsonNode string(const char* data, std::uint32_t size) { return JsonNode(Kind::String, size, Payload{.s = data}); }
  static JsonNode array(const JsonNode* items, std::uint32_t size) { return JsonNode(Kind::Array, size, Payload{.items = items}); }
  static JsonNode object(const JsonMember* members, std::uint32_t size) {
    return JsonNode(Kind::Object, size, Payload{.members = members});
  }

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool is_boolean() const { return kind_ == Kind::Boolean; }
  bool is_number() const { return kind_ == Kind::Integer || kind_ == Kind::Unsigned || kind_ == Kind::Float; }
  bool is_number_integer() const { return kind_ == Kind::Integer || kind_ == Kind::Unsigned; }
  bool is_number_unsigned() const { return kind_ == Kind::Unsigned; }
  bool is_number_float() const { return kind_ == Kind::Float; }
  bool is_string() const { return kind_ == Kind::String; }
  bool is_array() const { return kind_ == Kind::Array; }
  bool is_object() const { return kind_ == Kind::Object; }
  bool is_structured() const { return is_array() || is_object(); }

  // As nlohmann counts: items or members, 0 for null, 1 for any other scalar.
  std::size_t size() const { return is_structured() ? size_ : is_null() ? 0 : 1; }
  bool empty() const { return size() == 0; }

  // The items of an array; empty for any other kind.
  std::span<const JsonNode> items() const {
    return is_array() ? std::span<const JsonNode>(v_.items, size_) : std::span<const JsonNode>();
  }
  // The members of an object in byte order of their names; empty for any other kind.
  std::span<const JsonMember> members() const;
  const JsonNode* begin() const { return items().data(); }
  const JsonNode* end() const { return items().data() + items().size(); }
  auto crbegin() const { return items().rbegin(); }
  auto crend() const { return items().rend(); }
  const JsonNode& operator[](std::size_t i) const {
    if (!is_array() || i >= size_) throw std::out_of_range("JSON item out of range");
    return v_.items[i];
  }

  // The member of that name, or null for a missing one or a non-object.
  const JsonNode* find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }

  // A string's characters.
  std::string_view text() const {
    if (!is_string()) throw std::logic_error("JSON value is not a string");
    return {v_.s, size_};
  }

  // Conversions as nlohmann's get<T>: numbers and booleans to any arithmetic
  // type, a string to std::string; anything else throws.
  template <class T>
  T get() const {
    if constexpr (std::is_same_v<T, std::string>) {
      return std::string(text());
    } else if constexpr (std::is_same_v<T, bool>) {
      if (!is_boolean()) throw std::logic_error("JSON value is not a boolean");
      return v_.b;
    } else {
      static_assert(std::is_arithmetic_v<T>);
      switch (kind_) {
        case Kind::Boolean: return static_cast<T>(v_.b);
        case Kind::Integer: return static_cast<T>(v_.i);
        case Kind::Unsigned: return static_cast<T>(v_.u);
        case Kind::Float: return static_cast<T>(v_.d);
        default: throw std::logic_error("JSON value is not a number");
      }
    }
  }

 private:
  union Payload {
    bool b;
    std::int64_t i;
    std::uint64_t u;
    double d;
    const char* s;
    const JsonNode* items;
    const JsonMember* members;
  };
  JsonNode(Kind kind, std::uint32_t size, Payload v) : kind_(kind), size_(size), v_(v) {}

  Kind kind_ = Kind::Null;
  std::uint32_t size_ = 0;
  Payload v_{.u = 0};
};

struct JsonMember {
  JsonNode value;
  const char* name_data;
  std::uint32_t name_size;
  std::string_view name() const { return {name_data, name_size}; }
};

inline std::span<const JsonMember> JsonNode::members() const {
  return is_object() ? std::span<const JsonMember>(v_.members, size_) : std::span<const JsonMember>();
}

// Blocks that serve a tree's nodes and strings; all of them go with the arena.
class JsonArena {
 public:
  explicit JsonArena(std::size_t first_block = 64 * 1024) : next_size_(first_block) {}
  template <class T>
  T* take(std::size_t count) {
    static_assert(std::is_trivially_destructible_v<T> && alignof(T) <= alignof(std::max_align_t));
    const std::size_t bytes = count * sizeof(T);
    const std::size_t pad = (alignof(T) - reinterpret_cast<std::uintptr_t>(next_) % alignof(T)) % alignof(T);
    if (bytes + pad > left_) return static_cast<T*>(take_new_block(bytes, alignof(T)));
    std::byte* out = next_ + pad;
    next_ = out + bytes;
    left_ -= bytes + pad;
    return reinterpret_cast<T*>(out);
  }
  char* copy(std::string_view text);
  // Keeps a list of nodes as it is, for a long array whose copy would cost
  // more than the list's spare room.
  const JsonNode* keep(std::vector<JsonNode>&& nodes) {
    kept_.push_back(std::move(nodes));
    return kept_.back().data();
  }

 private:
  void* take_new_block(std::size_t bytes, std::size_t align);
  std::vector<std::vector<JsonNode>> kept_;
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t next_size_;
};

// One document's tree: its text, the blocks of its nodes, and its root.
class JsonTree {
 public:
  JsonTree() = default;
  JsonTree(JsonTree&&) noexcept = default;
  JsonTree& operator=(JsonTree&&) noexcept = default;

  const JsonNode& root() const { return root_; }
  operator const JsonNode&() const { return root_; }

  // For the reader that fills it.
  JsonArena& arena() { return *arena_; }
  void set_text(std::unique_ptr<char[]> text) { text_ = std::move(text); }
  void set_root(JsonNode root) { root_ = root; }

 private:
  std::unique_ptr<char[]> text_;
  std::unique_ptr<JsonArena> arena_ = std::make_unique<JsonArena>();
  JsonNode root_;
};

// The tree as an nlohmann value (members in the same byte order).
nlohmann::json to_json(const JsonNode& value);
// An nlohmann value as a tree: for values made in code (tests, other sources);
// recursive, so callers bound the depth first.
JsonTree tree_of(const nlohmann::json& value);

}  // namespace corvane
