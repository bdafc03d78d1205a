vetrina_bench(slideshow_bench ${CMAKE_CURRENT_SOURCE_DIR}/slideshow_bench.cpp LIBS vetrina_app)
