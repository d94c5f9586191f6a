# add_mex_module(NAME SOURCES src... [USES room...] [OPENMP] [WINDOWS])
#
# Builds one module in both flavours from the same sources:
#   matlab/NAME.mexa64  against host/matlab/mex.h, linked to libmx, libmex and
#                       libmat, exporting only mexFunction and
#                       mexfilerequiredapiversion under symbol version MEX;
#   octave/NAME.mex     with mkoctfile --mex, against Octave's own mex.h;
#   octave/NAME.oct     the Octave-native flavour: the same sources against
#                       host/matlab/mex.h, whose interface host/oct serves
#                       from Octave's own values, so that the arrays a
#                       module returns are Octave's from the start (no copy
#                       on return); Octave prefers it to NAME.mex beside it,
#                       and octave_mex/ holds the .mex alone for the tests
#                       of that flavour;
# and with WINDOWS also
#   matlab/NAME.mexw64  a 64-bit Windows DLL cross-built with MinGW-w64
#                       against host/matlab/mex.h (target NAME_windows),
#                       importing from the host's DLLs through import
#                       libraries made from host/windows/*.def.
# All use the same floating-point flags (TOOLBOX_FP_FLAGS).
#
# USES: shared rooms (folders added with add_mex_library) the module builds
# on. Every flavour links the room's code and sees its headers: the MATLAB
# flavours and the Windows DLL link its static library (only the objects
# they need), the Octave flavour compiles its sources with the module's.
#
# OPENMP: the module runs a thread team. With TOOLBOX_OPENMP (the default)
# every flavour is compiled with OpenMP: on Linux against the compiler's
# libgomp, on Windows with the posix-thread MinGW-w64 compiler, whose libgomp
# and winpthread are linked into the DLL, so that it needs no DLL beyond the
# host's and the system's. The build then also makes single/NAME.mexa64, the
# same sources without OpenMP, for the tests that compare the two. With
# TOOLBOX_OPENMP off (a compiler without OpenMP) every module of the host's
# flavours is built that way: one thread, the pragmas ignored, the same bits.
# The cross-built Windows modules keep OpenMP either way: their toolchain
# brings its own runtime, and a Windows user wants every core.

option(TOOLBOX_OPENMP "Run the modules' loops on OpenMP thread teams (off: single-threaded)" ON)
# How a module without OpenMP is compiled: its pragmas are ignored, on purpose.
set(TOOLBOX_NO_OPENMP_FLAGS -Wno-unknown-pragmas)
# The portable flavour: host/compiler.h without builtins or SIMD, and the
# modules' own SSE2 paths off.
set(TOOLBOX_PORTABLE_DEFINITIONS TOOLBOX_NO_BUILTINS TOOLBOX_NO_SIMD)

execute_process(COMMAND ${MKOCTFILE} -p LDFLAGS
                OUTPUT_VARIABLE TOOLBOX_OCTAVE_LDFLAGS OUTPUT_STRIP_TRAILING_WHITESPACE)
# mkoctfile also adds the flags Octave was built with, often -fopenmp; a
# module built without OpenMP is compiled with them less that one.
execute_process(COMMAND ${MKOCTFILE} -p XTRA_CXXFLAGS
                OUTPUT_VARIABLE TOOLBOX_OCTAVE_XTRA_CXXFLAGS OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX REPLACE "(^| )-fopenmp( |$)" " " TOOLBOX_OCTAVE_XTRA_NO_OPENMP
       "${TOOLBOX_OCTAVE_XTRA_CXXFLAGS}")
string(STRIP "${TOOLBOX_OCTAVE_XTRA_NO_OPENMP}" TOOLBOX_OCTAVE_XTRA_NO_OPENMP)

set(TOOLBOX_EXPORT_MAP ${PROJECT_SOURCE_DIR}/host/mex_exports.map)

# The Octave-native flavour compiles against Octave's headers as
# <octave/oct.h> (the folder above Octave's own, so that "mex.h" stays the
# toolbox's) and links Octave's libraries.
execute_process(COMMAND ${MKOCTFILE} -p OCTINCLUDEDIR
                OUTPUT_VARIABLE TOOLBOX_OCTAVE_INCLUDEDIR OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${MKOCTFILE} -p OCTLIBDIR
                OUTPUT_VARIABLE TOOLBOX_OCTAVE_LIBDIR OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(TOOLBOX_OCTAVE_INCLUDE_PARENT ${TOOLBOX_OCTAVE_INCLUDEDIR} DIRECTORY)
set(TOOLBOX_OCT_EXPORT_MAP ${PROJECT_SOURCE_DIR}/host/oct/oct_exports.map)
set(TOOLBOX_OCT_SHIM ${PROJECT_SOURCE_DIR}/host/oct/oct_entry.cpp
    ${PROJECT_SOURCE_DIR}/host/oct/mex_on_octave.cpp)

# toolbox_oct_module(NAME OPENMP DIR ROOM_DIRS sources...): the Octave-native
# flavour, octave/NAME.oct. The module's sources keep the flags of the other
# flavours; the two files of host/oct, which throw Octave's errors, are
# compiled with C++ exceptions. After linking, the build fails if the module
# imports any MEX function from Octave: each must be served by host/oct.
function(toolbox_oct_module NAME OPENMP DIR ROOM_DIRS)
  set(target ${NAME}_oct)
  add_library(${target} MODULE ${ARGN} ${TOOLBOX_OCT_SHIM})
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ".oct" OUTPUT_NAME ${NAME}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/octave
    LINK_DEPENDS ${TOOLBOX_OCT_EXPORT_MAP})
  target_include_directories(${target} PRIVATE
    ${PROJECT_SOURCE_DIR}/host/matlab ${PROJECT_SOURCE_DIR}/host ${DIR} ${ROOM_DIRS}
    ${TOOLBOX_OCTAVE_INCLUDE_PARENT})
  target_compile_definitions(${target} PRIVATE TOOLBOX_OCT_NAME=${NAME})
  target_compile_options(${target} PRIVATE ${TOOLBOX_FP_FLAGS} ${TOOLBOX_MODULE_FLAGS})
  # Source options come after the target's, so these two win.
  set_source_files_properties(${TOOLBOX_OCT_SHIM} PROPERTIES COMPILE_OPTIONS "-fexceptions;-frtti")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${TOOLBOX_OCT_EXPORT_MAP}")
  target_link_directories(${target} PRIVATE ${TOOLBOX_OCTAVE_LIBDIR})
  target_link_libraries(${target} PRIVATE octinterp octave)
  if(OPENMP)
    target_link_libraries(${target} PRIVATE OpenMP::OpenMP_CXX)
  else()
    target_compile_options(${target} PRIVATE ${TOOLBOX_NO_OPENMP_FLAGS})
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND sh ${PROJECT_SOURCE_DIR}/host/oct/check_oct_imports.sh $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()

# toolbox_matlab_module(TARGET OUTDIR OPENMP DIR sources...): the MATLAB
# flavour of a module, OUTDIR/NAME.mexa64, with or without OpenMP.
function(toolbox_matlab_module TARGET OUTDIR OPENMP DIR)
  string(REGEX REPLACE "_(matlab|single|portable)$" "" name ${TARGET})
  add_library(${TARGET} MODULE ${ARGN})
  set_target_properties(${TARGET} PROPERTIES
    PREFIX "" SUFFIX ".mexa64" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${OUTDIR}
    CXX_VISIBILITY_PRESET hidden
    LINK_DEPENDS ${TOOLBOX_EXPORT_MAP})
  target_include_directories(${TARGET} PRIVATE
    ${PROJECT_SOURCE_DIR}/host/matlab ${PROJECT_SOURCE_DIR}/host ${DIR})
  target_compile_options(${TARGET} PRIVATE ${TOOLBOX_FP_FLAGS} ${TOOLBOX_MODULE_FLAGS})
  target_link_options(${TARGET} PRIVATE
    "LINKER:--version-script=${TOOLBOX_EXPORT_MAP}" "LINKER:--no-undefined")
  # libmat is needed by every module although none of its functions is
  # called, so it is linked with --no-as-needed; the C++ runtime that the
  # compiler driver adds is dropped unless something really uses it.
  target_link_libraries(${TARGET} PRIVATE
    "-Wl,--no-as-needed" mx mex mat "-Wl,--as-needed")
  if(OPENMP)
    target_link_libraries(${TARGET} PRIVATE OpenMP::OpenMP_CXX)
  else()
    target_compile_options(${TARGET} PRIVATE ${TOOLBOX_NO_OPENMP_FLAGS})
  endif()
endfunction()

# toolbox_sources(NAME ARGS...): parses the arguments of add_mex_module or
# add_mex_library (SOURCES, USES, OPENMP, WINDOWS) into ARG_*, and sets in
# the caller dir (the calling folder), reldir (the same from the toolbox's
# root), srcs (the sources with their folder), omp (the code runs on a
# team: OPENMP and TOOLBOX_OPENMP), and win_compiler and win_compile (the
# MinGW-w64 compiler and its flags for the Windows flavour: the
# posix-thread one with OpenMP for a team, else the plain one).
macro(toolbox_sources NAME)
  cmake_parse_arguments(ARG "OPENMP;WINDOWS" "" "SOURCES;USES" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(RELATIVE_PATH reldir ${PROJECT_SOURCE_DIR} ${dir})
  set(srcs)
  foreach(s ${ARG_SOURCES})
    list(APPEND srcs ${dir}/${s})
  endforeach()
  set(omp OFF)
  if(ARG_OPENMP AND TOOLBOX_OPENMP)
    set(omp ON)
  endif()
  if(ARG_OPENMP)
    set(win_compiler ${MINGW_CXX_POSIX})
    set(win_compile -fopenmp)
  else()
    set(win_compiler ${MINGW_CXX})
    set(win_compile ${TOOLBOX_NO_OPENMP_FLAGS})
  endif()
endmacro()

# toolbox_room_library(TARGET OPENMP DIR sources...): the static library of
# a shared room, compiled as a module's own sources are (position
# independent, hidden symbols, the same flags), with or without OpenMP.
function(toolbox_room_library TARGET OPENMP DIR)
  add_library(${TARGET} STATIC ${ARGN})
  set_target_properties(${TARGET} PROPERTIES
    POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden)
  target_include_directories(${TARGET} PUBLIC ${PROJECT_SOURCE_DIR}/host ${DIR})
  target_compile_options(${TARGET} PRIVATE ${TOOLBOX_FP_FLAGS} ${TOOLBOX_MODULE_FLAGS})
  if(OPENMP)
    target_link_libraries(${TARGET} PUBLIC OpenMP::OpenMP_CXX)
  else()
    target_compile_options(${TARGET} PRIVATE ${TOOLBOX_NO_OPENMP_FLAGS})
  endif()
endfunction()

# add_mex_library(NAME SOURCES src... [OPENMP]): a shared room, the code
# that several modules build on (add_mex_module ... USES NAME). Builds the
# static library NAME (with OpenMP when OPENMP and TOOLBOX_OPENMP), NAME_single
# without OpenMP for the modules' single flavour, and NAME_windows, its
# MinGW-w64 archive. The sources are recorded for the module list.
function(add_mex_library NAME)
  toolbox_sources(${NAME} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY TOOLBOX_LIBRARIES ${NAME})
  set_property(GLOBAL PROPERTY TOOLBOX_LIBRARY_${NAME}_DIR ${reldir})
  set_property(GLOBAL PROPERTY TOOLBOX_LIBRARY_${NAME}_SOURCES ${ARG_SOURCES})
  toolbox_room_library(${NAME} ${omp} ${dir} ${srcs})
  if(omp AND NOT TOOLBOX_SANITIZE)
    toolbox_room_library(${NAME}_single OFF ${dir} ${srcs})
  endif()
  if(NOT TOOLBOX_SANITIZE)
    toolbox_room_library(${NAME}_portable ${omp} ${dir} ${srcs})
    target_compile_definitions(${NAME}_portable PRIVATE ${TOOLBOX_PORTABLE_DEFINITIONS})
  endif()
  if(TOOLBOX_SANITIZE)
    return()
  endif()
  toolbox_windows_binary(${NAME}_windows KIND LIB
    OUTPUT ${TOOLBOX_WINDOWS_DIR}/lib/lib${NAME}.a
    COMPILER ${win_compiler}
    SOURCES ${srcs}
    INCLUDES ${PROJECT_SOURCE_DIR}/host ${dir}
    COMPILE_OPTIONS ${TOOLBOX_MODULE_FLAGS} ${win_compile})
endfunction()

# toolbox_module_inputs(NAME SOURCES_VAR FOLDERS_VAR): the absolute paths
# of every source a module is compiled from (its own, then those of the
# shared rooms it uses), and the folders of their headers, as add_mex_module
# recorded them.
function(toolbox_module_inputs NAME SOURCES_VAR FOLDERS_VAR)
  get_property(d GLOBAL PROPERTY TOOLBOX_MODULE_${NAME}_DIR)
  get_property(srcs GLOBAL PROPERTY TOOLBOX_MODULE_${NAME}_SOURCES)
  get_property(uses GLOBAL PROPERTY TOOLBOX_MODULE_${NAME}_USES)
  list(TRANSFORM srcs PREPEND ${PROJECT_SOURCE_DIR}/${d}/)
  set(folders ${PROJECT_SOURCE_DIR}/${d})
  foreach(room ${uses})
    get_property(rd GLOBAL PROPERTY TOOLBOX_LIBRARY_${room}_DIR)
    get_property(rs GLOBAL PROPERTY TOOLBOX_LIBRARY_${room}_SOURCES)
    list(TRANSFORM rs PREPEND ${PROJECT_SOURCE_DIR}/${rd}/)
    list(APPEND srcs ${rs})
    list(APPEND folders ${PROJECT_SOURCE_DIR}/${rd})
  endforeach()
  set(${SOURCES_VAR} ${srcs} PARENT_SCOPE)
  set(${FOLDERS_VAR} ${folders} PARENT_SCOPE)
endfunction()

# toolbox_arm_module(TARGET OUTPUT NAME [FLAGS opts...]): module NAME
# cross-built for 64-bit ARM Linux into OUTPUT, from every source it is
# compiled from (the shared rooms' too, as the Octave flavour does), with
# the MATLAB flavour's options; FLAGS come after them.
function(toolbox_arm_module TARGET OUTPUT NAME)
  cmake_parse_arguments(ARG "" "" "FLAGS" ${ARGN})
  toolbox_module_inputs(${NAME} srcs folders)
  get_property(openmp GLOBAL PROPERTY TOOLBOX_MODULE_${NAME}_OPENMP)
  if(openmp AND TOOLBOX_OPENMP)
    set(omp -fopenmp)
  elseif(openmp)
    set(omp ${TOOLBOX_NO_OPENMP_FLAGS})
  else()
    set(omp)
  endif()
  toolbox_arm_binary(${TARGET} KIND SHARED OUTPUT ${OUTPUT}
    SOURCES ${srcs}
    INCLUDES ${PROJECT_SOURCE_DIR}/host/matlab ${PROJECT_SOURCE_DIR}/host ${folders}
    COMPILE_OPTIONS ${TOOLBOX_MODULE_FLAGS} -fvisibility=hidden ${omp} ${ARG_FLAGS}
    LINK_OPTIONS -Wl,--version-script=${TOOLBOX_EXPORT_MAP} -Wl,--no-undefined ${omp}
    LINK_FILES -Wl,--no-as-needed ${TOOLBOX_ARM_HOST_LIBS} -Wl,--as-needed
    DEPENDS toolbox_arm_host)
endfunction()

function(add_mex_module NAME)
  toolbox_sources(${NAME} ${ARGN})
  # Every module is recorded (name, folder, sources, OpenMP) for
  # toolbox_write_module_list, so that the Octave package is built from the
  # same source lists.
  set_property(GLOBAL APPEND PROPERTY TOOLBOX_MODULES ${NAME})
  set_property(GLOBAL PROPERTY TOOLBOX_MODULE_${NAME}_DIR ${reldir})
  set_property(GLOBAL PROPERTY TOOLBOX_MODULE_${NAME}_SOURCES ${ARG_SOURCES})
  set_property(GLOBAL PROPERTY TOOLBOX_MODULE_${NAME}_OPENMP ${ARG_OPENMP})
  set_property(GLOBAL PROPERTY TOOLBOX_MODULE_${NAME}_USES ${ARG_USES})
  # The rooms' sources and folders, for the flavours that compile them.
  set(room_srcs)
  set(room_dirs)
  foreach(room ${ARG_USES})
    get_property(rdir GLOBAL PROPERTY TOOLBOX_LIBRARY_${room}_DIR)
    get_property(rsrcs GLOBAL PROPERTY TOOLBOX_LIBRARY_${room}_SOURCES)
    if(NOT rdir)
      message(FATAL_ERROR "add_mex_module(${NAME}): no shared room ${room} (add_mex_library) yet")
    endif()
    list(APPEND room_dirs ${PROJECT_SOURCE_DIR}/${rdir})
    foreach(s ${rsrcs})
      list(APPEND room_srcs ${PROJECT_SOURCE_DIR}/${rdir}/${s})
    endforeach()
  endforeach()

  set_property(GLOBAL PROPERTY TOOLBOX_MODULE_${NAME}_WINDOWS ${ARG_WINDOWS})

  # MATLAB flavour, and without OpenMP for the comparison tests.
  toolbox_matlab_module(${NAME}_matlab ${CMAKE_BINARY_DIR}/matlab ${omp} ${dir} ${srcs})
  foreach(room ${ARG_USES})
    if(NOT omp AND TARGET ${room}_single)
      target_link_libraries(${NAME}_matlab PRIVATE ${room}_single)
    else()
      target_link_libraries(${NAME}_matlab PRIVATE ${room})
    endif()
  endforeach()
  if(omp AND NOT TOOLBOX_SANITIZE)
    toolbox_matlab_module(${NAME}_single ${CMAKE_BINARY_DIR}/single OFF ${dir} ${srcs})
    foreach(room ${ARG_USES})
      # A room without a team of its own is the same code either way.
      if(TARGET ${room}_single)
        target_link_libraries(${NAME}_single PRIVATE ${room}_single)
      else()
        target_link_libraries(${NAME}_single PRIVATE ${room})
      endif()
    endforeach()
  endif()
  # The portable flavour, portable/NAME.mexa64: host/compiler.h's fallbacks
  # in place of every builtin and no SIMD, for the tests that compare its
  # bits with the MATLAB flavour's (what a compiler without the builtins
  # would build).
  if(NOT TOOLBOX_SANITIZE)
    toolbox_matlab_module(${NAME}_portable ${CMAKE_BINARY_DIR}/portable ${omp} ${dir} ${srcs})
    target_compile_definitions(${NAME}_portable PRIVATE ${TOOLBOX_PORTABLE_DEFINITIONS})
    foreach(room ${ARG_USES})
      target_link_libraries(${NAME}_portable PRIVATE ${room}_portable)
    endforeach()
  endif()

  # Octave flavour (not in the sanitizer tree: octave-cli cannot load it).
  if(TOOLBOX_SANITIZE)
    return()
  endif()
  set(out ${CMAKE_BINARY_DIR}/octave/${NAME}.mex)
  string(JOIN " " cxxflags -O2 -std=gnu++17 ${TOOLBOX_FP_FLAGS} ${TOOLBOX_MODULE_FLAGS})
  set(ldflags "${TOOLBOX_OCTAVE_LDFLAGS} -Wl,--version-script=${TOOLBOX_EXPORT_MAP}")
  set(xtra "${TOOLBOX_OCTAVE_XTRA_CXXFLAGS}")
  if(omp)
    string(APPEND cxxflags " -fopenmp")
    string(APPEND ldflags " -fopenmp")
  else()
    if(ARG_OPENMP)
      string(JOIN " " cxxflags ${cxxflags} ${TOOLBOX_NO_OPENMP_FLAGS})
    endif()
    set(xtra "${TOOLBOX_OCTAVE_XTRA_NO_OPENMP}")
  endif()
  # The headers beside every source (a module may build on another's
  # folder), and the host's.
  set(header_globs ${dir}/*.h ${PROJECT_SOURCE_DIR}/host/*.h)
  set(room_includes)
  foreach(d ${room_dirs})
    list(APPEND room_includes -I${d})
  endforeach()
  list(APPEND srcs ${room_srcs})
  foreach(s ${srcs})
    get_filename_component(sdir ${s} DIRECTORY)
    list(APPEND header_globs ${sdir}/*.h)
  endforeach()
  file(GLOB headers ${header_globs})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/octave
    COMMAND ${CMAKE_COMMAND} -E env "CXXFLAGS=${cxxflags}" "LDFLAGS=${ldflags}"
            "XTRA_CXXFLAGS=${xtra}"
            ${MKOCTFILE} --mex -I${PROJECT_SOURCE_DIR}/host -I${dir} ${room_includes} -o ${out} ${srcs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/octave_mex
    COMMAND ${CMAKE_COMMAND} -E copy ${out} ${CMAKE_BINARY_DIR}/octave_mex/${NAME}.mex
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DEPENDS ${srcs} ${headers} ${TOOLBOX_EXPORT_MAP}
    COMMENT "Building Octave module ${NAME}.mex"
    VERBATIM)
  add_custom_target(${NAME}_octave ALL DEPENDS ${out})
  toolbox_oct_module(${NAME} ${omp} ${dir} "${room_dirs}" ${srcs})

  # Windows flavour: the two exports are marked __declspec(dllexport) by
  # MEX_EXPORT, and only those are exported. With OpenMP, the posix-thread
  # compiler's libgomp.a and libwinpthread.a are linked in (-static), and the
  # DLL is stripped of their symbol tables (the module's own objects keep
  # theirs for the instruction checks).
  if(ARG_WINDOWS)
    list(REMOVE_ITEM srcs ${room_srcs})
    set(win_rooms)
    foreach(room ${ARG_USES})
      list(APPEND win_rooms ${room}_windows)
    endforeach()
    set(win_link)
    if(ARG_OPENMP)
      set(win_link -fopenmp -static -s)
    endif()
    toolbox_windows_binary(${NAME}_windows KIND DLL
      OUTPUT ${CMAKE_BINARY_DIR}/matlab/${NAME}.mexw64
      COMPILER ${win_compiler}
      SOURCES ${srcs}
      INCLUDES ${PROJECT_SOURCE_DIR}/host/matlab ${PROJECT_SOURCE_DIR}/host ${dir} ${room_dirs}
      COMPILE_OPTIONS ${TOOLBOX_MODULE_FLAGS} ${win_compile}
      LINK_OPTIONS ${win_link}
      LIBRARIES ${win_rooms}
      LINK_FILES ${TOOLBOX_WINDOWS_HOST_IMPLIBS}
      DEPENDS toolbox_windows_host_implibs)
  endif()

  # 64-bit ARM Linux flavour, arm/NAME.mexa64 (target NAME_arm): built as
  # the MATLAB flavour is (hidden symbols but the two exports, the same
  # version script, libmx, libmex and libmat of the ARM stand-in host, the
  # compiler's libgomp with OpenMP), for the tests that run it under qemu.
  if(TOOLBOX_ARM)
    toolbox_arm_module(${NAME}_arm ${TOOLBOX_ARM_DIR}/${NAME}.mexa64 ${NAME})
  endif()

  # The help file of the same name sits next to each built module.
  if(EXISTS ${dir}/${NAME}.m)
    foreach(flavour matlab octave octave_mex)
      configure_file(${dir}/${NAME}.m ${CMAKE_BINARY_DIR}/${flavour}/${NAME}.m COPYONLY)
    endforeach()
  endif()
endfunction()

# toolbox_write_module_list(): after every add_mex_module, writes
# BUILD/modules.mk, the modules in make syntax, which the Octave package's
# src/Makefile includes:
#   MODULES = name...;  NAME_DIR = folder;  NAME_SOURCES = folder/src...
#   (the module's and those of the shared rooms it uses);  NAME_INCLUDES =
#   the folders of its headers (its own and its rooms');  NAME_OPENMP = yes
#   or empty;  FP_FLAGS = the floating-point flags.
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
    get_property(uses GLOBAL PROPERTY TOOLBOX_MODULE_${m}_USES)
    list(TRANSFORM srcs PREPEND "${d}/")
    set(includes ${d})
    foreach(room ${uses})
      get_property(rd GLOBAL PROPERTY TOOLBOX_LIBRARY_${room}_DIR)
      get_property(rs GLOBAL PROPERTY TOOLBOX_LIBRARY_${room}_SOURCES)
      list(TRANSFORM rs PREPEND "${rd}/")
      list(APPEND srcs ${rs})
      list(APPEND includes ${rd})
    endforeach()
    string(JOIN " " includes ${includes})
    string(JOIN " " srcs ${srcs})
    if(omp)
      set(omp yes)
    else()
      set(omp "")
    endif()
    string(APPEND text "${m}_DIR = ${d}\n${m}_SOURCES = ${srcs}\n${m}_INCLUDES = ${includes}\n"
                       "${m}_OPENMP = ${omp}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/modules.mk.tmp "${text}")
  # Rewritten only when it changes, so nothing that depends on it rebuilds.
  configure_file(${CMAKE_BINARY_DIR}/modules.mk.tmp ${CMAKE_BINARY_DIR}/modules.mk COPYONLY)
endfunction()
