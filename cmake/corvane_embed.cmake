# Build step of corvane_embed() (cmake -P): writes OUT_CPP, which pulls the
# files in with .incbin and defines SYMBOL over them.
#   KIND FILE: INPUT is one file; SYMBOL is a std::string_view of its bytes.
#   KIND DIR:  every file under INPUT whose relative path does not match
#              EXCLUDE; SYMBOL is a std::span<const corvane::EmbeddedFile>, in
#              path order. With BROTLI set, each file is stored compressed under
#              PACK_DIR. Files under GENERATED_DIR (made by the build) join
#              them at their relative paths; a path in both is an error.
cmake_policy(SET CMP0057 NEW)
string(REGEX MATCH "^(.*)::([^:]+)$" qualified "${SYMBOL}")
if(qualified)
  set(ns ${CMAKE_MATCH_1})
  set(name ${CMAKE_MATCH_2})
else()
  set(ns "")
  set(name ${SYMBOL})
endif()
string(REPLACE "::" "_" label ${SYMBOL})

if(KIND STREQUAL "FILE")
  file(SIZE ${INPUT} size)
  set(asm "  \".balign 16\\n\" \"${label}_0: .incbin \\\"${INPUT}\\\"\\n\"\n")
  set(decls "extern const char ${label}_0[];\n")
  set(body "extern const std::string_view ${name};\nconst std::string_view ${name}{${label}_0, ${size}u};\n")
  set(header "#include <string_view>")
else()
  file(GLOB_RECURSE files RELATIVE ${INPUT} ${INPUT}/*)
  set(generated "")
  if(GENERATED_DIR)
    file(GLOB_RECURSE generated RELATIVE ${GENERATED_DIR} ${GENERATED_DIR}/*)
    foreach(rel IN LISTS generated)
      if(rel IN_LIST files)
        message(FATAL_ERROR "corvane_embed: ${rel} is both in ${INPUT} and generated")
      endif()
    endforeach()
    list(APPEND files ${generated})
  endif()
  list(SORT files)
  set(asm "")
  set(decls "")
  set(table "")
  set(index 0)
  foreach(rel IN LISTS files)
    if(EXCLUDE AND rel MATCHES "${EXCLUDE}")
      continue()
    endif()
    if(rel IN_LIST generated)
      set(src ${GENERATED_DIR}/${rel})
    else()
      set(src ${INPUT}/${rel})
    endif()
    set(stored ${src})
    if(BROTLI)
      set(stored ${PACK_DIR}/${rel}.br)
      get_filename_component(stored_dir ${stored} DIRECTORY)
      file(MAKE_DIRECTORY ${stored_dir})
      if(NOT EXISTS ${stored} OR ${src} IS_NEWER_THAN ${stored})
        execute_process(COMMAND ${BROTLI} -f -q 11 -o ${stored} ${src} RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
          message(FATAL_ERROR "brotli failed on ${src}")
        endif()
      endif()
    endif()
    file(SIZE ${src} size)
    file(SIZE ${stored} stored_size)
    string(APPEND asm "  \".balign 16\\n\" \"${label}_${index}: .incbin \\\"${stored}\\\"\\n\"\n")
    string(APPEND decls "extern const unsigned char ${label}_${index}[];\n")
    string(APPEND table "  {\"${rel}\", ${label}_${index}, ${stored_size}u, ${size}u},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  if(index EQUAL 0)
    message(FATAL_ERROR "corvane_embed: no files under ${INPUT}")
  endif()
  set(body "extern const std::span<const corvane::EmbeddedFile> ${name};
namespace {
const corvane::EmbeddedFile files[] = {
${table}};
}  // namespace
const std::span<const corvane::EmbeddedFile> ${name}{files};
")
  set(header "#include <span>\n\n#include \"core/embedded_file.hpp\"")
endif()

if(ns STREQUAL "")
  set(open "")
  set(close "")
else()
  set(open "namespace ${ns} {\n")
  set(close "}  // namespace ${ns}\n")
endif()
set(content "// Generated at build time by corvane_embed(); do not edit.
${header}

__asm__(\".section .rodata\\n\"
${asm}  \".previous\\n\");

extern \"C\" {
${decls}}

${open}${body}${close}")
if(EXISTS ${OUT_CPP})
  file(READ ${OUT_CPP} old)
else()
  set(old "")
endif()
if(NOT old STREQUAL content)
  file(WRITE ${OUT_CPP} "${content}")
endif()
