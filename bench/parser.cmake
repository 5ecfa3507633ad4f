# Job-file parse next to the scanner alone over the same generated file.
ovk_bench(bench_parser SOURCES bench_parser.cpp LIBS ovk_parser)
