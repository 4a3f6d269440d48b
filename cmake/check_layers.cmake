# Checks every quoted include of the C++ files of the layers against the layers'
# rules, and fails naming each file, include and rule broken:
#   cmake -DROOT=<repository> -DRULES=<rules.cmake> -P check_layers.cmake
# RULES sets LAYERS (the module names) and, for each, LAYER_<name>_PATHS (its
# folders and files from ROOT) and LAYER_<name>_ALLOWED (the modules it may
# include). An include names a module by its path below src/ ("text/text.h",
# "error.h") or below ROOT ("lodestow/migration.h"); includes that name no
# module (a third-party header) are not checked. Every folder and C++ file
# directly in src/ must belong to a module.
cmake_minimum_required(VERSION 3.25)
include(${RULES})

# The module that `path` (relative to ROOT, or an include path) lies in, by the
# longest module path that is the path itself or one of its folders.
function(owner_of path result)
  set(best "")
  set(best_length 0)
  foreach(layer ${LAYERS})
    foreach(module_path ${LAYER_${layer}_PATHS})
      string(LENGTH "${module_path}" length)
      if((path STREQUAL module_path OR path MATCHES "^${module_path}/") AND length GREATER best_length)
        set(best ${layer})
        set(best_length ${length})
      endif()
    endforeach()
  endforeach()
  set(${result} "${best}" PARENT_SCOPE)
endfunction()

set(failures "")

file(GLOB src_entries LIST_DIRECTORIES true RELATIVE ${ROOT} ${ROOT}/src/*)
foreach(entry ${src_entries})
  if(IS_DIRECTORY ${ROOT}/${entry} OR entry MATCHES "\\.(h|cc)$")
    owner_of(${entry} owner)
    if(owner STREQUAL "")
      string(APPEND failures "  ${entry} belongs to no module: declare it in cmake/layers.cmake\n")
    endif()
  endif()
endforeach()

foreach(layer ${LAYERS})
  foreach(module_path ${LAYER_${layer}_PATHS})
    if(IS_DIRECTORY ${ROOT}/${module_path})
      file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${module_path}/*.h ${ROOT}/${module_path}/*.cc)
    elseif(EXISTS ${ROOT}/${module_path})
      set(files ${module_path})
    else()
      set(files "")
    endif()
    list(SORT files)
    foreach(file ${files})
      file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
      foreach(line ${includes})
        string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" included "${line}")
        owner_of("src/${included}" target)
        if(target STREQUAL "")
          owner_of("${included}" target)
        endif()
        if(NOT target STREQUAL "" AND NOT target IN_LIST LAYER_${layer}_ALLOWED)
          list(JOIN LAYER_${layer}_ALLOWED ", " allowed)
          string(APPEND failures "  ${file} includes \"${included}\" of module ${target}, "
                                 "but module ${layer} may include only ${allowed}\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "Includes against the layers of cmake/layers.cmake:\n${failures}"
                      "Move the code down to a layer that both sides may reach.")
endif()
