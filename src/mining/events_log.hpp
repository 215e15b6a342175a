#pragma once
// The two plain-text logs of the mining folder: "desktop-events.log" (what a
// user may need to understand later) and "renewal.log" (identity renewals).
// Both rotate to one older generation; file errors never reach the caller.
// Safe from any thread and any copy of the program without the mining lock:
// each log file has its own lock file beside it ("<log>.lock") around
// rotation and append. While another copy holds it, the line is appended
// later by the shared LockedWork, in order, and the caller goes on at once;
// the line keeps the time it was given. A link, FIFO or device at a log's
// name is never written through.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.hpp"

namespace corvane::mining {

inline constexpr std::string_view kEventsLogName = "desktop-events.log";
inline constexpr std::string_view kEventsPreviousName = "desktop-events.previous.log";
inline constexpr std::string_view kRenewalLogName = "renewal.log";
inline constexpr std::string_view kRenewalPreviousName = "renewal.previous.log";
inline constexpr std::uintmax_t kEventsRotateAbove = 64'000;
inline constexpr std::uintmax_t kRenewalRotateAbove = 256'000;
inline constexpr std::uint64_t kElapsedClamp = 600'000;

// Appends "<unix seconds> <message>\n", rotating a log above 64,000 bytes first.
void append_desktop_event(const std::filesystem::path& folder, std::string_view message, const Clock& clock);

enum class RenewalEvent { Request, Accepted, Timeout, Rejected, Transport, Unavailable, SnapshotRetry };

std::optional<RenewalEvent> renewal_event_from_name(std::string_view name);
std::string_view renewal_event_name(RenewalEvent event);

// The ten details kept as sent; anything else (or none) is "Unspecified verification error".
std::string_view normalise_renewal_detail(const std::optional<std::string>& detail);

// Appends "<unix seconds> <event> <ms>ms\n" to "renewal.log", rotating above 256,000 bytes.
void append_renewal_line(const std::filesystem::path& folder, RenewalEvent event, std::uint64_t elapsed_ms,
                         const Clock& clock);

// "Wallet verification: <detail> (<ms> ms)" for the events log.
std::string renewal_event_message(std::string_view detail, std::uint64_t elapsed_ms);

}  // namespace corvane::mining
