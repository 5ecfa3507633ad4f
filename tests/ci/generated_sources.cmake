# Lists the sources a configured build generates with a rule of its own
# and compiles (custom commands' outputs, such as flex's and bison's), one a
# line, as "MAKEFILE|FILE": the Makefile of the target that has the rule,
# and the file, both relative to the build folder. Read from the CMake file
# API's code model, which the build folder must have asked for before it was
# configured (an empty .cmake/api/v1/query/codemodel-v2).
#
#   cmake -DBUILD_DIR=<build folder> -P generated_sources.cmake
cmake_minimum_required(VERSION 3.19)
set(reply "${BUILD_DIR}/.cmake/api/v1/reply")
file(GLOB index "${reply}/index-*.json")
list(LENGTH index n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "${BUILD_DIR} holds ${n} file API indexes, not one (was it configured with the query?)")
endif()
file(READ "${index}" text)
string(JSON model_file GET "${text}" reply codemodel-v2 jsonFile)
file(READ "${reply}/${model_file}" model)
string(JSON source_dir GET "${model}" paths source)
string(JSON build_dir GET "${model}" paths build)
string(JSON targets GET "${model}" configurations 0 targets)
string(JSON last LENGTH "${targets}")
math(EXPR last "${last} - 1")
foreach(t RANGE ${last})
  string(JSON target_file GET "${targets}" ${t} jsonFile)
  file(READ "${reply}/${target_file}" target)
  string(JSON name GET "${target}" name)
  string(JSON dir GET "${target}" paths build)
  string(JSON sources ERROR_VARIABLE none GET "${target}" sources)
  if(none)
    continue()
  endif()
  string(JSON count LENGTH "${sources}")
  if(count EQUAL 0)
    continue()
  endif()
  math(EXPR count "${count} - 1")
  foreach(s RANGE ${count})
    # Generated and compiled by this target (the objects of other targets
    # that it links count as generated too, but are not compiled here).
    string(JSON generated ERROR_VARIABLE none GET "${sources}" ${s} isGenerated)
    if(none OR NOT generated)
      continue()
    endif()
    string(JSON group ERROR_VARIABLE none GET "${sources}" ${s} compileGroupIndex)
    if(none)
      continue()
    endif()
    string(JSON path GET "${sources}" ${s} path)
    get_filename_component(path "${path}" ABSOLUTE BASE_DIR "${source_dir}")
    file(RELATIVE_PATH path "${build_dir}" "${path}")
    # CMake's own (Qt's moc, precompiled headers) are made by CMake itself,
    # not by a rule of the target.
    if(path MATCHES "_autogen/|/cmake_pch\\.")
      continue()
    endif()
    if(dir STREQUAL ".")
      set(makefile "CMakeFiles/${name}.dir/build.make")
    else()
      set(makefile "${dir}/CMakeFiles/${name}.dir/build.make")
    endif()
    message(NOTICE "${makefile}|${path}")
  endforeach()
endforeach()
