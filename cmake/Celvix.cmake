# Build conventions shared by every component.
#
# Warnings are errors only where a preset asks for it (CMAKE_COMPILE_WARNING_AS_ERROR): an
# optimiser's false positive in a user's own build type must never stop the build.

if(CELVIX_SANITIZE AND CELVIX_TSAN)
    message(FATAL_ERROR "CELVIX_SANITIZE and CELVIX_TSAN cannot be combined: "
        "ThreadSanitizer does not run beside AddressSanitizer. Use the asan or the tsan preset.")
endif()
if(CELVIX_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(CELVIX_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
if(CELVIX_SANITIZE OR CELVIX_TSAN)
    # Optimise a little so the frame-sized tests stay quick under the sanitizers.
    string(APPEND CMAKE_CXX_FLAGS_DEBUG " -O1")
    string(APPEND CMAKE_C_FLAGS_DEBUG " -O1")
endif()

# Our own code: strict warnings, the project root on the include path.
function(celvix_strict target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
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

if(CELVIX_BUILD_TESTS)
    # Every program marked THREADS (below); the tsan preset builds this target alone.
    add_custom_target(celvix_threaded_tests)
endif()

# A GoogleTest program; ctest runs each of its tests as its own entry, named
# "<program>.<Suite>.<Test>". GUI tests link celvix_gui_test_main (a QApplication on the
# offscreen platform) instead of celvix_test_main.
#   celvix_test(name SOURCES a.cpp b.cpp LIBS x y [GUI] [THREADS])
# THREADS marks a program whose tests start threads: it carries the ctest label "threads",
# and the tsan build builds and runs only the programs so marked.
function(celvix_test name)
    if(NOT CELVIX_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(T "GUI;THREADS" "" "SOURCES;LIBS" ${ARGN})
    if(CELVIX_TSAN AND NOT T_THREADS)
        # Still defined, so a component's own settings for it apply, but neither built nor run.
        add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    else()
        add_executable(${name} ${T_SOURCES})
    endif()
    celvix_strict(${name})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock celvix_sanitizer_options)
    if(T_GUI)
        target_link_libraries(${name} PRIVATE celvix_gui_test_main)
    else()
        target_link_libraries(${name} PRIVATE celvix_test_main)
    endif()
    if(CELVIX_TSAN AND NOT T_THREADS)
        return()
    endif()
    set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    if(T_THREADS)
        list(APPEND properties LABELS threads)
        add_dependencies(celvix_threaded_tests ${name})
    endif()
    # Listing runs the program at build time; under a sanitizer on a busy machine a Qt start
    # can take longer than the default five seconds.
    gtest_discover_tests(${name}
        TEST_PREFIX "${name}."
        # A case of a parameterised test is named by its index or its given name, not by a dump
        # of its parameter's bytes.
        NO_PRETTY_VALUES
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
        DISCOVERY_TIMEOUT 120
        PROPERTIES ${properties})
endfunction()

# A Google Benchmark program in bench/.
function(celvix_benchmark name)
    add_executable(${name} ${ARGN})
    celvix_strict(${name})
    target_link_libraries(${name} PRIVATE benchmark::benchmark benchmark::benchmark_main)
endfunction()
