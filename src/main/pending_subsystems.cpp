// Placeholders for the set-up steps of subsystems not built yet.
#include "main/subsystems.hpp"
#include "notifications/toast_sink.hpp"

namespace corvane::subsystems {

namespace {
// Until desktop notifications are built, every toast fails with its reason,
// which the history then shows as the notice's delivery.
class UnbuiltToastSink final : public notifications::ToastSink {
 public:
  Result<std::shared_ptr<notifications::LiveToast>> show_toast(const notifications::Notice&) override {
    return fail("Desktop notifications not built yet");
  }
};
}  // namespace

void manage_toast_sink(shell::App& app) {
  app.manage<notifications::ToastSink>(std::make_shared<UnbuiltToastSink>());
}

void start_coronal_local(shell::App&, const std::filesystem::path&, const std::filesystem::path&) {}

void start_miner_stats(shell::App&) {}

}  // namespace corvane::subsystems
