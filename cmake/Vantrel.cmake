# Shared build rules. Every library is a folder whose sources are picked up by
# globbing, so adding a file needs no edit here.

set(VANTREL_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wno-missing-field-initializers)

# vantrel_core_library(name dir [LIBS ...])
# A library without Qt. Including a Qt header from it fails to compile,
# because Qt's include paths never reach it.
function(vantrel_core_library name dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  if(NOT _src)
    set(_src "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
  endif()
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/generated")
  target_compile_options(${name} PRIVATE ${VANTREL_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# vantrel_qt_library(name dir [LIBS ...]): a library of the Qt shell.
function(vantrel_qt_library name dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  if(NOT _src)
    set(_src "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
  endif()
  add_library(${name} STATIC ${_src})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/generated")
  target_compile_options(${name} PRIVATE ${VANTREL_WARNINGS})
  target_link_libraries(${name} PUBLIC Qt6::Widgets Qt6::Gui Qt6::Core ${ARG_LIBS})
endfunction()

# vantrel_test_folder(name dir LABEL label [QT] [LIBS ...])
# One test program per folder of tests; every TEST becomes a CTest test that
# runs in its own process, with its own HOME, XDG folders and TMPDIR.
function(vantrel_test_folder name dir)
  cmake_parse_arguments(ARG "QT" "LABEL" "LIBS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  target_compile_options(${name} PRIVATE ${VANTREL_WARNINGS})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE vantrel_test_main_qt ${ARG_LIBS})
  else()
    target_link_libraries(${name} PRIVATE vantrel_test_main ${ARG_LIBS})
  endif()
  set(_env "VANTREL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(ARG_QT)
    list(APPEND _env "QT_QPA_PLATFORM=offscreen")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABEL}" ENVIRONMENT "${_env}" TIMEOUT 300)
endfunction()
