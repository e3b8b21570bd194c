# A short pass of the dashboard benchmark: it runs and prints its figures.
if(TARGET dashboard_bench)
  add_test(NAME dashboard_bench_quick
    COMMAND dashboard_bench --entries 200 --hands-per-entry 5 --runs 2 --processes 2)
  set_tests_properties(dashboard_bench_quick PROPERTIES
    PASS_REGULAR_EXPRESSION "build_dashboard_ms=[0-9.]+.*dashboard_json_bytes=[0-9]+.*serialize_ms=[0-9.]+.*dashboard_build_serialise_ms_median=[0-9.]+.*dashboard_build_serialise_ms_max=[0-9.]+.*dashboard_first_build_serialise_ms_max=[0-9.]+.*chip_history_ms=[0-9.]+.*backup_ms_per_100mb=[0-9.]+")
endif()
