# Blocking position query through the C interface next to a plain socket
# round trip of the same bytes; needs the simulator from tests/support.
if(TARGET ovk_capi AND TARGET ovk_sim)
  ovk_bench(bench_query SOURCES bench_query.cpp
    LIBS ovk_capi ovk_sim)
endif()
