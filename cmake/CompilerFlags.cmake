# Our own sources carry strict warnings; JUCE's module sources, compiled into the
# same targets, keep JUCE's own flags. Nothing here ever uses -Ofast or -ffast-math.
set (DUZODU_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)

function (duzodu_add_sources target)
    target_sources (${target} PRIVATE ${ARGN})
    set_source_files_properties (${ARGN} TARGET_DIRECTORY ${target}
                                 PROPERTIES COMPILE_OPTIONS "${DUZODU_WARNING_FLAGS}")
endfunction()
