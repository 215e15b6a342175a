#include "shell/script_text.hpp"

namespace corvane::shell {

std::string chat_flag_script(const std::string& service_origin) {
  return "if(window.top===window&&window.location.origin===" + script_value(service_origin) +
         ")Object.defineProperty(window,'cvDesktopChat',{value:true,writable:false,configurable:false,enumerable:true});";
}

std::string service_origin_script(const std::string& service_origin) {
  return "Object.defineProperty(window,'cvServiceOrigin',{value:" + script_value(service_origin) +
         ",writable:false,configurable:false,enumerable:true});";
}

}  // namespace corvane::shell
