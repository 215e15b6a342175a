#pragma once
// The messages that the Pulse commands queue for the relay thread.
#include <string>
#include <variant>

#include "pulse/channel.hpp"
#include "pulse/enums.hpp"
#include "pulse/preferences.hpp"

namespace corvane::pulse {

struct UpdatePreferences {
  Preferences preferences;
};
struct SendPulse {};
struct React {
  std::string pulse_id;  // 32 hexadecimal digits
  Reaction reaction = Reaction::Heart;
};
struct Block {
  std::string subject;  // 64 hexadecimal digits
};
struct Stop {};

using RelayCommand = std::variant<UpdatePreferences, SendPulse, React, Block, Stop>;

using RelayChannel = Channel<RelayCommand>;
using RelaySender = RelayChannel::Sender;
using RelayReceiver = RelayChannel::Receiver;

}  // namespace corvane::pulse
