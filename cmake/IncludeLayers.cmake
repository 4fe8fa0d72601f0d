# The layers of the source tree, for the include check (scripts/check-include-layers). The
# configure writes every listed file of the checked targets into a manifest that the check reads;
# the check takes each file's layer from its folder.
#
# The layers, lowest first: foundation/, json/, protocol/, the wallet core (wallet/core/) and the
# wallet widgets (the rest of wallet/). Beside them stand the ledger server
# (tools/ledger-server/, over the protocol), the fuzz targets (fuzz/, over the wallet core), and
# the tests and benchmarks (tests/, bench/), whose includes go unchecked but whose folders may
# hold no file that no target lists.

# kox_layered(<targets>...): the files listed in the targets are checked.
function(kox_layered)
  foreach(target ${ARGN})
    set_property(TARGET ${target} PROPERTY KOX_LAYERED TRUE)
  endforeach()
endfunction()

# kox_layered_unbuilt(<files>...): the files, from the current source folder, of checked programs
# that this configure leaves out, as an option asks. They are still listed, so the check still
# reads them and takes none for a file no target lists; a missing one stops the configure, as it
# would if the program were built.
function(kox_layered_unbuilt)
  foreach(file ${ARGN})
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE path)
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "${path} is listed but missing")
    endif()
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
    set_property(GLOBAL APPEND PROPERTY KOX_UNBUILT_LAYERED_FILES "${relative}")
  endforeach()
endfunction()

# kox_layered_files(<directory> <out>): the path from the source root of each listed .h and .cpp
# file of the checked targets of the directory and those below it. Generated files, which live in
# the build folder, are left out.
function(kox_layered_files directory out)
  set(found)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(layered ${target} KOX_LAYERED)
    if(NOT layered)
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
      list(APPEND found "${relative}")
    endforeach()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    kox_layered_files(${subdirectory} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# kox_write_layer_manifest(<file>): writes the manifest, one path a line, the files of programs
# left out too.
function(kox_write_layer_manifest file)
  kox_layered_files(${CMAKE_SOURCE_DIR} lines)
  get_property(unbuilt GLOBAL PROPERTY KOX_UNBUILT_LAYERED_FILES)
  list(APPEND lines ${unbuilt})
  list(REMOVE_DUPLICATES lines)
  list(SORT lines)
  list(JOIN lines "\n" text)
  file(WRITE ${file} "${text}\n")
endfunction()
