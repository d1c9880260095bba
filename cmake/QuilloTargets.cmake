# Helpers that give every folder of the tree the same shape of target. Every
# source is named by its caller; a missing file or library stops the configure.

# quillo_require_targets(<user> target...)
function(quillo_require_targets user)
  foreach(t ${ARGN})
    if(NOT TARGET ${t})
      message(FATAL_ERROR "${user} needs ${t}, which no folder defines")
    endif()
  endforeach()
endfunction()

# quillo_library(<name> SOURCES f... [LIBS lib...] [MOC])
# A static library of the current folder. Its users include its headers with
# their folder from the one include root, src/ ("xml/XmlDom.h").
function(quillo_library name)
  cmake_parse_arguments(ARG "MOC" "" "SOURCES;LIBS" ${ARGN})
  quillo_require_targets(${name} ${ARG_LIBS})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  if(ARG_MOC)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
endfunction()

# quillo_form_files(Form1<Area>.cpp...)
# The handler files of the current folder: they define TForm1 members and are
# compiled into the window library (src/app), not into the folder's own one.
function(quillo_form_files)
  foreach(f ${ARGN})
    if(NOT f MATCHES "^Form1[A-Za-z0-9]+\\.cpp$")
      message(FATAL_ERROR "${f}: a handler file is named Form1<Area>.cpp")
    endif()
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${f})
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${f} does not exist")
    endif()
    set_property(GLOBAL APPEND PROPERTY QUILLO_FORM_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
endfunction()

# quillo_test_program(<name> SOURCES f... LIBS lib... [QT] [OWN_MAIN] [LISTED filter])
# One GoogleTest program; QT runs it on the offscreen platform. LISTED limits
# the tests CTest runs on their own to those the GoogleTest filter names (the
# others run only inside one of them).
function(quillo_test_program name)
  cmake_parse_arguments(ARG "QT;OWN_MAIN" "LISTED" "SOURCES;LIBS" ${ARGN})
  quillo_require_targets(${name} ${ARG_LIBS})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE QUILLO_TEST_DATA="${QUILLO_TEST_DATA}")
  set(env "")
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    set(env ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  set(listed "")
  if(ARG_LISTED)
    set(listed TEST_FILTER "${ARG_LISTED}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${listed} PROPERTIES TIMEOUT 120 ${env})
endfunction()

# quillo_program(<name> SOURCES f... LIBS lib... [LINK_OPTIONS o...])
# A benchmark, fuzz target or tool.
function(quillo_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LINK_OPTIONS" ${ARGN})
  quillo_require_targets(${name} ${ARG_LIBS})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  if(ARG_LINK_OPTIONS)
    target_link_options(${name} PRIVATE ${ARG_LINK_OPTIONS})
  endif()
endfunction()
