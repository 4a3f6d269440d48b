# The layer check (cmake/check_layers.cmake) on a two-module fixture and on the
# repository itself:
#   cmake -DCHECK=<check_layers.cmake> -DFIXTURE=<layer_fixture> -DSOURCE=<repository>
#         -DSOURCE_RULES=<build>/layers/rules.cmake -DWORK=<scratch folder> -P check_layers_test.cmake
# In the fixture, src/low/reaches_up.cc includes high/high.h, and high/high.h includes low/low.h.
cmake_minimum_required(VERSION 3.25)
set(failures "")

# check(<case> <root> <rules file> PASS|FAIL [MATCH <regex>] [NO_MATCH <regex>])
function(check case root rules expected)
  cmake_parse_arguments(PARSE_ARGV 4 CHECK "" "MATCH;NO_MATCH" "")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DRULES=${rules} -P ${CHECK}
                  RESULT_VARIABLE code OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "\n *" " " output "${output}")  # the message is wrapped
  set(problem "")
  if(expected STREQUAL "PASS" AND NOT code EQUAL 0)
    set(problem "failed where it should pass")
  elseif(expected STREQUAL "FAIL" AND code EQUAL 0)
    set(problem "passed where it should fail")
  elseif(CHECK_MATCH AND NOT output MATCHES "${CHECK_MATCH}")
    set(problem "does not say \"${CHECK_MATCH}\"")
  elseif(CHECK_NO_MATCH AND output MATCHES "${CHECK_NO_MATCH}")
    set(problem "wrongly says \"${CHECK_NO_MATCH}\"")
  endif()
  if(problem)
    set(failures "${failures}${case}: the check ${problem}; its output: ${output}\n" PARENT_SCOPE)
  endif()
endfunction()

# A rules file for the fixture: LAYERS and each module's ALLOWED list.
function(fixture_rules name layers low_allowed high_allowed)
  file(WRITE ${WORK}/${name}.cmake "set(LAYERS ${layers})\n"
             "set(LAYER_low_PATHS src/low)\nset(LAYER_low_ALLOWED ${low_allowed})\n"
             "set(LAYER_high_PATHS src/high)\nset(LAYER_high_ALLOWED ${high_allowed})\n")
endfunction()

fixture_rules(low_below_high "low;high" "low" "high;low")
fixture_rules(high_below_low "low;high" "low;high" "high")
fixture_rules(high_undeclared "low" "low" "")
fixture_rules(each_sees_other "low;high" "low;high" "high;low")

check("an upward include" ${FIXTURE} ${WORK}/low_below_high.cmake FAIL
      MATCH "src/low/reaches_up.cc includes \"high/high.h\" of module high, but module low may include only low"
      NO_MATCH "src/high/high.h includes")
check("the same includes with the layers swapped" ${FIXTURE} ${WORK}/high_below_low.cmake FAIL
      MATCH "src/high/high.h includes \"low/low.h\" of module low, but module high may include only high"
      NO_MATCH "reaches_up.cc")
check("a folder of src/ in no module" ${FIXTURE} ${WORK}/high_undeclared.cmake FAIL
      MATCH "src/high belongs to no module")
check("includes that the rules allow" ${FIXTURE} ${WORK}/each_sees_other.cmake PASS)
check("the repository's own tree" ${SOURCE} ${SOURCE_RULES} PASS)

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
