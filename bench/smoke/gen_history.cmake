# A tiny generated history, also the input of the import_bench smoke run.
if(TARGET gen_history)
  add_test(NAME smoke_gen_history
    COMMAND gen_history --out ${CMAKE_CURRENT_BINARY_DIR}/smoke-history --tournaments 4
            --hands-per-tournament 30 --hero SmokeHero --seed 7)
  set_tests_properties(smoke_gen_history PROPERTIES FIXTURES_SETUP smoke_history)
endif()
