vetrina_bench(effects_bench ${CMAKE_CURRENT_SOURCE_DIR}/effects_bench.cpp LIBS vetrina_effects)
