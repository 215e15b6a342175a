// The set-up steps of the subsystems not built: each says what it does.
#include "core/guarded.hpp"
#include "main/subsystems.hpp"
#include "notifications/toast_sink.hpp"

namespace corvane::subsystems {

namespace {
// Desktop notifications are not built: every toast fails with this reason,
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

// Starts no thread "coronal-local": no local detection runs, "holesLocal"
// never appears in the solar state, and the space view keeps to the
// catalogue holes of the feeds.
void start_coronal_local(shell::App&, const std::filesystem::path&, const std::filesystem::path&) {}


}  // namespace corvane::subsystems
