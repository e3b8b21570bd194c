# The parse benchmark with its dump: over the tiny generated history, and over
# the public tournament samples when they lie beside the project.
if(TARGET hand_parse_bench)
  target_link_libraries(hand_parse_bench PRIVATE nlohmann_json::nlohmann_json)
  set(hand_parse_bench_figures "hands=[0-9]+ failed=[0-9]+ warnings=[0-9]+ bytes=[0-9]+ seconds=")
  add_test(NAME hand_parse_bench_smoke
    COMMAND hand_parse_bench --repeat 2 --dump "${CMAKE_CURRENT_BINARY_DIR}/smoke-history/hand-histories")
  set_tests_properties(hand_parse_bench_smoke PROPERTIES
    FIXTURES_REQUIRED smoke_history
    PASS_REGULAR_EXPRESSION "hands=[1-9][0-9]* failed=0 warnings=[0-9]+ bytes=[0-9]+ seconds=")
  chiplore_add_corpus_test(hand_parse_bench_corpus "${CHIPLORE_CORPUS_DIR}/fpdb-tour"
    $<TARGET_FILE:hand_parse_bench> --repeat 2 --dump "${CHIPLORE_CORPUS_DIR}/fpdb-tour")
  set_tests_properties(hand_parse_bench_corpus PROPERTIES PASS_REGULAR_EXPRESSION "${hand_parse_bench_figures}")
endif()
