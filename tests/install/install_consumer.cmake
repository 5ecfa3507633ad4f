file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
endfunction()
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# find_package
run(${CMAKE_COMMAND} -S ${CONSUMER_SRC} -B ${WORK_DIR}/cmake-build -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} "-DCMAKE_CXX_FLAGS=${EXTRA_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${EXTRA_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
run(${WORK_DIR}/cmake-build/consumer)

# pkg-config
find_program(CXX_COMPILER NAMES c++ g++ REQUIRED)
set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig:${prefix}/lib/x86_64-linux-gnu/pkgconfig")
execute_process(COMMAND pkg-config --cflags --libs ovk_host OUTPUT_VARIABLE pc RESULT_VARIABLE rc
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know ovk_host")
endif()
separate_arguments(pc UNIX_COMMAND "${pc}")
separate_arguments(extra UNIX_COMMAND "${EXTRA_FLAGS}")
# As the README shows it: the flags pkg-config gives are all it takes (the
# -fPIC that Qt's headers want, the rpath that finds the library at run time).
run(${CXX_COMPILER} -std=c++17 ${extra} ${CONSUMER_SRC}/consumer.cpp -o ${WORK_DIR}/pc-consumer ${pc})
run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${WORK_DIR}/pc-consumer)

# A plain C host: the C interface's headers compile as C89, and a C program
# links and runs through pkg-config alone.
find_program(C_COMPILER NAMES cc gcc REQUIRED)
run(${C_COMPILER} -std=c89 -pedantic-errors -Wall -Wextra -fsyntax-only -I${prefix}/include/ovk_host
    ${CONSUMER_SRC}/consumer.c)
run(${C_COMPILER} ${extra} ${CONSUMER_SRC}/consumer.c -o ${WORK_DIR}/pc-c-consumer ${pc})
run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${WORK_DIR}/pc-c-consumer)
