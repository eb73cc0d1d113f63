if(TARGET ctfdump)
  add_test(NAME ctfdump_tool
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/ctfdump_test.sh $<TARGET_FILE:ctfdump>
                   ${PROJECT_SOURCE_DIR}/fuzz/corpus/catalog_reader/sample.ctf)
  set_tests_properties(ctfdump_tool PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
