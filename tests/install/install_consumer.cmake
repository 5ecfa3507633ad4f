file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
# run_in(DIR COMMAND...): runs the command in DIR; run(COMMAND...) in the
# work folder.
function(run_in dir)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${dir} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}) in ${dir}: ${ARGN}\n${out}\n${err}")
  endif()
endfunction()
function(run)
  run_in(${WORK_DIR} ${ARGN})
endfunction()
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
set(includes ${prefix}/include/ovk_host)

# The headers a host includes, and no others: the C interface, the facade,
# the job model and the job-file reader's result codes. The library's inner
# headers (link, socket, file channel, wire, parser) must not be installed.
set(expected
  ovk_host.h showmessage.h
  robot.h robottype.h
  program.h command.h commandkinds.h commandfactory.h robotpos.h condition.h
  motionparams.h movecommand.h
  callcommands.h compoundmovecommands.h conveyorcommands.h flowcommands.h iocommands.h
  lasercommands.h messagingcommands.h modbuscommands.h palletcommands.h poscalcommands.h
  presscommands.h punchcommands.h seamcommands.h speedframecommands.h spraycommands.h
  timingcommands.h variablecommands.h visioncommands.h weldcommands.h
  jobopen.h)
file(GLOB_RECURSE installed RELATIVE ${includes} ${includes}/*)
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  set(extra ${installed})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${installed})
  message(FATAL_ERROR "installed headers differ from the public set:\n  not public: ${extra}\n  missing: ${missing}")
endif()

# The job-file reader's and writer's own functions stay inside: a host
# gets open's result codes, not the helpers behind open and storeFile.
foreach(h ${installed})
  file(READ ${includes}/${h} text)
  foreach(inner readJobText writeJobFile copyJobFile jobTextFault nonFiniteFault jobNameParts jobShapeFault
                jobBackupPath jobVersionMovesPositions jobReadLockHeld)
    string(FIND "${text}" "${inner}" at)
    if(NOT at LESS 0)
      message(FATAL_ERROR "installed header ${h} declares the library's own ${inner}")
    endif()
  endforeach()
endforeach()

# The compiler flags a host gets from pkg-config.
find_program(CXX_COMPILER NAMES c++ g++ REQUIRED)
find_program(C_COMPILER NAMES cc gcc REQUIRED)
# The headers are compiled by the system's compilers and, when installed,
# by clang and clang++ as well (CLANG_C, CLANG_CXX).
set(c_compilers ${C_COMPILER})
if(CLANG_C)
  list(APPEND c_compilers ${CLANG_C})
endif()
message(STATUS "headers compiled by: ${c_compilers} ${CXX_COMPILER} ${CLANG_CXX}")
set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig:${prefix}/lib/x86_64-linux-gnu/pkgconfig")
execute_process(COMMAND pkg-config --cflags --libs ovk_host OUTPUT_VARIABLE pc RESULT_VARIABLE rc
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know ovk_host")
endif()
execute_process(COMMAND pkg-config --cflags ovk_host OUTPUT_VARIABLE pc_cflags OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(pc UNIX_COMMAND "${pc}")
separate_arguments(pc_cflags UNIX_COMMAND "${pc_cflags}")
separate_arguments(extra UNIX_COMMAND "${EXTRA_FLAGS}")

# Each installed header compiles on its own, included twice (its guard), with
# nothing but what pkg-config gives, without a warning; with clang++ too,
# all of them in one unit; the C interface's also as C89 and C99.
set(all_headers "")
foreach(h ${installed})
  file(WRITE ${WORK_DIR}/alone/${h}.cpp "#include <${h}>\n#include <${h}>\n")
  run(${CXX_COMPILER} -std=c++17 -Wall -Wextra -Werror -fsyntax-only ${pc_cflags} ${WORK_DIR}/alone/${h}.cpp)
  string(APPEND all_headers "#include <${h}>\n")
endforeach()
if(CLANG_CXX)
  file(WRITE ${WORK_DIR}/alone/all.cpp "${all_headers}")
  run(${CLANG_CXX} -std=c++17 -Wall -Wextra -Werror -fsyntax-only ${pc_cflags} ${WORK_DIR}/alone/all.cpp)
endif()
foreach(h ovk_host.h showmessage.h)
  file(WRITE ${WORK_DIR}/alone/${h}.c "#include <${h}>\n#include <${h}>\n")
  foreach(cc ${c_compilers})
    foreach(std c89 c99)
      run(${cc} -std=${std} -pedantic-errors -Wall -Wextra -Werror -fsyntax-only -I${includes}
          ${WORK_DIR}/alone/${h}.c)
    endforeach()
  endforeach()
endforeach()

# The README's C++ host example: the block that begins "// myhost.cpp:".
file(READ ${README} readme)
string(FIND "${readme}" "```cpp\n// myhost.cpp:" start)
if(start LESS 0)
  message(FATAL_ERROR "the README has no C++ host example (a cpp block beginning // myhost.cpp:)")
endif()
math(EXPR start "${start} + 7")
string(SUBSTRING "${readme}" ${start} -1 example)
string(FIND "${example}" "\n```" end)
math(EXPR end "${end} + 1")
string(SUBSTRING "${example}" 0 ${end} example)
set(example_src ${WORK_DIR}/readme/myhost.cpp)
file(WRITE ${example_src} "${example}")

# The package's version, as the README gives it: find_package(ovk_host 2)
# takes this library, find_package(ovk_host 1) refuses it (its major
# version changed what a host built against 1 relies on).
file(WRITE ${WORK_DIR}/versions/CMakeLists.txt [=[
cmake_minimum_required(VERSION 3.16)
project(versions CXX)
find_package(ovk_host ${WANTED})
if(ovk_host_FOUND)
  message(STATUS "ovk_host ${WANTED}: took ${ovk_host_VERSION}")
else()
  message(STATUS "ovk_host ${WANTED}: refused")
endif()
]=])
foreach(wanted 2 1)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK_DIR}/versions -B ${WORK_DIR}/versions/build-${wanted}
                    -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix} -DWANTED=${wanted}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(wanted EQUAL 2)
    set(verdict "ovk_host 2: took ${VERSION}")
  else()
    set(verdict "ovk_host 1: refused")
  endif()
  string(FIND "${out}" "${verdict}" at)
  if(NOT rc EQUAL 0 OR at LESS 0)
    message(FATAL_ERROR "find_package(ovk_host ${wanted}) against the installed ${VERSION}: expected "
      "\"${verdict}\" (exit ${rc}):\n${out}\n${err}")
  endif()
endforeach()

# find_package, as the README shows it: the tiny consumer and the example.
run(${CMAKE_COMMAND} -S ${CONSUMER_SRC} -B ${WORK_DIR}/cmake-build -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DREADME_EXAMPLE=${example_src}
    "-DCMAKE_CXX_FLAGS=${EXTRA_FLAGS} -Wall -Wextra -Werror" "-DCMAKE_EXE_LINKER_FLAGS=${EXTRA_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
run(${WORK_DIR}/cmake-build/consumer)

# pkg-config, as the README shows it: the flags it gives are all it takes
# (the -fPIC that Qt's headers want, the rpath that finds the library at run
# time).
run(${CXX_COMPILER} -std=c++17 -Wall -Wextra -Werror ${extra} ${CONSUMER_SRC}/consumer.cpp
    -o ${WORK_DIR}/pc-consumer ${pc})
run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${WORK_DIR}/pc-consumer)
file(MAKE_DIRECTORY ${WORK_DIR}/pc-myhost)
run(${CXX_COMPILER} -std=c++17 -Wall -Wextra -Werror ${extra} ${example_src} -o ${WORK_DIR}/pc-myhost/myhost ${pc})

# A plain C host: it compiles as C89, and a C program links and runs through
# pkg-config alone.
foreach(cc ${c_compilers})
  run(${cc} -std=c89 -pedantic-errors -Wall -Wextra -Werror -fsyntax-only -I${includes}
      ${CONSUMER_SRC}/consumer.c)
endforeach()
run(${C_COMPILER} ${extra} ${CONSUMER_SRC}/consumer.c -o ${WORK_DIR}/pc-c-consumer ${pc})
run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${WORK_DIR}/pc-c-consumer)

# Found through a relative PKG_CONFIG_PATH, the file still gives absolute
# paths: a program built so runs from any other folder.
set(pc_dir ${prefix}/lib/pkgconfig)
if(NOT EXISTS ${pc_dir}/ovk_host.pc)
  set(pc_dir ${prefix}/lib/x86_64-linux-gnu/pkgconfig)
endif()
file(RELATIVE_PATH pc_dir_relative ${WORK_DIR} ${pc_dir})
execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir_relative} pkg-config --cflags --libs ovk_host
                WORKING_DIRECTORY ${WORK_DIR} OUTPUT_VARIABLE pc_relative RESULT_VARIABLE rc
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR NOT pc_relative MATCHES "-Wl,-rpath,/")
  message(FATAL_ERROR "through PKG_CONFIG_PATH=${pc_dir_relative}, pkg-config gives no absolute rpath: ${pc_relative}")
endif()
separate_arguments(pc_relative UNIX_COMMAND "${pc_relative}")
run(${C_COMPILER} ${extra} ${CONSUMER_SRC}/consumer.c -o ${WORK_DIR}/pc-relative-consumer ${pc_relative})
file(MAKE_DIRECTORY ${WORK_DIR}/elsewhere)
run_in(${WORK_DIR}/elsewhere ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${WORK_DIR}/pc-relative-consumer)

# The example against the simulator prints what the README says it prints.
# The simulator serves at most a few minutes, so it never outlives the test;
# the host starts once the simulator listens.
file(WRITE ${WORK_DIR}/run-example.sh [=[
sim="$1"; address="$2"; host="$3"; log="$4"
"$sim" --address "$address" --seconds 300 > "$log" 2>&1 &
simpid=$!
n=0
until grep -q serving "$log"; do
  if ! kill -0 "$simpid" 2>/dev/null || [ "$n" -ge 600 ]; then
    echo "the simulator did not start:"; cat "$log"; kill "$simpid" 2>/dev/null; exit 1
  fi
  n=$((n + 1)); sleep 0.1
done
env -u LD_LIBRARY_PATH "$host" "$address"
rc=$?
kill "$simpid"
wait "$simpid"
exit $rc
]=])
foreach(host ${WORK_DIR}/cmake-build/myhost ${WORK_DIR}/pc-myhost/myhost)
  get_filename_component(dir ${host} DIRECTORY)
  execute_process(COMMAND sh ${WORK_DIR}/run-example.sh ${SIMULATOR} ${SIM_ADDRESS} ${host} ${WORK_DIR}/sim.log
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(expected_lines
    "joint position (answered): 0.0000 10.0000 20.0000 0.0000 -30.0000 0.0000\n"
    "job ${dir}/robotJob/R1/DEMO.JBR: stored, reopened identical\n"
    "P0001 = 0.0,10.0,20.0,0.0,-30.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0\nNOP\nMOVJ P0001 VJ = 20 % PL = 0 ACC = 0 DEC = 0 0\nEND\n")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the README's example failed (${rc}) against the simulator:\n${out}\n${err}")
  endif()
  foreach(line ${expected_lines})
    string(FIND "${out}" "${line}" at)
    if(at LESS 0)
      message(FATAL_ERROR "the README's example did not print\n${line}\nit printed:\n${out}\n${err}")
    endif()
  endforeach()
  # The job is named by its bare name, not by the host's path.
  file(STRINGS ${dir}/robotJob/R1/DEMO.JBR name_line REGEX "^//NAME")
  if(NOT name_line STREQUAL "//NAME DEMO")
    message(FATAL_ERROR "the README's example stored the job as: ${name_line}")
  endif()
endforeach()
