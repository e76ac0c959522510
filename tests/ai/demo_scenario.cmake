# The menu demo left to play on its own: the program runs headless for SECONDS with SEED, and
# its events must show at least MIN_ROUNDS rounds, each ended by a broken gem and followed by
# the load of a fight arena (4 to 8), with no error line in the log. With MAX_ROUND, no round
# (from one fight arena's load to the next) may last longer than that many game seconds.
#   cmake -DVELMORA=... -DSOURCE_DIR=repo -DOUT=dir -DSEED=n -DSECONDS=300 -DMIN_ROUNDS=10
#         [-DMAX_ROUND=120] -P demo_scenario.cmake
foreach(v VELMORA SOURCE_DIR OUT SEED SECONDS MIN_ROUNDS)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "${v} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(
  COMMAND ${VELMORA} --headless --seconds ${SECONDS} --seed ${SEED} --consent personalised
          --data-dir ${OUT}/data --events ${OUT}/events.jsonl
  WORKING_DIRECTORY ${SOURCE_DIR}
  RESULT_VARIABLE rc OUTPUT_FILE ${OUT}/stdout.log ERROR_FILE ${OUT}/log.txt)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "velmora exited with ${rc}; see ${OUT}/log.txt")
endif()

file(STRINGS ${OUT}/log.txt errors REGEX "^\\[error\\]")
if(errors)
  list(LENGTH errors n)
  list(GET errors 0 first)
  message(FATAL_ERROR "${n} error lines in the log, the first: ${first}")
endif()

# Only the events that mark rounds; the rest of the file is not needed here.
file(STRINGS ${OUT}/events.jsonl lines REGEX "\"event\":\"(gem_destroyed|scene_loaded)\"")

set(rounds 0)
set(in_fight FALSE)     # a fight arena is loaded
set(gem_broke FALSE)    # ... and a gem has broken in it
set(broke_at 0)
set(loaded_at "")      # when the current fight arena loaded
set(longest 0)
foreach(line IN LISTS lines)
  string(JSON ev GET "${line}" event)
  string(JSON t GET "${line}" t)
  if(ev STREQUAL "gem_destroyed")
    if(NOT in_fight)
      message(FATAL_ERROR "a gem broke outside a fight arena: ${line}")
    endif()
    if(NOT gem_broke)
      set(broke_at ${t})
    endif()
    set(gem_broke TRUE)
  else()
    string(JSON index GET "${line}" index)
    if(index LESS 4)
      if(in_fight)
        message(FATAL_ERROR "the demo left the fight arenas: ${line}")
      endif()
      continue()
    endif()
    if(index GREATER 8)
      message(FATAL_ERROR "arena index out of 4..8: ${line}")
    endif()
    # Whole game seconds are enough for the round length.
    string(REGEX REPLACE "\\..*" "" now_s "${t}")
    if(in_fight)
      math(EXPR round_len "${now_s} - ${loaded_at}")
      if(round_len GREATER longest)
        set(longest ${round_len})
      endif()
      if(DEFINED MAX_ROUND AND round_len GREATER MAX_ROUND)
        message(FATAL_ERROR "seed ${SEED}: a round lasted ${round_len} s (at most ${MAX_ROUND} wanted), up to: ${line}")
      endif()
    endif()
    set(loaded_at ${now_s})
    if(in_fight)
      if(NOT gem_broke)
        message(FATAL_ERROR "an arena changed without a broken gem: ${line}")
      endif()
      # The next arena comes about 2 s of game time after the gem (longer in slow motion).
      string(REGEX REPLACE "\\..*" "" t_s "${t}")
      string(REGEX REPLACE "\\..*" "" b_s "${broke_at}")
      math(EXPR gap "${t_s} - ${b_s}")
      if(gap GREATER 10)
        message(FATAL_ERROR "the next arena came ${gap} s after the gem broke: ${line}")
      endif()
      math(EXPR rounds "${rounds} + 1")
    endif()
    set(in_fight TRUE)
    set(gem_broke FALSE)
  endif()
endforeach()

message(STATUS "seed ${SEED}: ${rounds} rounds in ${SECONDS} s, the longest ${longest} s")
if(rounds LESS MIN_ROUNDS)
  message(FATAL_ERROR "seed ${SEED}: only ${rounds} rounds in ${SECONDS} s (at least ${MIN_ROUNDS} wanted)")
endif()
