# The Windows build's tests (included from tests/CMakeLists.txt when the
# target is Windows). Each test executable runs whole under Wine, one Wine
# process per executable: Wine's start-up cost would dominate one per test.
#
# The e2e tests run from the Linux build against this build's kestrova.exe
# (see KESTROVA_WINDOWS_BIN there); this file builds what they need, the fake
# tool, and the unit tests that run as Windows programs.

# The stand-in for docker, wsl and the stage programs.
add_executable(fake_tool windows/fake_tool.cpp)
target_link_libraries(fake_tool PRIVATE kestrova_warnings)
target_link_options(fake_tool PRIVATE -municode)

# GoogleTest from Debian's source package, built with the cross compiler.
set(KESTROVA_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
if(NOT EXISTS ${KESTROVA_GTEST_SOURCE}/CMakeLists.txt)
  message(STATUS "GoogleTest sources not found at ${KESTROVA_GTEST_SOURCE}: no Windows unit tests")
  return()
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${KESTROVA_GTEST_SOURCE} googletest EXCLUDE_FROM_ALL)

add_library(kestrova_windows_test_support STATIC support/golden.cpp)
target_include_directories(kestrova_windows_test_support PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kestrova_windows_test_support PUBLIC gtest kestrova_warnings)
target_compile_definitions(kestrova_windows_test_support PUBLIC ${kestrova_test_data_dirs})

# The libraries' unit tests that hold on both systems, and the Win32
# platform layer's own.
add_executable(unit_tests
  unit/text_test.cpp
  unit/console_io_test.cpp
  unit/lattice_test.cpp
  unit/numtheory_test.cpp
  unit/codec_test.cpp
  unit/cpu_test.cpp
  unit/os_profile_test.cpp
  unit/substrate_profiles_test.cpp
  unit/clock_test.cpp
  unit/phi_kernels_test.cpp
  windows/platform_test.cpp
)
# advapi32: the access-list calls of the file-replacement test.
target_link_libraries(unit_tests PRIVATE kestrova_reference kestrova_windows_test_support gtest_main advapi32)
target_compile_definitions(unit_tests PRIVATE FAKE_TOOL_EXE="$<TARGET_FILE_NAME:fake_tool>")
add_dependencies(unit_tests fake_tool)

add_executable(crypto_tests ${kestrova_crypto_test_sources})
target_link_libraries(crypto_tests PRIVATE kestrova_screens kestrova_reference kestrova_windows_test_support gtest_main)

enable_testing()
set(KESTROVA_WINE /usr/lib/wine/wine64)
foreach(suite unit_tests crypto_tests)
  add_test(NAME windows.${suite} COMMAND ${CMAKE_COMMAND} -E env WINEDEBUG=-all NO_COLOR=
           WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix ${KESTROVA_WINE} $<TARGET_FILE:${suite}>
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set_tests_properties(windows.${suite} PROPERTIES LABELS wine TIMEOUT 600)
endforeach()
