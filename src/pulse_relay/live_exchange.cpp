#include "pulse_relay/live_exchange.hpp"

#include "net/staged_exchange.hpp"
#include "session/passkey_session.hpp"

namespace corvane::pulse_relay {

namespace {
Error text(std::string_view sentence) { return fail(std::string(sentence)); }

// The service's replies are read with the nesting cap, a repeated member
// keeping its later value.
StrictJsonOptions reply_options() {
  StrictJsonOptions o;
  o.repeated_last_wins = true;
  return o;
}

ordered_json action_body(std::string_view action, std::string_view node) {
  ordered_json body = ordered_json::object();
  body["action"] = action;
  body["node"] = node;
  return body;
}
}  // namespace

net::HttpClient relay_client(const Settings& settings) {
  const PulseSettings& pulse = settings.pulse;
  return net::HttpClient(settings.http, net::HttpClientOptions{.connect_timeout = pulse.relay_timeout,
                                                     .total_timeout = pulse.relay_timeout,
                                                     .https_only = true,
                                                     .accept_compressed = false});
}

std::string first_code_points(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A code point begins at every byte that is not a continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (seen == count) return std::string(text.substr(0, i));
      ++seen;
    }
  }
  return std::string(text);
}

Result<LiveReply> post_pulse_live(const net::HttpClient& client, const Settings& settings, std::string_view token,
                                  const ordered_json& body) {
  net::HttpRequest request{"POST", settings.service.base_url + settings.pulse.relay_path, {}, body.dump()};
  request.headers = {{"Cookie", std::string(session::kSessionCookie) + "=" + std::string(token)},
                     {"X-CV-Desktop", "1"},
                     {"Content-Type", "application/json"}};
  net::StagedReply reply = net::send_staged(client, request, settings.pulse.relay_reply_cap);
  switch (reply.stage) {
    case net::StagedReply::Stage::NoReply: return text(kPulseConnectionUnavailable);
    case net::StagedReply::Stage::HeadRefused:  // no head check is asked for: the head came, the body did not
    case net::StagedReply::Stage::BodyFailed: return text(kPulseResponseUnavailable);
    case net::StagedReply::Stage::TooLarge: return text(kInvalidPulseResponse);
    case net::StagedReply::Stage::Complete: break;
  }
  auto value = parse_strict_json(reply.body, reply_options());
  if (!value.ok()) return text(kPulseServiceUnavailable);
  if (reply.success()) {
    auto ordered = parse_strict_ordered_json(reply.body, reply_options());
    if (!ordered.ok()) return text(kPulseServiceUnavailable);
    return LiveReply{std::move(value).value(), std::move(ordered).value()};
  }
  if (reply.status == 401) return text(kSignInToCorvaneAgain);
  if (value->is_object()) {
    auto error = value->find("error");
    if (error != value->end() && error->is_string())
      return fail(first_code_points(error->get_ref<const std::string&>(), kErrorCodePoints));
  }
  return text(kPulseServiceUnavailable);
}

ordered_json poll_body(std::string_view node, const pulse::Preferences& preferences, const std::set<std::string>& blocked,
                       const std::vector<std::string>& acks) {
  ordered_json body = action_body("poll", node);
  body["seasonal"] = true;
  body["communityVersion"] = 1;
  body["countryMode"] = "ip";
  body["preferences"] = pulse::preferences_to_json(preferences);
  body["blocked"] = ordered_json::array();
  for (const auto& s : blocked) body["blocked"].push_back(s);
  body["acks"] = ordered_json::array();
  for (const auto& id : acks) body["acks"].push_back(id);
  return body;
}

ordered_json send_body(std::string_view node) { return action_body("send", node); }

ordered_json react_body(std::string_view node, std::string_view pulse_id, pulse::Reaction reaction) {
  ordered_json body = action_body("react", node);
  body["pulse"] = pulse_id;
  body["reaction"] = pulse::reaction_name(reaction);
  return body;
}

ordered_json block_body(std::string_view node, std::string_view subject) {
  ordered_json body = action_body("block", node);
  body["subject"] = subject;
  return body;
}

ordered_json leave_body(std::string_view node) { return action_body("leave", node); }

bool is_hex_digits(std::string_view text, std::size_t digits) {
  if (text.size() != digits) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

}  // namespace corvane::pulse_relay
