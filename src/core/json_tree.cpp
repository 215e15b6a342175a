#include "core/json_tree.hpp"

#include <algorithm>
#include <cstring>

namespace corvane {

void* JsonArena::take_new_block(std::size_t bytes, std::size_t align) {
  // Blocks grow with the document, so a large one needs few of them; a
  // request larger than the next block gets one of its own size.
  const std::size_t size = std::max(bytes + align, next_size_);
  if (next_size_ < (std::size_t{64} << 20)) next_size_ *= 2;
  blocks_.push_back(std::unique_ptr<std::byte[]>(new std::byte[size]));
  next_ = blocks_.back().get();
  left_ = size;
  const std::size_t pad = (align - reinterpret_cast<std::uintptr_t>(next_) % align) % align;
  std::byte* out = next_ + pad;
  next_ = out + bytes;
  left_ -= bytes + pad;
  return out;
}

char* JsonArena::copy(std::string_view text) {
  char* out = take<char>(text.size());
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  return out;
}

const JsonNode* JsonNode::find(std::string_view name) const {
  const auto list = members();
  auto it = std::lower_bound(list.begin(), list.end(), name,
                             [](const JsonMember& m, std::string_view n) { return m.name() < n; });
  return it != list.end() && it->name() == name ? &it->value : nullptr;
}

nlohmann::json to_json(const JsonNode& value) {
  using json = nlohmann::json;
  switch (value.kind()) {
    case JsonNode::Kind::Null: return nullptr;
    case JsonNode::Kind::Boolean: return value.get<bool>();
    case JsonNode::Kind::Integer: return value.get<std::int64_t>();
    case JsonNode::Kind::Unsigned: return value.get<std::uint64_t>();
    case JsonNode::Kind::Float: return value.get<double>();
    case JsonNode::Kind::String: return std::string(value.text());
    case JsonNode::Kind::Array: {
      json out = json::array();
      auto& items = *out.get_ptr<json::array_t*>();
      items.reserve(value.size());
      for (const JsonNode& item : value.items()) items.push_back(to_json(item));
      return out;
    }
    case JsonNode::Kind::Object: {
      json out = json::object();
      auto& members = *out.get_ptr<json::object_t*>();
      // Already in the map's order: each goes in at the end without a search.
      for (const JsonMember& m : value.members()) members.emplace_hint(members.end(), std::string(m.name()), to_json(m.value));
      return out;
    }
  }
  return nullptr;
}

namespace {

JsonNode node_of(const nlohmann::json& value, JsonArena& arena) {
  using json = nlohmann::json;
  switch (value.type()) {
    case json::value_t::boolean: return JsonNode::boolean(value.get<bool>());
    case json::value_t::number_integer: return JsonNode::integer(value.get<std::int64_t>());
    case json::value_t::number_unsigned: return JsonNode::unsigned_integer(value.get<std::uint64_t>());
    case json::value_t::number_float: return JsonNode::floating(value.get<double>());
    case json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      return JsonNode::string(arena.copy(text), static_cast<std::uint32_t>(text.size()));
    }
    case json::value_t::array: {
      JsonNode* items = arena.take<JsonNode>(value.size());
      std::size_t i = 0;
      for (const json& item : value) items[i++] = node_of(item, arena);
      return JsonNode::array(items, static_cast<std::uint32_t>(i));
    }
    case json::value_t::object: {
      JsonMember* members = arena.take<JsonMember>(value.size());
      std::size_t i = 0;
      for (auto it = value.begin(); it != value.end(); ++it, ++i) {
        const char* name = arena.copy(it.key());
        members[i] = JsonMember{node_of(*it, arena), name, static_cast<std::uint32_t>(it.key().size())};
      }
      return JsonNode::object(members, static_cast<std::uint32_t>(i));
    }
    default: return JsonNode();  // null, and the binary and discarded kinds no reader gives
  }
}

}  // namespace

JsonTree tree_of(const nlohmann::json& value) {
  JsonTree tree;
  tree.set_root(node_of(value, tree.arena()));
  return tree;
}

}  // namespace corvane
