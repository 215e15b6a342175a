#pragma once
// Whether the Pulse section is on screen, for the feed gate and the page.
#include <string_view>

#include "shell/app.hpp"

namespace corvane::session {

inline constexpr std::string_view kPulseVisibleScript =
    "window.cvPulseVisible=true;window.dispatchEvent(new CustomEvent('cv-pulse-visible',{detail:true}))";
inline constexpr std::string_view kPulseHiddenScript =
    "window.cvPulseVisible=false;window.dispatchEvent(new CustomEvent('cv-pulse-visible',{detail:false}))";

// The Pulse-view-visible flag of feeds::State; false also ends the space
// view's active time. A missing state or a poisoned lock does nothing.
void set_pulse_view_visible(shell::App& app, bool visible);

// Stores (or, for Keep, reads) the selection, sets the flag to selection and
// shown, and tells the page "pulse" every time.
void publish_pulse_visibility(shell::App& app, shell::PulseSelect select, bool shown);

// The selection as stored, with the window "desktop" shown and not
// minimised (a failed query counts as not visible).
bool pulse_view_on_screen(shell::App& app);

}  // namespace corvane::session
