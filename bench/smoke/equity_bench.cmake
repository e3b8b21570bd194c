# A short pass of the equity benchmark: it runs and prints its figures.
if(TARGET equity_bench)
  add_test(NAME equity_bench_quick COMMAND equity_bench --quick)
  set_tests_properties(equity_bench_quick PROPERTIES
    PASS_REGULAR_EXPRESSION "table_build_ms=[0-9.]+")
endif()
