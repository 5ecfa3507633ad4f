# Uploads and downloads through the file channel next to a raw loopback copy.
ovk_bench(bench_filechannel SOURCES bench_filechannel.cpp LIBS ovk_filechannel)
