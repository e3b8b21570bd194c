# A small burst through the real watcher, whole and in chunks, with a restart in the middle.
if(TARGET watch_bench)
  add_test(NAME watch_bench_smoke COMMAND watch_bench --files 12 --hands-per-file 3)
  add_test(NAME watch_bench_chunked_smoke COMMAND watch_bench --files 12 --hands-per-file 20 --chunked)
  set_tests_properties(watch_bench_smoke watch_bench_chunked_smoke PROPERTIES
    PASS_REGULAR_EXPRESSION "restart_lost_files=0"
    FAIL_REGULAR_EXPRESSION "restart_lost_files=[1-9]")
endif()
