# Every dependency comes from Debian's packages; nothing is fetched.
find_package (JUCE 7.0.5 CONFIG REQUIRED)
find_package (Eigen3 3.3 REQUIRED NO_MODULE)
find_package (nlohmann_json 3.2.0 REQUIRED)
find_package (Threads REQUIRED)

if (DUZODU_BUILD_TESTS)
    find_package (GTest REQUIRED)
    include (GoogleTest)
endif()

if (DUZODU_BUILD_BENCHMARKS)
    find_package (benchmark REQUIRED)
endif()
