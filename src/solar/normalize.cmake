# Feed normalisation: pure code from provider documents to bounded records.
set(CORVANE_SOLAR_NORMALIZE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/event_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/normalize_aurora.cpp
  ${CMAKE_CURRENT_LIST_DIR}/normalize_donki.cpp
  ${CMAKE_CURRENT_LIST_DIR}/normalize_feed.cpp
  ${CMAKE_CURRENT_LIST_DIR}/normalize_holes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/normalize_products.cpp
  ${CMAKE_CURRENT_LIST_DIR}/normalize_series.cpp
  ${CMAKE_CURRENT_LIST_DIR}/normalize_values.cpp
)
add_library(corvane_solar_normalize STATIC ${CORVANE_SOLAR_NORMALIZE_SOURCES})
target_link_libraries(corvane_solar_normalize PUBLIC corvane_core)

if(BUILD_TESTING)
  corvane_test(NAME solar_normalize_tests
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/tests/normalize_values_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/normalize_series_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/normalize_products_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/normalize_donki_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/normalize_holes_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/normalize_feed_test.cpp
    LIBS corvane_solar_normalize)
endif()

if(CORVANE_BUILD_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/fuzz ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
endif()
