pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
vetrina_bench(facility_bench facility_bench.cpp LIBS vetrina_engine PkgConfig::PIXMAN)
