# Job-file parse next to the scanner alone over the same generated file.
ovk_bench(bench_parser SOURCES bench_parser.cpp LIBS ovk_parser)
# Opening one long token and many positions: linear growth.
ovk_bench(bench_jobfile SOURCES bench_jobfile.cpp LIBS ovk_parser)
