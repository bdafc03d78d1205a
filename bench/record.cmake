if(VETRINA_RECORD)
  vetrina_bench(record_bench ${CMAKE_CURRENT_SOURCE_DIR}/record_bench.cpp)
  add_dependencies(record_bench vetrina)
endif()
