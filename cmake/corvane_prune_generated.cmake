# Build step of corvane_embed() (cmake -P): removes from GENERATED_DIR every
# file that no rule of the build makes now (LIST: a file naming them, one a
# line), so a file an older build left is neither embedded nor let through the
# licence gate as if it were still made.
cmake_policy(SET CMP0057 NEW)
file(STRINGS ${LIST} made)
file(GLOB_RECURSE present LIST_DIRECTORIES false ${GENERATED_DIR}/*)
foreach(path IN LISTS present)
  if(NOT path IN_LIST made)
    file(REMOVE ${path})
    message(STATUS "Removed ${path}, which the build no longer makes")
  endif()
endforeach()
