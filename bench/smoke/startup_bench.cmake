# A short pass of the start-up benchmark under its own display.
if(TARGET startup_bench)
  find_program(CHIPLORE_XVFB_RUN xvfb-run)
  if(CHIPLORE_XVFB_RUN)
    add_test(NAME startup_bench_quick
      COMMAND ${CHIPLORE_XVFB_RUN} -a -s "-screen 0 1400x900x24" $<TARGET_FILE:startup_bench> --runs 1 --entries 200)
    set_tests_properties(startup_bench_quick PROPERTIES
      RESOURCE_LOCK display
      TIMEOUT 600
      PASS_REGULAR_EXPRESSION "start_to_dashboard_ms=[0-9.]+.*ratio_to_bare=[0-9.]+.*dashboard_roundtrip_ms=[0-9.]+.*dashboard_parse_floor_ms=[0-9.]+.*event_latency_us=[0-9]+.*rss_mb=[0-9.]+.*rss_peak_mb=[0-9.]+")
  endif()
endif()
