# Imports the tiny generated history twice: a first import and an unchanged re-import.
if(TARGET import_bench AND TARGET gen_history)
  set(history ${CMAKE_CURRENT_BINARY_DIR}/smoke-history)
  add_test(NAME smoke_import_bench
    COMMAND ${CMAKE_COMMAND} -E env
            sh -c "rm -f \"$3\" && \"$1\" --hero SmokeHero --hh \"$2/hand-histories\" --ts \"$2/tournament-summaries\" --db \"$3\" && \"$1\" --hero SmokeHero --hh \"$2/hand-histories\" --ts \"$2/tournament-summaries\" --db \"$3\" --range 1y"
            smoke $<TARGET_FILE:import_bench> ${history} ${CMAKE_CURRENT_BINARY_DIR}/smoke-import.sqlite3)
  set_tests_properties(smoke_import_bench PROPERTIES
    FIXTURES_REQUIRED smoke_history
    PASS_REGULAR_EXPRESSION "files=[1-9][0-9]* hands=[0-9]+ summaries=[0-9]+ errors=0 ")
endif()
