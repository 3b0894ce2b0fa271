# Build conventions shared by every component.

if(CELVIX_SANITIZE)
    set(CELVIX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    add_compile_options(${CELVIX_SANITIZER_FLAGS})
    add_link_options(-fsanitize=address,undefined)
    # Optimise a little so the frame-sized tests stay quick under the sanitizers.
    string(APPEND CMAKE_CXX_FLAGS_DEBUG " -O1")
    string(APPEND CMAKE_C_FLAGS_DEBUG " -O1")
endif()

# Our own code: strict warnings, errors on warnings, the project root on the include path.
function(celvix_strict target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
endfunction()

# A shared library of the system: hidden symbols but the exports, and each library binds
# its own definitions first (two libraries export the same zoom functions).
function(celvix_shared_library target)
    add_library(${target} SHARED ${ARGN})
    celvix_strict(${target})
    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        C_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    target_link_options(${target} PRIVATE -Wl,-Bsymbolic)
endfunction()

# A GoogleTest program run by ctest. GUI tests link celvix_gui_test_main (a QApplication
# on the offscreen platform) instead of GTest::gtest_main.
#   celvix_test(name SOURCES a.cpp b.cpp LIBS x y [GUI])
function(celvix_test name)
    if(NOT CELVIX_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    celvix_strict(${name})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
    if(T_GUI)
        target_link_libraries(${name} PRIVATE celvix_gui_test_main)
    else()
        target_link_libraries(${name} PRIVATE celvix_test_main)
    endif()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1"
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()

# A Google Benchmark program in bench/.
function(celvix_benchmark name)
    add_executable(${name} ${ARGN})
    celvix_strict(${name})
    target_link_libraries(${name} PRIVATE benchmark::benchmark benchmark::benchmark_main)
endfunction()
