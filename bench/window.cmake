vetrina_bench(window_bench ${CMAKE_CURRENT_SOURCE_DIR}/window_bench.cpp
  LIBS vetrina_engine PkgConfig::X11 PkgConfig::XEXT)
