#pragma once
// Values written into scripts for the pages go through the JSON encoder, with
// "</", U+2028 and U+2029 escaped so that no value can end or break a script.
#include <string>

#include "core/strict_json.hpp"

namespace corvane::shell {

std::string script_value(const json& value);

// The website's chat flag: a read-only window.cvDesktopChat = true, only in
// the top-level document of the service's origin.
std::string chat_flag_script(const std::string& service_origin);

inline constexpr const char* kHideSignInScript =
    "document.addEventListener('DOMContentLoaded',()=>{for(const id of "
    "['auth-pelagus','auth-zentapay','open-zenta'])document.getElementById(id)?.style.setProperty('display','none',"
    "'important')},{once:true})";

inline constexpr const char* kPulseInitScript = "window.cvPulseVisible=false;";

}  // namespace corvane::shell
