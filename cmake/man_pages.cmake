# Section-1 manual pages of the programs in bin/, made by help2man from the
# built program's own --help and --version, so they say what it says.
find_program(CORVANE_HELP2MAN help2man REQUIRED)
set(CORVANE_MAN_DIR ${PROJECT_BINARY_DIR}/man/man1)

# corvane_man_page(TARGET target NAME "one-line description")
function(corvane_man_page)
  cmake_parse_arguments(M "" "TARGET;NAME" "" ${ARGN})
  set(page ${CORVANE_MAN_DIR}/${M_TARGET}.1.gz)
  set(script ${PROJECT_SOURCE_DIR}/scripts/make-man-page.sh)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CORVANE_MAN_DIR}
    COMMAND sh ${script} $<TARGET_FILE_DIR:${M_TARGET}> ${M_TARGET} ${M_NAME} ${page}
    DEPENDS ${M_TARGET} ${script}
    COMMENT "Making the manual page of ${M_TARGET}"
    VERBATIM)
  add_custom_target(${M_TARGET}_man_page ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
