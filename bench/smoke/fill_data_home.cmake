# A small data folder written twice: the second run keeps the first one's file.
if(TARGET fill_data_home)
  set(fill_dir "${CMAKE_CURRENT_BINARY_DIR}/fill-data-home-smoke")
  add_test(NAME fill_data_home_quick
    COMMAND sh -c "rm -rf \"$1\" && \"$0\" --dir \"$1\" --entries 30 --hands-per-entry 1 --recent 5 && \"$0\" --dir \"$1\" --entries 30 && test -s \"$1/com.chiplore.app/chiplore.sqlite3\" && test -d \"$1/hands\""
      $<TARGET_FILE:fill_data_home> "${fill_dir}")
  set_tests_properties(fill_data_home_quick PROPERTIES PASS_REGULAR_EXPRESSION "entries=30.*data_home=")
endif()
