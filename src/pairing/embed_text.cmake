# Writes INPUT as a C++ string constant into OUTPUT, split into raw-string
# pieces so no literal exceeds compiler limits or meets its delimiter.
file(READ ${INPUT} text)
string(LENGTH "${text}" len)
set(out "// Generated from identity_renewal.js; do not edit.\n#include <string_view>\nnamespace corvane::pairing {\nextern const std::string_view kIdentityRenewalSource;\nconst std::string_view kIdentityRenewalSource =\n")
set(pos 0)
while(pos LESS len)
  string(SUBSTRING "${text}" ${pos} 2000 piece)
  string(APPEND out "R\"cvjs(${piece})cvjs\"\n")
  math(EXPR pos "${pos} + 2000")
endwhile()
string(APPEND out ";\n}  // namespace corvane::pairing\n")
file(WRITE ${OUTPUT} "${out}")
