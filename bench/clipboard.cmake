vetrina_bench(clipboard_bench ${CMAKE_CURRENT_SOURCE_DIR}/clipboard_bench.cpp LIBS vetrina_engine)
