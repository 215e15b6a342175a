#include "notifications/toast_sink.hpp"

#include <string>

namespace corvane::notifications {

namespace {

Notice* first_with_id(Store& store, std::string_view id) {
  for (Notice& n : store.history)
    if (n.id == id) return &n;
  return nullptr;
}

// Under the store lock: the entry's new delivery text, then a save.
template <class Update>
void update_delivery(State& state, std::string_view id, Update update) {
  auto store = state.store().lock();
  if (store.poisoned()) return;
  if (Notice* n = first_with_id(*store, id)) update(*n);
  (void)save_notifications(state.file(), *store);
}

}  // namespace

std::string escape_xml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

void record_delivery_failure(State& state, std::string_view id, std::string_view failure_text) {
  std::string text = std::string(kDeliveryFailedPrefix) + std::string(failure_text);
  update_delivery(state, id, [&](Notice& n) { n.delivery = text; });
}

void record_delivery_submitted(State& state, std::string_view id) {
  update_delivery(state, id, [](Notice& n) {
    if (!n.delivery.starts_with(kDeliveryFailedPrefix)) n.delivery = kDeliverySubmitted;
  });
}

void deliver_notice(State& state, ToastSink& sink, const Notice& notice) {
  auto toast = sink.show_toast(notice);
  std::string text;
  if (toast.ok()) {
    state.keep_toast(std::move(*toast));
    if (sink.confirms_later()) return;
    text = kDeliverySubmitted;
  } else {
    text = std::string(kDeliveryFailedPrefix) + toast.error();
  }
  update_delivery(state, notice.id, [&](Notice& n) {
    // A failure the desktop already reported stays.
    if (!n.delivery.starts_with(kDeliveryFailedPrefix)) n.delivery = text;
  });
}

}  // namespace corvane::notifications
