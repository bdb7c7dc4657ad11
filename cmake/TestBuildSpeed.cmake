# Shorter builds of the code only the tests and the demo run (the sandbox and the tests); the
# program itself keeps the build type's flags.
#
# SEATRELAY_TEST_OPTIMIZATION: the optimisation level of that code in every build type but Debug.
# -Og compiles about as fast as -O0 and still runs the sandbox briskly; empty keeps the build
# type's level (make bench does, so the sandbox it measures against is as fast as it gets).
set(SEATRELAY_TEST_OPTIMIZATION "-Og"
    CACHE STRING "Optimisation of the sandbox and the tests outside Debug builds (empty: the build type's)")

# SEATRELAY_PCH: precompiled headers for the large headers of other projects (GoogleTest,
# cpp-httplib, <regex>...), parsed once per target instead of once per file. Off by default under
# ccache, which shares the compiled objects anyway and cannot cache those compiled with them
# unless told to be sloppy about it.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(seatrelay_pch_default OFF)
else()
  set(seatrelay_pch_default ON)
endif()
option(SEATRELAY_PCH "Precompile the large headers of the sandbox and the tests" ${seatrelay_pch_default})

# SEATRELAY_UNITY_BATCH: that code's files are compiled together in batches of this many (a unity
# build: the headers they share are read once a batch); 0 compiles them one by one.
set(SEATRELAY_UNITY_BATCH 16 CACHE STRING "Files of the sandbox and the tests compiled together (0: one by one)")

# seatrelay_test_code(target [header...]): `target` holds sandbox or test code; the headers,
# included by most of its files, are precompiled.
function(seatrelay_test_code target)
  if(SEATRELAY_UNITY_BATCH GREATER 0)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                                               UNITY_BUILD_BATCH_SIZE ${SEATRELAY_UNITY_BATCH})
  endif()
  if(NOT SEATRELAY_TEST_OPTIMIZATION STREQUAL "")
    target_compile_options(${target} PRIVATE
                           "$<$<NOT:$<CONFIG:Debug>>:${SEATRELAY_TEST_OPTIMIZATION}>")
  endif()
  if(SEATRELAY_PCH AND ARGN)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()
