vetrina_bench(picture_bench picture_bench.cpp LIBS vetrina_picture)
