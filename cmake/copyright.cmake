# The copyright file installed with the program (Debian copyright-format 1.0):
# the project's licence, then every third-party file the program embeds, made
# at build time from the provenance records and the npm packages' own notices.

# corvane_third_party(RECORD record.json PACKED path)
# corvane_third_party(NPM package PACKED path...)
# corvane_third_party(HEADER /usr/include/header [PARTS upstream-path...] PACKED pattern)
# corvane_third_party(OWN PACKED path...)
# Names a third-party file the program embeds, under the path it is packed at:
# one made by the build, described by its provenance record, or files copied
# from an npm package of node_modules/; or a Debian package's header code the
# program compiles in, named by the header (PARTS: further files of the
# package's copyright file the header carries). OWN marks a file the build
# makes from the project's own work, so the licence gate lets it pass.
function(corvane_third_party)
  cmake_parse_arguments(T "OWN" "RECORD;NPM;HEADER" "PACKED;PARTS" ${ARGN})
  set(kinds 0)
  foreach(kind T_RECORD T_NPM T_HEADER T_OWN)
    if(${kind})
      math(EXPR kinds "${kinds} + 1")
    endif()
  endforeach()
  if(NOT T_PACKED OR NOT kinds EQUAL 1)
    message(FATAL_ERROR "corvane_third_party: one of RECORD, NPM, HEADER or OWN, and PACKED")
  endif()
  if(T_HEADER)
    list(TRANSFORM T_PARTS REPLACE "(.+)" "\"\\1\"")
    list(JOIN T_PARTS "," parts)
    set_property(GLOBAL APPEND PROPERTY CORVANE_THIRD_PARTY
                 "{\"packed\":\"${T_PACKED}\",\"header\":\"${T_HEADER}\",\"parts\":[${parts}]}")
    set_property(GLOBAL APPEND PROPERTY CORVANE_THIRD_PARTY_INPUTS ${T_HEADER})
    return()
  endif()
  foreach(path IN LISTS T_PACKED)
    if(T_OWN)
      set_property(GLOBAL APPEND PROPERTY CORVANE_THIRD_PARTY "{\"packed\":\"${path}\",\"own\":true}")
    elseif(T_RECORD)
      set_property(GLOBAL APPEND PROPERTY CORVANE_THIRD_PARTY "{\"packed\":\"${path}\",\"record\":\"${T_RECORD}\"}")
      set_property(GLOBAL APPEND PROPERTY CORVANE_THIRD_PARTY_INPUTS ${T_RECORD})
    else()
      set_property(GLOBAL APPEND PROPERTY CORVANE_THIRD_PARTY "{\"packed\":\"${path}\",\"npm\":\"${T_NPM}\"}")
      set_property(GLOBAL APPEND PROPERTY CORVANE_THIRD_PARTY_INPUTS ${PROJECT_SOURCE_DIR}/node_modules/${T_NPM}/package.json)
    endif()
  endforeach()
endfunction()

# corvane_copyright_file(DEPENDS target...): after every module, writes the
# list of embedded third-party files and the rule that makes the copyright
# file from it; installed as share/doc/corvane-desktop/copyright.
function(corvane_copyright_file)
  cmake_parse_arguments(C "" "" "DEPENDS" ${ARGN})
  get_property(entries GLOBAL PROPERTY CORVANE_THIRD_PARTY)
  get_property(inputs GLOBAL PROPERTY CORVANE_THIRD_PARTY_INPUTS)
  list(JOIN entries ",\n  " body)
  set(CORVANE_THIRD_PARTY_LIST ${PROJECT_BINARY_DIR}/third-party.json PARENT_SCOPE)
  set(CORVANE_COPYRIGHT_FILE ${PROJECT_BINARY_DIR}/copyright PARENT_SCOPE)
  set(list ${PROJECT_BINARY_DIR}/third-party.json)
  set(out ${PROJECT_BINARY_DIR}/copyright)
  file(CONFIGURE OUTPUT ${list} CONTENT "[\n  ${body}\n]\n" @ONLY)
  set(script ${PROJECT_SOURCE_DIR}/scripts/make-copyright.mjs)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CORVANE_NODE} ${script} --list ${list} --license ${PROJECT_SOURCE_DIR}/LICENSE
            --node-modules ${PROJECT_SOURCE_DIR}/node_modules --name "${PROJECT_DESCRIPTION}" --output ${out}
    DEPENDS ${script} ${list} ${inputs} ${PROJECT_SOURCE_DIR}/LICENSE
    COMMENT "Making the copyright file"
    VERBATIM)
  add_custom_target(corvane_copyright ALL DEPENDS ${out})
  add_dependencies(corvane_copyright ${C_DEPENDS})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvane-desktop)
endfunction()
