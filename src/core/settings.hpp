#pragma once
// Every base URL, endpoint, digest, path and time limit of the desktop program,
// with the built-in defaults. One value is built at start-up and handed down;
// unit tests build their own. Nothing here reads the environment.
#include "core/settings/coronal.hpp"
#include "core/settings/feeds.hpp"
#include "core/settings/gpu_power.hpp"
#include "core/settings/http.hpp"
#include "core/settings/mining.hpp"
#include "core/settings/notifications.hpp"
#include "core/settings/process.hpp"
#include "core/settings/pulse.hpp"
#include "core/settings/service.hpp"
#include "core/settings/shell.hpp"
#include "core/settings/space.hpp"

namespace corvane {

struct Settings {
  ServiceSettings service;
  HttpSettings http;
  ProcessSettings process;
  ShellSettings shell;
  MiningSettings mining;
  GpuPowerSettings gpu_power;
  PulseSettings pulse;
  FeedSettings feeds;
  SpaceSettings space;
  NotificationSettings notifications;
  CoronalSettings coronal;
};

}  // namespace corvane
