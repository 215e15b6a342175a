# Section-1 manual pages of the programs in bin/, made by help2man from the
# built program's own help and --version, so they say what it says, and from
# resources/man/<program>.h2m for what its help does not say.
find_program(CORVANE_HELP2MAN help2man REQUIRED)
set(CORVANE_MAN_DIR ${PROJECT_BINARY_DIR}/man/man1)

# corvane_man_page(TARGET target NAME "one-line description" [HELP_OPTION --help-all])
function(corvane_man_page)
  cmake_parse_arguments(M "" "TARGET;NAME;HELP_OPTION" "" ${ARGN})
  if(NOT M_HELP_OPTION)
    set(M_HELP_OPTION --help)
  endif()
  set(page ${CORVANE_MAN_DIR}/${M_TARGET}.1.gz)
  set(script ${PROJECT_SOURCE_DIR}/scripts/make-man-page.sh)
  set(reshape ${PROJECT_SOURCE_DIR}/scripts/man-page-help.awk)
  set(include ${PROJECT_SOURCE_DIR}/resources/man/${M_TARGET}.h2m)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CORVANE_MAN_DIR}
    COMMAND sh ${script} $<TARGET_FILE_DIR:${M_TARGET}> ${M_TARGET} ${M_NAME} ${page} ${M_HELP_OPTION} ${include}
    DEPENDS ${M_TARGET} ${script} ${reshape} ${include}
    COMMENT "Making the manual page of ${M_TARGET}"
    VERBATIM)
  add_custom_target(${M_TARGET}_man_page ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
