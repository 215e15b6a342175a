#include <cstdio>

#include "core/settings.hpp"
#include "main/app_context.hpp"
#include "main/context_thread.hpp"

int main() {
  const corvane::Settings settings;
  corvane::AppContext context = corvane::build_context_or_exit([&] { return corvane::create_app_context(settings); });
  std::printf("%s %s: the window is not built yet; this build carries the core libraries and the console tools.\n",
              context.product_name.c_str(), context.version.text().c_str());
  return 0;
}
