# A short pass of the command benchmark: it runs and prints its figures.
if(TARGET command_bench)
  add_test(NAME command_bench_quick COMMAND command_bench --entries 200 --hands-per-entry 5 --runs 2)
  set_tests_properties(command_bench_quick PROPERTIES
    PASS_REGULAR_EXPRESSION "dispatch_get_dashboard_ms=[0-9.]+.*dispatch_overhead_ms=-?[0-9.]+.*dispatch_small_us=[0-9.]+")
endif()
