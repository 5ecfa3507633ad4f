# Uploads and downloads through the file channel next to a raw loopback copy.
ovk_bench(bench_filechannel SOURCES bench_filechannel.cpp LIBS ovk_filechannel)
# Another controller's job store removed as a chain of folders deeper than
# the descriptors: linear growth.
ovk_bench(bench_removal SOURCES bench_removal.cpp LIBS ovk_filechannel)
