# Checks every quoted #include of the module's sources against the layer order: a file may
# include files of its own layer and of the layers below it, never of a layer above. The DSP
# blocks stand alone and include only each other, no two folders include each other, and a
# binding's headers (the VST 3 interface header, kelvra/vst3/ and the bundle's folder; the
# LV2 system headers <lv2/...>, kelvra/lv2/ and the LV2 bundle's folder; our CLAP interface
# header, kelvra/clap/ and the CLAP module's folder) are included only inside that binding, so
# no binding includes another. Run by `make check` (the `layers` test):
#
#   cmake -DROOT=<tree> -P tools/layers.cmake
#
# Prints each include that runs against the order and fails; prints one line and succeeds
# otherwise. Tests, tools, benchmarks and fuzz targets stand above every layer and are not
# checked.
cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  get_filename_component(ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
endif()

# Bottom to top, the same order as the CMake targets (CMakeLists.txt) and README.md's "Layout".
# Each entry: layer name, then the path prefixes that belong to it. A longer prefix wins.
set(LAYERS abi base dsp framework runtime vst3 lv2 clap tavrel_dsp tavrel_processor tavrel_editor tavrel_vst3
           tavrel_lv2 tavrel_clap)
set(PREFIXES_abi              kelvra/abi/)
set(PREFIXES_base             kelvra/base/)
set(PREFIXES_dsp              kelvra/dsp/)
set(PREFIXES_framework        kelvra/framework/)
set(PREFIXES_runtime          kelvra/runtime/)
set(PREFIXES_vst3             kelvra/vst3/)
set(PREFIXES_lv2              kelvra/lv2/)
set(PREFIXES_clap             kelvra/clap/)
set(PREFIXES_tavrel_dsp       plugins/reverb/tavrel/dsp/)
set(PREFIXES_tavrel_processor plugins/reverb/tavrel/processor/)
set(PREFIXES_tavrel_editor    plugins/reverb/tavrel/editor/)
set(PREFIXES_tavrel_vst3      plugins/reverb/tavrel/vst3/)
set(PREFIXES_tavrel_lv2       plugins/reverb/tavrel/lv2/)
set(PREFIXES_tavrel_clap      plugins/reverb/tavrel/clap/)
# Layers that include nothing below them but themselves.
set(STANDALONE abi dsp)

# Known includes against the order, as "file -> included". Each is a debt: keep the list short.
set(EXCEPTIONS)

# Bindings: the headers of one plug-in format (its interface header, the framework's binding,
# the reverb's binding folder) may be included only from that binding's own folders, so the
# framework, the runtime and the reverb's plate, processor and editor stay format-neutral.
# Each binding: BINDING_HEADERS_<name> (prefixes of its headers), BINDING_SYSTEM_HEADERS_<name>
# (prefixes of the system headers of its format, included as <...>), BINDING_FOLDERS_<name>
# (prefixes of the files that may include them).
set(BINDINGS vst3 lv2 clap)
set(BINDING_HEADERS_vst3 kelvra/abi/vst3.h kelvra/vst3/ plugins/reverb/tavrel/vst3/)
set(BINDING_FOLDERS_vst3 kelvra/abi/ kelvra/vst3/ plugins/reverb/tavrel/vst3/)
set(BINDING_HEADERS_lv2 kelvra/abi/lv2.h kelvra/lv2/ plugins/reverb/tavrel/lv2/)
set(BINDING_SYSTEM_HEADERS_lv2 lv2/)
set(BINDING_FOLDERS_lv2 kelvra/abi/ kelvra/lv2/ plugins/reverb/tavrel/lv2/)
set(BINDING_HEADERS_clap kelvra/abi/clap.h kelvra/clap/ plugins/reverb/tavrel/clap/)
set(BINDING_FOLDERS_clap kelvra/abi/ kelvra/clap/ plugins/reverb/tavrel/clap/)

# Sets ${out} to TRUE when `path` starts with one of the prefixes in the list named `list`.
function(has_prefix path list out)
  set(found FALSE)
  foreach(prefix IN LISTS ${list})
    string(LENGTH "${prefix}" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL prefix)
      set(found TRUE)
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Sets ${out} to the index of the layer `path` belongs to, or -1.
function(layer_of path out)
  set(best -1)
  set(best_length 0)
  set(index 0)
  foreach(layer IN LISTS LAYERS)
    foreach(prefix IN LISTS PREFIXES_${layer})
      string(LENGTH "${prefix}" length)
      string(SUBSTRING "${path}" 0 ${length} head)
      if(head STREQUAL prefix AND length GREATER best_length)
        set(best ${index})
        set(best_length ${length})
      endif()
    endforeach()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} ${best} PARENT_SCOPE)
endfunction()

set(globs)
set(all_prefixes)
foreach(layer IN LISTS LAYERS)
  list(APPEND all_prefixes ${PREFIXES_${layer}})
endforeach()
foreach(binding IN LISTS BINDINGS)
  list(APPEND all_prefixes ${BINDING_FOLDERS_${binding}})
endforeach()
foreach(prefix IN LISTS all_prefixes)
  string(FIND "${prefix}" "/" slash REVERSE)
  math(EXPR slash "${slash} + 1")
  string(SUBSTRING "${prefix}" 0 ${slash} dir)
  list(APPEND globs ${ROOT}/${dir}*.h ${ROOT}/${dir}*.cpp)
endforeach()
file(GLOB_RECURSE files RELATIVE ${ROOT} ${globs})
list(REMOVE_DUPLICATES files)
list(SORT files)

# Counts a violation when `included` is a binding's header (BINDING_<kind>_<binding>: HEADERS
# for quoted includes, SYSTEM_HEADERS for <...> ones) and `from` lies outside that binding.
macro(check_binding from included kind shown)
  foreach(binding IN LISTS BINDINGS)
    has_prefix("${included}" BINDING_${kind}_${binding} is_binding_header)
    if(is_binding_header)
      has_prefix("${from}" BINDING_FOLDERS_${binding} in_binding)
      if(NOT in_binding)
        message("${from}: includes ${shown}: only the ${binding} binding may include it")
        math(EXPR violations "${violations} + 1")
      endif()
    endif()
  endforeach()
endmacro()

set(violations 0)
set(checked 0)
foreach(file IN LISTS files)
  layer_of("${file}" from)
  math(EXPR checked "${checked} + 1")
  # System headers of a format (<lv2/...>) only from that format's binding.
  file(STRINGS ${ROOT}/${file} system_lines REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(line IN LISTS system_lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>.*$" "\\1" included "${line}")
    check_binding("${file}" "${included}" SYSTEM_HEADERS "<${included}>")
  endforeach()
  file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
    # A binding's headers only from that binding's folders.
    check_binding("${file}" "${included}" HEADERS "${included}")
    if(from LESS 0)
      continue()
    endif()
    list(GET LAYERS ${from} from_name)
    layer_of("${included}" to)
    if(to LESS 0)
      continue()
    endif()
    list(GET LAYERS ${to} to_name)
    set(bad FALSE)
    if(to GREATER from)
      set(bad TRUE)
    elseif(NOT to EQUAL from AND from_name IN_LIST STANDALONE)
      set(bad TRUE)
    endif()
    if(bad AND NOT "${file} -> ${included}" IN_LIST EXCEPTIONS)
      message("${file}: includes ${included}: ${from_name} may not include ${to_name}")
      math(EXPR violations "${violations} + 1")
    endif()
    get_filename_component(from_dir "${file}" DIRECTORY)
    get_filename_component(to_dir "${included}" DIRECTORY)
    if(NOT from_dir STREQUAL to_dir)
      string(MAKE_C_IDENTIFIER "${from_dir}" key)
      list(APPEND INCLUDES_${key} "${to_dir}")
      set(WHO_${key}_${to_dir} "${file} -> ${included}")
      list(APPEND folders "${from_dir}")
    endif()
  endforeach()
endforeach()

# Folders that include each other.
list(REMOVE_DUPLICATES folders)
foreach(a IN LISTS folders)
  string(MAKE_C_IDENTIFIER "${a}" ka)
  foreach(b IN LISTS INCLUDES_${ka})
    string(MAKE_C_IDENTIFIER "${b}" kb)
    if("${a}" IN_LIST INCLUDES_${kb} AND a STRLESS b)
      message("${a}/ and ${b}/ include each other: ${WHO_${ka}_${b}}; ${WHO_${kb}_${a}}")
      math(EXPR violations "${violations} + 1")
    endif()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "layers: no sources found under ${ROOT}")
endif()
if(violations GREATER 0)
  message(FATAL_ERROR "layers: ${violations} include(s) against the layer order or a binding")
endif()
message("layers: ${checked} files follow the layer order")
