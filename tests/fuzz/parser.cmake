# --- parser: arbitrary bytes as a job file through yyparse (included by
# CMakeLists.txt of this folder, after its OVK_FUZZ / clang checks).
if(TARGET ovk_parser)
  add_executable(fuzz_parser fuzz_parser.cpp)
  target_compile_options(fuzz_parser PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
  target_link_options(fuzz_parser PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_parser PRIVATE ovk_parser ovk_program ovk_wire)
  if(TARGET ovk_fuzz_targets)
    add_dependencies(ovk_fuzz_targets fuzz_parser)
  endif()
endif()
