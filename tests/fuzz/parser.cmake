# --- parser: arbitrary bytes as a job file through yyparse (included by
# CMakeLists.txt of this folder, after its OVK_FUZZ / clang checks).
if(TARGET ovk_parser)
  add_executable(fuzz_parser fuzz_parser.cpp)
  target_compile_options(fuzz_parser PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
  target_link_options(fuzz_parser PRIVATE -fsanitize=fuzzer,address,undefined)
  ovk_link_closure(_libs ovk_parser)
  target_link_libraries(fuzz_parser PRIVATE ${_libs})
  if(TARGET ovk_fuzz_targets)
    add_dependencies(ovk_fuzz_targets fuzz_parser)
  endif()
endif()
