# add_mex_module(NAME SOURCES src... [OPENMP] [WINDOWS])
#
# Builds one module in both flavours from the same sources:
#   matlab/NAME.mexa64  against host/matlab/mex.h, linked to libmx, libmex and
#                       libmat, exporting only mexFunction and
#                       mexfilerequiredapiversion under symbol version MEX;
#   octave/NAME.mex     with mkoctfile --mex, against Octave's own mex.h;
# and with WINDOWS also
#   matlab/NAME.mexw64  a 64-bit Windows DLL cross-built with MinGW-w64
#                       against host/matlab/mex.h (target NAME_windows),
#                       importing from the host's DLLs through import
#                       libraries made from host/windows/*.def.
# All use the same floating-point flags (TOOLBOX_FP_FLAGS).

execute_process(COMMAND ${MKOCTFILE} -p LDFLAGS
                OUTPUT_VARIABLE TOOLBOX_OCTAVE_LDFLAGS OUTPUT_STRIP_TRAILING_WHITESPACE)

set(TOOLBOX_EXPORT_MAP ${PROJECT_SOURCE_DIR}/host/mex_exports.map)

function(add_mex_module NAME)
  cmake_parse_arguments(ARG "OPENMP;WINDOWS" "" "SOURCES" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  # Every module is recorded (name, folder, sources, OpenMP) for
  # toolbox_write_module_list, so that the Octave package is built from the
  # same source lists.
  file(RELATIVE_PATH reldir ${PROJECT_SOURCE_DIR} ${dir})
  set_property(GLOBAL APPEND PROPERTY TOOLBOX_MODULES ${NAME})
  set_property(GLOBAL PROPERTY TOOLBOX_MODULE_${NAME}_DIR ${reldir})
  set_property(GLOBAL PROPERTY TOOLBOX_MODULE_${NAME}_SOURCES ${ARG_SOURCES})
  set_property(GLOBAL PROPERTY TOOLBOX_MODULE_${NAME}_OPENMP ${ARG_OPENMP})
  set(srcs)
  foreach(s ${ARG_SOURCES})
    list(APPEND srcs ${dir}/${s})
  endforeach()

  # MATLAB flavour.
  add_library(${NAME}_matlab MODULE ${srcs})
  set_target_properties(${NAME}_matlab PROPERTIES
    PREFIX "" SUFFIX ".mexa64" OUTPUT_NAME ${NAME}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/matlab
    CXX_VISIBILITY_PRESET hidden
    LINK_DEPENDS ${TOOLBOX_EXPORT_MAP})
  target_include_directories(${NAME}_matlab PRIVATE
    ${PROJECT_SOURCE_DIR}/host/matlab ${PROJECT_SOURCE_DIR}/host ${dir})
  target_compile_options(${NAME}_matlab PRIVATE ${TOOLBOX_FP_FLAGS} ${TOOLBOX_MODULE_FLAGS})
  target_link_options(${NAME}_matlab PRIVATE
    "LINKER:--version-script=${TOOLBOX_EXPORT_MAP}" "LINKER:--no-undefined")
  # libmat is needed by every module although none of its functions is
  # called, so it is linked with --no-as-needed; the C++ runtime that the
  # compiler driver adds is dropped unless something really uses it.
  target_link_libraries(${NAME}_matlab PRIVATE
    "-Wl,--no-as-needed" mx mex mat "-Wl,--as-needed")
  if(ARG_OPENMP)
    target_link_libraries(${NAME}_matlab PRIVATE OpenMP::OpenMP_CXX)
  endif()

  # Octave flavour (not in the sanitizer tree: octave-cli cannot load it).
  if(TOOLBOX_SANITIZE)
    return()
  endif()
  set(out ${CMAKE_BINARY_DIR}/octave/${NAME}.mex)
  string(JOIN " " cxxflags -O2 -std=gnu++17 ${TOOLBOX_FP_FLAGS} ${TOOLBOX_MODULE_FLAGS})
  set(ldflags "${TOOLBOX_OCTAVE_LDFLAGS} -Wl,--version-script=${TOOLBOX_EXPORT_MAP}")
  if(ARG_OPENMP)
    string(APPEND cxxflags " -fopenmp")
    string(APPEND ldflags " -fopenmp")
  endif()
  file(GLOB headers ${dir}/*.h ${PROJECT_SOURCE_DIR}/host/*.h)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/octave
    COMMAND ${CMAKE_COMMAND} -E env "CXXFLAGS=${cxxflags}" "LDFLAGS=${ldflags}"
            ${MKOCTFILE} --mex -I${PROJECT_SOURCE_DIR}/host -I${dir} -o ${out} ${srcs}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DEPENDS ${srcs} ${headers} ${TOOLBOX_EXPORT_MAP}
    COMMENT "Building Octave module ${NAME}.mex"
    VERBATIM)
  add_custom_target(${NAME}_octave ALL DEPENDS ${out})

  # Windows flavour: the two exports are marked __declspec(dllexport) by
  # MEX_EXPORT, and only those are exported.
  if(ARG_WINDOWS)
    if(ARG_OPENMP)
      message(FATAL_ERROR "add_mex_module(${NAME}): the Windows flavour has no OpenMP runtime")
    endif()
    toolbox_windows_binary(${NAME}_windows KIND DLL
      OUTPUT ${CMAKE_BINARY_DIR}/matlab/${NAME}.mexw64
      SOURCES ${srcs}
      INCLUDES ${PROJECT_SOURCE_DIR}/host/matlab ${PROJECT_SOURCE_DIR}/host ${dir}
      COMPILE_OPTIONS ${TOOLBOX_MODULE_FLAGS}
      LINK_FILES ${TOOLBOX_WINDOWS_HOST_IMPLIBS}
      DEPENDS toolbox_windows_host_implibs)
  endif()

  # The help file of the same name sits next to each built module.
  if(EXISTS ${dir}/${NAME}.m)
    foreach(flavour matlab octave)
      configure_file(${dir}/${NAME}.m ${CMAKE_BINARY_DIR}/${flavour}/${NAME}.m COPYONLY)
    endforeach()
  endif()
endfunction()

# toolbox_write_module_list(): after every add_mex_module, writes
# BUILD/modules.mk, the modules in make syntax, which the Octave package's
# src/Makefile includes:
#   MODULES = name...;  NAME_DIR = folder;  NAME_SOURCES = folder/src...;
#   NAME_OPENMP = yes or empty;  FP_FLAGS = the floating-point flags.
function(toolbox_write_module_list)
  get_property(modules GLOBAL PROPERTY TOOLBOX_MODULES)
  string(JOIN " " fp ${TOOLBOX_FP_FLAGS})
  string(JOIN " " names ${modules})
  set(text "# The toolbox's MEX modules, written by CMake from the add_mex_module calls.\n")
  string(APPEND text "FP_FLAGS = ${fp}\nMODULES = ${names}\n")
  foreach(m ${modules})
    get_property(d GLOBAL PROPERTY TOOLBOX_MODULE_${m}_DIR)
    get_property(srcs GLOBAL PROPERTY TOOLBOX_MODULE_${m}_SOURCES)
    get_property(omp GLOBAL PROPERTY TOOLBOX_MODULE_${m}_OPENMP)
    list(TRANSFORM srcs PREPEND "${d}/")
    string(JOIN " " srcs ${srcs})
    if(omp)
      set(omp yes)
    else()
      set(omp "")
    endif()
    string(APPEND text "${m}_DIR = ${d}\n${m}_SOURCES = ${srcs}\n${m}_OPENMP = ${omp}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/modules.mk.tmp "${text}")
  # Rewritten only when it changes, so nothing that depends on it rebuilds.
  configure_file(${CMAKE_BINARY_DIR}/modules.mk.tmp ${CMAKE_BINARY_DIR}/modules.mk COPYONLY)
endfunction()
