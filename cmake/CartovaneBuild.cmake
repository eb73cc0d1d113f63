# Warning flags, sanitizers and the helpers every folder's CMakeLists uses.

add_compile_options(-Wall -Wextra)

if(CARTOVANE_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(CARTOVANE_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT CARTOVANE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "CARTOVANE_SANITIZE must be empty, 'address' or 'thread'")
endif()

# A fuzzing build instruments every library, so the fuzzer sees their branches.
if(CARTOVANE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# cartovane_library(NAME [LIBS ...]): a static library of every .cpp in the
# calling folder; its headers are included as <folder/Header.h>.
function(cartovane_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT sources)
    # A subsystem whose first sources have not landed yet still links.
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${empty} "// no sources yet\n")
    set(sources ${empty})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
endfunction()

# cartovane_test(NAME [GUI] LIBS ...): one GoogleTest binary of every .cpp in
# the calling folder, registered test by test with CTest. GUI binaries run on
# the offscreen platform with one QApplication.
function(cartovane_test name)
  cmake_parse_arguments(ARG "GUI" "" "LIBS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} cartovane_test_gui_main)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} cartovane_test_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    CARTOVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    CARTOVANE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()
