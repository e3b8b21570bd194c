# A short pass of the storing benchmark: it runs and prints its figures.
if(TARGET db_bench)
  add_test(NAME db_bench_quick COMMAND db_bench --hands 20000)
  set_tests_properties(db_bench_quick PROPERTIES
    PASS_REGULAR_EXPRESSION "store_hands_per_s_at_1m=[0-9]+.*restore_unchanged_per_s=[0-9]+.*file_bytes_per_hand=[0-9]+")
endif()
