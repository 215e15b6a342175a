# Build step (cmake -P): compresses every file under UI_DIR with Brotli into
# OUT_DIR and writes OUT_CPP, which pulls the compressed bytes in with
# .incbin and lists them with their paths and original sizes.
file(GLOB_RECURSE files RELATIVE ${UI_DIR} ${UI_DIR}/*)
list(SORT files)
set(asm "")
set(table "")
set(index 0)
foreach(rel IN LISTS files)
  if(rel MATCHES "(^|/)\\." OR rel MATCHES "\\.test\\.mjs$")
    continue()
  endif()
  set(src ${UI_DIR}/${rel})
  set(dst ${OUT_DIR}/${rel}.br)
  get_filename_component(dst_dir ${dst} DIRECTORY)
  file(MAKE_DIRECTORY ${dst_dir})
  if(NOT EXISTS ${dst} OR ${src} IS_NEWER_THAN ${dst})
    execute_process(COMMAND ${BROTLI} -f -q 11 -o ${dst} ${src} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "brotli failed on ${src}")
    endif()
  endif()
  file(SIZE ${src} raw_size)
  file(SIZE ${dst} packed_size)
  string(APPEND asm "  \".balign 16\\n\" \"corvane_ui_${index}: .incbin \\\"${dst}\\\"\\n\"\n")
  string(APPEND table "  {\"${rel}\", corvane_ui_${index}, ${packed_size}u, ${raw_size}u},\n")
  string(APPEND decls "extern const unsigned char corvane_ui_${index}[];\n")
  math(EXPR index "${index} + 1")
endforeach()
set(content "// Generated at build time from ui/; do not edit.
#include \"embedded_pages/embedded_pages.hpp\"

__asm__(\".section .rodata\\n\"
${asm}  \".previous\\n\");

extern \"C\" {
${decls}}

namespace corvane::embedded_pages {
const PackedPage kPackedPages[] = {
${table}  {nullptr, nullptr, 0u, 0u},
};
const std::size_t kPackedPageCount = ${index};
}  // namespace corvane::embedded_pages
")
if(EXISTS ${OUT_CPP})
  file(READ ${OUT_CPP} old)
else()
  set(old "")
endif()
if(NOT old STREQUAL content)
  file(WRITE ${OUT_CPP} "${content}")
endif()
