# The layers of the code: each module is a set of folders (from the repository
# root) and the modules it may include, bottom to top. A module may include
# itself and everything its dependencies may include, nothing else.
#
# The build checks every C++ file of src/ and lodestow/ against this table
# before it compiles anything (cmake/check_layers.cmake): an include that runs up
# the layers, or a folder of src/ that belongs to no module, fails the build with
# the file, the include and the rule. When your include fails, move the code to
# the layer where both users can reach it rather than adding a dependency here.

set(VESPOLIN_LAYERS "")

# vespolin_layer(<name> PATHS <folders and files...> [DEPENDS <modules...>])
function(vespolin_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "PATHS;DEPENDS")
  set(allowed ${name})
  foreach(dependency ${LAYER_DEPENDS})
    if(NOT dependency IN_LIST VESPOLIN_LAYERS)
      message(FATAL_ERROR "layer ${name} depends on ${dependency}, which is not declared below it")
    endif()
    list(APPEND allowed ${VESPOLIN_LAYER_${dependency}_ALLOWED})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set(VESPOLIN_LAYERS ${VESPOLIN_LAYERS} ${name} PARENT_SCOPE)
  set(VESPOLIN_LAYER_${name}_PATHS ${LAYER_PATHS} PARENT_SCOPE)
  set(VESPOLIN_LAYER_${name}_DEPENDS ${LAYER_DEPENDS} PARENT_SCOPE)
  set(VESPOLIN_LAYER_${name}_ALLOWED ${allowed} PARENT_SCOPE)
endfunction()

vespolin_layer(floor      PATHS src/error.h src/error.cc src/result.h src/ulid src/text)
vespolin_layer(io         PATHS src/io             DEPENDS floor)
vespolin_layer(json       PATHS src/json           DEPENDS floor)
vespolin_layer(platform   PATHS src/platform       DEPENDS io json)
vespolin_layer(model      PATHS src/model          DEPENDS json)
vespolin_layer(media      PATHS src/media          DEPENDS platform)
vespolin_layer(net        PATHS src/net            DEPENDS io)
vespolin_layer(repository PATHS src/repository     DEPENDS model)
vespolin_layer(library    PATHS src/library        DEPENDS platform repository)
vespolin_layer(thumbnail  PATHS src/thumbnail      DEPENDS media)
vespolin_layer(services   PATHS src/services       DEPENDS library net thumbnail)
vespolin_layer(commands   PATHS src/commands       DEPENDS services)
vespolin_layer(host       PATHS src/host           DEPENDS platform)
vespolin_layer(app        PATHS src/app            DEPENDS commands host)
vespolin_layer(lodestow   PATHS lodestow           DEPENDS services)

# The check runs again whenever a file of src/ or lodestow/ (a new one included),
# this table or the check changes.
set(rules ${CMAKE_BINARY_DIR}/layers/rules.cmake)
set(rules_text "set(LAYERS ${VESPOLIN_LAYERS})\n")
foreach(layer ${VESPOLIN_LAYERS})
  string(APPEND rules_text "set(LAYER_${layer}_PATHS ${VESPOLIN_LAYER_${layer}_PATHS})\n"
                           "set(LAYER_${layer}_ALLOWED ${VESPOLIN_LAYER_${layer}_ALLOWED})\n")
endforeach()
file(CONFIGURE OUTPUT ${rules} CONTENT "${rules_text}")
file(GLOB_RECURSE checked_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.h ${CMAKE_SOURCE_DIR}/src/*.cc
     ${CMAKE_SOURCE_DIR}/lodestow/*.h ${CMAKE_SOURCE_DIR}/lodestow/*.cc)

add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/layers/checked
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -DRULES=${rules} -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/layers/checked
  DEPENDS ${checked_files} ${rules} ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
  COMMENT "Checking the includes against the layers of cmake/layers.cmake"
  VERBATIM)
add_custom_target(vespolin_layer_check DEPENDS ${CMAKE_BINARY_DIR}/layers/checked)

# vespolin_module(<name> [PUBLIC <libraries...>] [PRIVATE <libraries...>]): the
# static library vespolin_<name> of the layer's sources, linked to the libraries
# of the layers it depends on; an interface library while the layer has no source.
function(vespolin_module name)
  cmake_parse_arguments(PARSE_ARGV 1 MODULE "" "" "PUBLIC;PRIVATE")
  set(sources "")
  foreach(path ${VESPOLIN_LAYER_${name}_PATHS})
    if(path MATCHES "\\.cc$")
      list(APPEND sources ${CMAKE_SOURCE_DIR}/${path})
    elseif(NOT path MATCHES "\\.h$")
      file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${path}/*.cc)
      list(APPEND sources ${files})
    endif()
  endforeach()
  set(dependencies "")
  foreach(dependency ${VESPOLIN_LAYER_${name}_DEPENDS})
    list(APPEND dependencies vespolin_${dependency})
  endforeach()
  if(sources)
    add_library(vespolin_${name} STATIC ${sources})
    target_include_directories(vespolin_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(vespolin_${name} PUBLIC ${dependencies} ${MODULE_PUBLIC}
                                           PRIVATE vespolin_warnings ${MODULE_PRIVATE})
    add_dependencies(vespolin_${name} vespolin_layer_check)
  else()
    add_library(vespolin_${name} INTERFACE)
    target_include_directories(vespolin_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(vespolin_${name} INTERFACE ${dependencies} ${MODULE_PUBLIC})
  endif()
endfunction()
