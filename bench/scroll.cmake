vetrina_bench(scroll_bench ${CMAKE_CURRENT_SOURCE_DIR}/scroll_bench.cpp LIBS vetrina_scroll)
