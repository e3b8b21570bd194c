# Every public summary file reads, when they lie beside the project, and a
# long text without digits still goes through (its time is printed, not checked).
if(TARGET summary_dump)
  file(GLOB summary_dump_files "${CHIPLORE_CORPUS_DIR}/fpdb-summaries/*.txt")
  list(LENGTH summary_dump_files summary_dump_count)
  chiplore_add_corpus_test(summary_dump_corpus "${CHIPLORE_CORPUS_DIR}/fpdb-summaries"
    $<TARGET_FILE:summary_dump> --hero Hero ${summary_dump_files})
  set_tests_properties(summary_dump_corpus PROPERTIES
    PASS_REGULAR_EXPRESSION "files=${summary_dump_count} seconds="
    FAIL_REGULAR_EXPRESSION "failed to read")
  add_test(NAME summary_dump_stress COMMAND summary_dump --stress 1000000)
  set_tests_properties(summary_dump_stress PROPERTIES PASS_REGULAR_EXPRESSION "stress_bytes=[0-9]+ stress_seconds=")
endif()
