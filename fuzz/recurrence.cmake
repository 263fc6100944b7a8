# libFuzzer target over recurrence rules: the RECUR text form, its round trip, and the
# expansion of whatever rule the text gives (with small limits so that each input is quick).
# Its seeds are the rules of the corpus's regression table, one input each in the target's form:
# the start's date-time text, a line break, the rule text.
set(recurrence_seeds "")
if(TORVIK_FUZZ AND TORVIK_CORPUS_DIR AND EXISTS ${TORVIK_CORPUS_DIR}/recurrence/peer_regression_rules.tsv)
  set(recurrence_seeds ${CMAKE_CURRENT_BINARY_DIR}/fuzz_recurrence.seeds)
  file(REMOVE_RECURSE ${recurrence_seeds})
  file(MAKE_DIRECTORY ${recurrence_seeds})
  execute_process(COMMAND awk -F "\t" -v out=${recurrence_seeds}
    "!/^#/ && NF >= 3 { file = out \"/\" $1; printf \"%s\\n%s\", $2, $3 > file; close(file) }"
    ${TORVIK_CORPUS_DIR}/recurrence/peer_regression_rules.tsv
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "writing the recurrence seeds failed: ${status}")
  endif()
endif()
torvik_add_fuzzer(fuzz_recurrence SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/recurrence_fuzz.cpp LIBS CICalendar
  SEEDS ${recurrence_seeds})
