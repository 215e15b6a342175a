#pragma once
// One request/reply exchange with the service's Pulse endpoint, the bodies
// the relay sends, and the client they go through.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/settings.hpp"
#include "core/strict_json.hpp"
#include "net/http_client.hpp"
#include "pulse/enums.hpp"
#include "pulse/preferences.hpp"

namespace corvane::pulse_relay {

inline constexpr std::string_view kPulseConnectionUnavailable = "Pulse connection unavailable; try again";
inline constexpr std::string_view kPulseResponseUnavailable = "Pulse response unavailable";
inline constexpr std::string_view kInvalidPulseResponse = "Invalid Pulse response";
inline constexpr std::string_view kPulseServiceUnavailable = "Pulse service unavailable";
inline constexpr std::string_view kSignInToCorvaneAgain = "Sign in to Corvane again";
inline constexpr std::size_t kErrorCodePoints = 160;

// A reply as read: the value, and the same document with its members in the
// order the service wrote them (for what reaches the page unchanged).
struct LiveReply {
  json value;
  ordered_json ordered;
};

// No redirects, HTTPS only, one time limit for the whole exchange.
net::HttpClient relay_client(const Settings& settings);

// POSTs the body with the session cookie and "X-CV-Desktop": the reply of a
// 2xx status, or the failure sentence of where the exchange broke off.
Result<LiveReply> post_pulse_live(const net::HttpClient& client, const Settings& settings, std::string_view token,
                                  const ordered_json& body);

// The text cut to its first code points, never inside a UTF-8 sequence.
std::string first_code_points(std::string_view text, std::size_t count);

// The request bodies, "action" and "node" first.
ordered_json poll_body(std::string_view node, const pulse::Preferences& preferences, const std::set<std::string>& blocked,
                       const std::vector<std::string>& acks);
ordered_json send_body(std::string_view node);
ordered_json react_body(std::string_view node, std::string_view pulse_id, pulse::Reaction reaction);
ordered_json block_body(std::string_view node, std::string_view subject);
ordered_json leave_body(std::string_view node);

// Exactly `digits` characters of 0-9, a-f and A-F.
bool is_hex_digits(std::string_view text, std::size_t digits);

}  // namespace corvane::pulse_relay
