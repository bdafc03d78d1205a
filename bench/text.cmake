vetrina_bench(text_bench ${CMAKE_CURRENT_SOURCE_DIR}/text_bench.cpp
  LIBS vetrina_engine PkgConfig::SDL2TTF)
