#pragma once
// Showing a notice on the desktop, and recording in the history how its
// delivery went.
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "notifications/notice.hpp"
#include "notifications/state.hpp"

namespace corvane::notifications {

inline constexpr std::string_view kDeliverySubmitted = "Submitted to the desktop";
inline constexpr std::string_view kDeliveryFailedPrefix = "Desktop delivery failed: ";

// The text with "&", "<", ">", the double quote and the apostrophe written as
// entities, the ampersand first.
std::string escape_xml(std::string_view text);

class ToastSink {
 public:
  virtual ~ToastSink() = default;
  // Shows the notice's title and body. Gives the live toast, which the caller
  // keeps in the state's toast list, or the failure text (nothing is shown).
  // Takes no lock of the notification state; a failure that the desktop
  // reports later goes to record_delivery_failure.
  virtual Result<std::shared_ptr<LiveToast>> show_toast(const Notice& notice) = 0;
  // Whether a shown notice counts as submitted only once the sink reports it
  // through record_delivery_submitted (the desktop answers later).
  virtual bool confirms_later() const { return false; }
};

// The desktop accepted the notice: the first history entry with the id gets
// "Submitted to the desktop" unless a failure is recorded there, then the
// store is saved. Nothing happens on a poisoned store lock.
void record_delivery_submitted(State& state, std::string_view id);

// A failure that arrives after show_toast: the first history entry with the
// id gets "Desktop delivery failed: " and the text, then the store is saved
// (a failed save is ignored). Nothing happens on a poisoned store lock.
void record_delivery_failure(State& state, std::string_view id, std::string_view failure_text);

// Shows one notice already in the history, outside every lock; keeps the
// toast, then records "Submitted to the desktop" (unless the sink confirms
// later) or the failure on the notice's history entry (never over a failure
// already recorded) and saves.
void deliver_notice(State& state, ToastSink& sink, const Notice& notice);

}  // namespace corvane::notifications
