# The shared libraries export no switch that exists for the tests alone:
# through it a host could change what the library does (the removal's mount
# check). The tests link the components' objects and reach it there.
#
#   cmake -DNM=<nm> -DLIBRARIES=<library;...> -P exports.cmake
cmake_minimum_required(VERSION 3.16)
set(test_only setMountRootUnknown)
foreach(library ${LIBRARIES})
  execute_process(COMMAND ${NM} -D --defined-only ${library}
    OUTPUT_VARIABLE symbols ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} -D --defined-only ${library} failed (${rc}): ${err}")
  endif()
  # A library that exports nothing is no library read right.
  string(FIND "${symbols}" "connect_robot" api)
  if(api EQUAL -1)
    message(FATAL_ERROR "${library}: connect_robot is not among its exported symbols (is this the library?)")
  endif()
  foreach(name ${test_only})
    string(REGEX MATCH "[^\n]*${name}[^\n]*" found "${symbols}")
    if(found)
      message(FATAL_ERROR "${library} exports the test-only ${name}: ${found}")
    endif()
  endforeach()
  message(STATUS "${library}: none of ${test_only} exported")
endforeach()
