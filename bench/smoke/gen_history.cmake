# A tiny generated history, also the input of the import_bench smoke run.
if(TARGET gen_history)
  add_test(NAME smoke_gen_history
    COMMAND gen_history --out ${CMAKE_CURRENT_BINARY_DIR}/smoke-history --tournaments 4
            --hands-per-tournament 30 --hero SmokeHero --seed 7)
  set_tests_properties(smoke_gen_history PROPERTIES FIXTURES_SETUP smoke_history)
endif()

# Two seeds into one folder add up: every tournament and hand number differs.
if(TARGET gen_history)
  add_test(NAME smoke_gen_history_seeds
    COMMAND sh -c "set -e; rm -rf \"$2\"; for seed in 1 2; do \"$1\" --out \"$2\" --tournaments 3 --hands-per-tournament 4 --hero SeedHero --seed $seed >/dev/null; done; echo summaries=$(ls \"$2/tournament-summaries\" | wc -l) repeated_hands=$(cat \"$2\"/hand-histories/*.txt | sed -n 's/^PokerStars Hand #\\([0-9]*\\).*/\\1/p' | sort | uniq -d | wc -l)"
            smoke $<TARGET_FILE:gen_history> ${CMAKE_CURRENT_BINARY_DIR}/seed-history)
  set_tests_properties(smoke_gen_history_seeds PROPERTIES PASS_REGULAR_EXPRESSION "summaries=6 repeated_hands=0")
endif()
