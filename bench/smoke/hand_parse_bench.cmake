# The parse benchmark over the public tournament samples, with its dump.
if(TARGET hand_parse_bench)
  target_link_libraries(hand_parse_bench PRIVATE nlohmann_json::nlohmann_json)
  add_test(NAME hand_parse_bench_smoke
    COMMAND hand_parse_bench --repeat 2 --dump "${CHIPLORE_CORPUS_DIR}/fpdb-tour")
  set_tests_properties(hand_parse_bench_smoke PROPERTIES
    PASS_REGULAR_EXPRESSION "hands=[0-9]+ failed=[0-9]+ warnings=[0-9]+ bytes=[0-9]+ seconds=")
endif()
