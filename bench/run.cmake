vetrina_bench(run_bench ${CMAKE_CURRENT_SOURCE_DIR}/run_bench.cpp LIBS vetrina_app)
