vetrina_bench(frame_bench ${CMAKE_CURRENT_SOURCE_DIR}/frame_bench.cpp LIBS vetrina_app)
