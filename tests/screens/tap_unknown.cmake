# A tap on a name that no visible node has stops the run with exit code 2 and says where.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(WRITE ${OUT}/script.txt "# the menu is up by then\n0.5 move 10 10\n2 tap NoSuchButton\n")
execute_process(COMMAND ${VELMORA} --headless --seconds 5 --data-dir ${OUT}/data --consent personalised
                        --input ${OUT}/script.txt RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "expected exit code 2, got ${rc}")
endif()
string(FIND "${err}${out}" "line 3: no visible node named 'NoSuchButton'" at)
if(at EQUAL -1)
  message(FATAL_ERROR "no line naming the script line and the node:\n${err}${out}")
endif()
