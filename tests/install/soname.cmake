# A host built against the previous interface (libovk_host.so.1, whose job
# model handed out std::list<Command*>) must be refused when it is loaded
# beside this library, not run with it: the library's soname names its
# major version, and a program that needs libovk_host.so.1 does not start
# where only this library is. Checked with a stand-in for the old library
# (a library of that soname) that a small host is linked against, and, as
# the counterpart, the same host linked against this library, which starts.
#
# LIBRARY: the built library; MAJOR: the project's major version;
# WORK_DIR: a scratch folder; HOST_SRC: the small host's C source;
# EXTRA_FLAGS: the sanitizer flags the library was built with.
cmake_minimum_required(VERSION 3.16)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/old)
find_program(C_COMPILER NAMES cc gcc REQUIRED)
find_program(READELF NAMES readelf REQUIRED)
separate_arguments(extra UNIX_COMMAND "${EXTRA_FLAGS}")

# run(OUT_VAR COMMAND...): runs the command, fails the test when it fails;
# its standard output in OUT_VAR.
function(run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE o ERROR_VARIABLE e)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${o}\n${e}")
  endif()
  set(${out} "${o}" PARENT_SCOPE)
endfunction()
# dynamic(OUT_VAR TAG FILE): the values of the ELF file's dynamic entries
# of that tag (SONAME, NEEDED).
function(dynamic out tag file)
  run(d ${READELF} -d ${file})
  string(REGEX MATCHALL "\\(${tag}\\)[^\n]*\\[[^]\n]*\\]" lines "${d}")
  set(values "")
  foreach(line ${lines})
    string(REGEX REPLACE ".*\\[([^]]*)\\]$" "\\1" v "${line}")
    list(APPEND values "${v}")
  endforeach()
  set(${out} "${values}" PARENT_SCOPE)
endfunction()

dynamic(soname SONAME ${LIBRARY})
if(NOT soname STREQUAL "libovk_host.so.${MAJOR}" OR soname STREQUAL "libovk_host.so.1")
  message(FATAL_ERROR "${LIBRARY}: soname '${soname}'; the interface of libovk_host.so.1 changed, "
    "and the soname must name the major version ${MAJOR}")
endif()

# The stand-in for the previous library: the soname, and one C function of
# the interface.
file(WRITE ${WORK_DIR}/old/old.c "_Bool connection_status(void) { return 0; }\n")
run(o ${C_COMPILER} -shared -fPIC -Wl,-soname,libovk_host.so.1 -o ${WORK_DIR}/old/libovk_host.so
    ${WORK_DIR}/old/old.c)
run(o ${C_COMPILER} ${extra} ${HOST_SRC} -o ${WORK_DIR}/old-host -L${WORK_DIR}/old -lovk_host)
dynamic(needed NEEDED ${WORK_DIR}/old-host)
if(NOT "libovk_host.so.1" IN_LIST needed)
  message(FATAL_ERROR "the host built against the stand-in does not need libovk_host.so.1: ${needed}")
endif()

# This library alone on the loader's path, under its soname, as a prefix
# holds it once the previous library is gone.
set(libdir ${WORK_DIR}/lib)
file(MAKE_DIRECTORY ${libdir})
file(CREATE_LINK ${LIBRARY} ${libdir}/${soname} SYMBOLIC)
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${WORK_DIR}/old-host
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "libovk_host\\.so\\.1")
  message(FATAL_ERROR "a host built against libovk_host.so.1 was not refused at load beside ${LIBRARY} "
    "(exit ${rc}):\n${out}\n${err}")
endif()

# The same host built against this library starts from the same folder.
run(o ${C_COMPILER} ${extra} ${HOST_SRC} -o ${WORK_DIR}/new-host ${LIBRARY})
dynamic(needed NEEDED ${WORK_DIR}/new-host)
if(NOT soname IN_LIST needed)
  message(FATAL_ERROR "the host built against ${LIBRARY} does not need ${soname}: ${needed}")
endif()
run(out ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${WORK_DIR}/new-host)
message(STATUS "refused beside ${soname}: ${err}")
