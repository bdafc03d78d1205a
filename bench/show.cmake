vetrina_bench(show_bench ${CMAKE_CURRENT_SOURCE_DIR}/show_bench.cpp LIBS vetrina_app)
