# A small one-file import: every generated hand is stored and the figures are printed.
if(TARGET import_memory_bench)
  add_test(NAME smoke_import_memory_bench
    COMMAND import_memory_bench --hands 1000 --dir ${CMAKE_CURRENT_BINARY_DIR}/smoke-import-memory)
  set_tests_properties(smoke_import_memory_bench PROPERTIES
    PASS_REGULAR_EXPRESSION "peak_rss_mb=[0-9.]+\nrss_after_mb=[0-9.]+\n.*hands_imported=1000\nerrors=0\n")
endif()
