# The layers of the source tree, for the include check (scripts/check-include-layers). Each
# target whose files make up a layer says which; the configure writes every listed file of those
# targets, with its layer, into a manifest that the check reads.
#
# The layers, lowest first: foundation, json, protocol, wallet-core, wallet-widgets. Beside them
# stand ledger-server (the local ledger server, over the protocol), fuzz (the fuzz targets, over
# the wallet core), and tests and bench (the test programs and their support, and the
# benchmarks, whose includes go unchecked but whose folders may hold no file that no target
# lists).

# kox_layer(<layer> <targets>...): the files listed in the targets belong to the layer.
function(kox_layer layer)
  foreach(target ${ARGN})
    set_property(TARGET ${target} PROPERTY KOX_LAYER ${layer})
  endforeach()
endfunction()

# kox_layer_unbuilt(<layer> <files>...): the files, from the current source folder, of programs
# of the layer that this configure leaves out, as an option asks. They keep their layer, so the
# check still reads them and takes none for a file no target lists; a missing one stops the
# configure, as it would if the program were built.
function(kox_layer_unbuilt layer)
  foreach(file ${ARGN})
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE path)
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "${path} is listed but missing")
    endif()
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
    set_property(GLOBAL APPEND PROPERTY KOX_UNBUILT_LAYER_FILES "${relative} ${layer}")
  endforeach()
endfunction()

# kox_layered_files(<directory> <out>): "<path from the source root> <layer>" for each listed .h
# and .cpp file of the layered targets of the directory and those below it. Generated files,
# which live in the build folder, are left out.
function(kox_layered_files directory out)
  set(found)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(layer ${target} KOX_LAYER)
    if(NOT layer)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source ${sources})
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${path} NORMALIZE generated)
      if(generated OR NOT path MATCHES "\\.(h|cpp)$")
        continue()
      endif()
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
      list(APPEND found "${relative} ${layer}")
    endforeach()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    kox_layered_files(${subdirectory} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# kox_write_layer_manifest(<file>): writes the manifest, one "<path> <layer>" a line, the files of
# programs left out too. A file that two layers claim stops the configure: it could only be
# checked against one of them.
function(kox_write_layer_manifest file)
  kox_layered_files(${CMAKE_SOURCE_DIR} lines)
  get_property(unbuilt GLOBAL PROPERTY KOX_UNBUILT_LAYER_FILES)
  list(APPEND lines ${unbuilt})
  list(REMOVE_DUPLICATES lines)
  list(SORT lines)
  set(previous "")
  foreach(line ${lines})
    string(REPLACE " " ";" fields "${line}")
    list(GET fields 0 path)
    if(path STREQUAL previous)
      message(FATAL_ERROR "${path} is listed in targets of two layers (the second: ${line})")
    endif()
    set(previous ${path})
  endforeach()
  list(JOIN lines "\n" text)
  file(WRITE ${file} "${text}\n")
endfunction()
