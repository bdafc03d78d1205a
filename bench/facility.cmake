vetrina_bench(facility_bench facility_bench.cpp LIBS vetrina_engine PkgConfig::PIXMAN)
