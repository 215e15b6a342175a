// The set-up steps of the subsystems not built: each says what it does.
#include "core/guarded.hpp"
#include "main/subsystems.hpp"

namespace corvane::subsystems {

// Starts no thread "coronal-local": no local detection runs, "holesLocal"
// never appears in the solar state, and the space view keeps to the
// catalogue holes of the feeds.
void start_coronal_local(shell::App&, const std::filesystem::path&, const std::filesystem::path&) {}


}  // namespace corvane::subsystems
