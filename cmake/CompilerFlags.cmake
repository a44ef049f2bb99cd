# Our own sources carry strict warnings; JUCE's module sources, compiled into the
# same targets, keep JUCE's own flags. Nothing here ever uses -Ofast or -ffast-math.
set (DUZODU_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)

function (duzodu_add_sources target)
    target_sources (${target} PRIVATE ${ARGN})
    set_source_files_properties (${ARGN} TARGET_DIRECTORY ${target}
                                 PROPERTIES COMPILE_OPTIONS "${DUZODU_WARNING_FLAGS}")
endfunction()

# A whole tree built under sanitizers (for instance "thread", or "address,undefined"),
# JUCE's modules included, for the concurrency tests and the fuzz targets.
set (DUZODU_SANITIZE "" CACHE STRING "Sanitizers for every target, as -fsanitize= takes them")

if (DUZODU_SANITIZE)
    add_compile_options (-fsanitize=${DUZODU_SANITIZE} -fno-omit-frame-pointer -g)
    add_link_options (-fsanitize=${DUZODU_SANITIZE})

    # The queue's fences run only while neither side of it runs (construction and
    # destruction), where ThreadSanitizer's want of fence support changes nothing.
    if (DUZODU_SANITIZE MATCHES "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options (-Wno-tsan)
    endif()
endif()

# With DUZODU_FUZZ (clang only), every target carries libFuzzer's coverage
# instrumentation and tests/fuzz builds the fuzz programs; scripts/fuzz.sh sets it
# together with DUZODU_SANITIZE=address,undefined.
option (DUZODU_FUZZ "Build the libFuzzer programs (clang only)" OFF)

if (DUZODU_FUZZ)
    add_compile_options (-fsanitize=fuzzer-no-link)
endif()
