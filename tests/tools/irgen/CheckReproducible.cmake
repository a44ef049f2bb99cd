# Runs the generator into a scratch folder and compares what it writes, byte for
# byte, with the committed impulse responses.
#   cmake -DGENERATOR=<duzodu_irgen> -DOUTPUT_DIR=<scratch> -DCOMMITTED_DIR=<resources/impulses> -P CheckReproducible.cmake

file (REMOVE_RECURSE "${OUTPUT_DIR}")
file (MAKE_DIRECTORY "${OUTPUT_DIR}")

execute_process (COMMAND "${GENERATOR}" "${OUTPUT_DIR}" RESULT_VARIABLE result)

if (NOT result EQUAL 0)
    message (FATAL_ERROR "duzodu_irgen failed: ${result}")
endif()

foreach (name IN ITEMS irMono487.wav irStereo487.wav irMono582.wav irStereo582.wav)
    execute_process (COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT_DIR}/${name}" "${COMMITTED_DIR}/${name}"
                     RESULT_VARIABLE different)

    if (NOT different EQUAL 0)
        message (FATAL_ERROR "${name}: the generator no longer writes the committed bytes")
    endif()
endforeach()

file (REMOVE_RECURSE "${OUTPUT_DIR}")
