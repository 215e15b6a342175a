#include "pulse/relay_event.hpp"

#include <array>

#include "core/json_describe.hpp"
#include "pulse/record_fields.hpp"

namespace corvane::pulse {

namespace {

constexpr std::array<std::string_view, 9> kTypes = {"listening", "connection", "searching", "selected", "delivered",
                                                    "received",  "reaction",   "error",     "disabled"};

// Reads the fields of one event object; the first failure is kept.
class FieldReader {
 public:
  explicit FieldReader(const json& object) : object_(object) {}

  template <class T, class Read>
  void required(std::string_view key, T& out, Read read) {
    if (!error_.empty()) return;
    const json* v = fields::find(object_, key);
    if (!v) {
      error_ = fields::missing(key);
      return;
    }
    take(read(*v), out);
  }
  template <class T, class Read>
  void optional(std::string_view key, std::optional<T>& out, Read read) {
    if (!error_.empty()) return;
    const json* v = fields::find(object_, key);
    if (!v || v->is_null()) return;
    take(read(*v), out);
  }

  template <class E>
  Result<Event> done(E event) {
    if (!error_.empty()) return fail(error_);
    return Event(std::move(event));
  }

 private:
  template <class T, class U>
  void take(Result<U> r, T& out) {
    if (!r) {
      error_ = r.error();
      return;
    }
    out = std::move(*r);
  }

  const json& object_;
  std::string error_;
};

}  // namespace

std::string_view event_type(const Event& event) { return kTypes[event.index()]; }

Result<Event> parse_relay_event(const json& v) {
  if (!v.is_object()) return fail(invalid_json_type(v, "internally tagged enum Event"));
  const json* type = fields::find(v, "type");
  if (!type) return fail(fields::missing("type"));
  if (!type->is_string()) return fail(invalid_json_type(*type, "variant identifier"));
  const std::string& name = type->get_ref<const std::string&>();
  std::size_t kind = kTypes.size();
  for (std::size_t i = 0; i < kTypes.size(); ++i)
    if (kTypes[i] == name) kind = i;

  FieldReader r(v);
  auto text = [](const json& x) { return fields::text(x); };
  switch (kind) {
    case 0: {
      ListeningEvent e;
      r.required("address", e.address, text);
      return r.done(std::move(e));
    }
    case 1: {
      ConnectionEvent e;
      r.required("peer", e.peer, text);
      r.required("relayed", e.relayed, [](const json& x) { return fields::boolean(x); });
      return r.done(std::move(e));
    }
    case 2: return Event(SearchingEvent{});
    case 3: {
      SelectedEvent e;
      r.optional("country", e.country, text);
      r.optional("origin", e.origin, text);
      return r.done(std::move(e));
    }
    case 4: {
      DeliveredEvent e;
      r.required("id", e.id, text);
      r.optional("country", e.country, text);
      r.optional("mood", e.mood, [](const json& x) { return read_event_mood(x); });
      return r.done(std::move(e));
    }
    case 5: {
      ReceivedEvent e;
      r.required("id", e.id, text);
      r.required("subject", e.subject, text);
      r.required("mood", e.mood, [](const json& x) { return read_event_mood(x); });
      r.optional("country", e.country, text);
      return r.done(std::move(e));
    }
    case 6: {
      ReactionEvent e;
      r.required("id", e.id, text);
      r.required("reaction", e.reaction, [](const json& x) { return read_event_reaction(x); });
      return r.done(std::move(e));
    }
    case 7: {
      ErrorEvent e;
      r.required("code", e.code, text);
      return r.done(std::move(e));
    }
    case 8: return Event(DisabledEvent{});
  }
  std::string out = "unknown variant `" + name + "`, expected one of ";
  for (std::size_t i = 0; i < kTypes.size(); ++i) {
    if (i) out += ", ";
    out.append("`").append(kTypes[i]).append("`");
  }
  return fail(out);
}

namespace {

ordered_json text_or_null(const std::optional<std::string>& t) { return t ? ordered_json(*t) : ordered_json(nullptr); }

struct Writer {
  ordered_json& j;
  void operator()(const ListeningEvent& e) { j["address"] = e.address; }
  void operator()(const ConnectionEvent& e) {
    j["peer"] = e.peer;
    j["relayed"] = e.relayed;
  }
  void operator()(const SearchingEvent&) {}
  void operator()(const SelectedEvent& e) {
    j["country"] = text_or_null(e.country);
    j["origin"] = text_or_null(e.origin);
  }
  void operator()(const DeliveredEvent& e) {
    j["id"] = e.id;
    j["country"] = text_or_null(e.country);
    j["mood"] = mood_json(e.mood);
  }
  void operator()(const ReceivedEvent& e) {
    j["id"] = e.id;
    j["subject"] = e.subject;
    j["mood"] = mood_json(e.mood);
    j["country"] = text_or_null(e.country);
  }
  void operator()(const ReactionEvent& e) {
    j["id"] = e.id;
    j["reaction"] = reaction_json(e.reaction);
  }
  void operator()(const ErrorEvent& e) { j["code"] = e.code; }
  void operator()(const DisabledEvent&) {}
};

}  // namespace

ordered_json event_to_json(const Event& event) {
  ordered_json j;
  j["type"] = std::string(event_type(event));
  std::visit(Writer{j}, event);
  return j;
}

}  // namespace corvane::pulse
