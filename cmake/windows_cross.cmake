# Cross-building for 64-bit Windows with the MinGW-w64 toolchain.
#
# The host build stays native; the Windows binaries (the .mexw64 modules, the
# Windows stand-in host and its loader) are compiled and linked by custom
# commands with x86_64-w64-mingw32-g++. Nothing here needs Windows: the tests
# run the results under wine.
#
# toolbox_windows_binary(TARGET KIND DLL|EXE|LIB OUTPUT path SOURCES abs...
#     [COMPILER cxx] [INCLUDES dirs...] [COMPILE_OPTIONS opts...]
#     [LINK_OPTIONS opts...] [LIBRARIES targets...] [LINK_FILES files...]
#     [DEFS files...] [IMPLIB path] [DEPENDS targets...])
#   Compiles each source to an object of its own, links them into OUTPUT (a
#   static archive for LIB) and adds target TARGET (built by `make`).
#   LIBRARIES are LIB targets of this function linked in (only the objects
#   the binary needs are taken from them); their objects are listed with
#   the binary's own. Every object depends on every header
#   in the INCLUDES folders, as the Octave flavour does. COMPILER defaults to MINGW_CXX. The definition files DEFS
#   name the exports of a DLL; IMPLIB writes an import library for it. The objects are listed, one per line, in a file named by the
#   target's property TOOLBOX_OBJECT_LIST, for tests that inspect the code.
#
# Import libraries for the host's DLLs come from the project's own definition
# files, host/windows/lib*.def: TOOLBOX_WINDOWS_HOST_IMPLIBS lists them, and
# target toolbox_windows_host_implibs builds them.

find_program(MINGW_CXX x86_64-w64-mingw32-g++ REQUIRED)
# The tests' stand-in host uses C++ threads' mutexes, which need the posix
# thread model (Debian's default variant is win32; both come with the
# g++-mingw-w64-x86-64 package).
find_program(MINGW_CXX_POSIX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++ REQUIRED)
find_program(MINGW_DLLTOOL x86_64-w64-mingw32-dlltool REQUIRED)
find_program(MINGW_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)
find_program(MINGW_AR x86_64-w64-mingw32-ar REQUIRED)

set(TOOLBOX_WINDOWS_DIR ${CMAKE_BINARY_DIR}/windows)

function(toolbox_windows_binary TARGET)
  cmake_parse_arguments(ARG "" "KIND;OUTPUT;IMPLIB;COMPILER"
                        "SOURCES;INCLUDES;COMPILE_OPTIONS;LINK_OPTIONS;LIBRARIES;LINK_FILES;DEFS;DEPENDS"
                        ${ARGN})
  if(NOT ARG_COMPILER)
    set(ARG_COMPILER ${MINGW_CXX})
  endif()
  set(objdir ${CMAKE_CURRENT_BINARY_DIR}/${TARGET}.dir)
  set(includes)
  set(headers)
  foreach(d ${ARG_INCLUDES})
    list(APPEND includes -I${d})
    file(GLOB h CONFIGURE_DEPENDS ${d}/*.h)
    list(APPEND headers ${h})
  endforeach()

  set(objects)
  foreach(src ${ARG_SOURCES})
    get_filename_component(name ${src} NAME)
    set(obj ${objdir}/${name}.obj)
    add_custom_command(OUTPUT ${obj}
      COMMAND ${ARG_COMPILER} -O2 -std=gnu++17 ${TOOLBOX_FP_FLAGS} ${ARG_COMPILE_OPTIONS}
              ${includes} -c ${src} -o ${obj}
      DEPENDS ${src} ${headers}
      COMMENT "Cross-compiling ${name} for Windows (${TARGET})"
      VERBATIM)
    list(APPEND objects ${obj})
  endforeach()
  set(listed ${objects})
  set(library_files)
  foreach(lib ${ARG_LIBRARIES})
    get_target_property(lib_objects ${lib} TOOLBOX_OBJECTS)
    get_target_property(lib_file ${lib} TOOLBOX_OUTPUT)
    list(APPEND listed ${lib_objects})
    list(APPEND library_files ${lib_file})
  endforeach()
  string(REPLACE ";" "\n" listing "${listed}")
  file(WRITE ${objdir}/objects.txt "${listing}\n")

  if(ARG_KIND STREQUAL "LIB")
    get_filename_component(outdir ${ARG_OUTPUT} DIRECTORY)
    add_custom_command(OUTPUT ${ARG_OUTPUT}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
      COMMAND ${CMAKE_COMMAND} -E rm -f ${ARG_OUTPUT}
      COMMAND ${MINGW_AR} rcs ${ARG_OUTPUT} ${objects}
      DEPENDS ${objects}
      COMMENT "Archiving Windows library ${ARG_OUTPUT}"
      VERBATIM)
    add_custom_target(${TARGET} ALL DEPENDS ${ARG_OUTPUT})
    set_target_properties(${TARGET} PROPERTIES TOOLBOX_OBJECT_LIST ${objdir}/objects.txt
                          TOOLBOX_OBJECTS "${objects}" TOOLBOX_OUTPUT ${ARG_OUTPUT})
    if(ARG_DEPENDS)
      add_dependencies(${TARGET} ${ARG_DEPENDS})
    endif()
    return()
  endif()

  # No runtime DLL of the compiler's: libgcc and libstdc++ are linked in
  # (an EXE links everything statically).
  if(ARG_KIND STREQUAL "DLL")
    set(kind_flags -shared -static-libgcc -static-libstdc++)
  elseif(ARG_KIND STREQUAL "EXE")
    set(kind_flags -static)
  else()
    message(FATAL_ERROR "toolbox_windows_binary: KIND must be DLL or EXE")
  endif()
  set(extra)
  set(byproducts)
  list(APPEND extra ${ARG_DEFS})
  get_filename_component(outdir ${ARG_OUTPUT} DIRECTORY)
  set(dirs ${outdir})
  if(ARG_IMPLIB)
    list(APPEND extra -Wl,--out-implib,${ARG_IMPLIB})
    set(byproducts BYPRODUCTS ${ARG_IMPLIB})
    get_filename_component(implibdir ${ARG_IMPLIB} DIRECTORY)
    list(APPEND dirs ${implibdir})
  endif()
  add_custom_command(OUTPUT ${ARG_OUTPUT} ${byproducts}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dirs}
    COMMAND ${ARG_COMPILER} ${kind_flags} ${ARG_LINK_OPTIONS} -o ${ARG_OUTPUT} ${objects}
            ${library_files} ${extra} ${ARG_LINK_FILES}
    DEPENDS ${objects} ${library_files} ${ARG_DEFS} ${ARG_LINK_FILES}
    COMMENT "Linking Windows ${ARG_KIND} ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${TARGET} ALL DEPENDS ${ARG_OUTPUT})
  set_target_properties(${TARGET} PROPERTIES TOOLBOX_OBJECT_LIST ${objdir}/objects.txt)
  if(ARG_DEPENDS OR ARG_LIBRARIES)
    add_dependencies(${TARGET} ${ARG_DEPENDS} ${ARG_LIBRARIES})
  endif()
endfunction()

# Import libraries of the host's DLLs, one per definition file: a module
# links all of them, and the linker records a DLL only when the module calls
# one of its functions.
file(GLOB TOOLBOX_WINDOWS_HOST_DEFS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/host/windows/lib*.def)
set(TOOLBOX_WINDOWS_HOST_IMPLIBS)
foreach(def ${TOOLBOX_WINDOWS_HOST_DEFS})
  get_filename_component(lib ${def} NAME_WE)
  set(implib ${TOOLBOX_WINDOWS_DIR}/implib/${lib}.dll.a)
  add_custom_command(OUTPUT ${implib}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TOOLBOX_WINDOWS_DIR}/implib
    COMMAND ${MINGW_DLLTOOL} --input-def ${def} --dllname ${lib}.dll
            --output-lib ${implib}
    DEPENDS ${def}
    COMMENT "Import library ${lib}.dll.a from ${lib}.def"
    VERBATIM)
  list(APPEND TOOLBOX_WINDOWS_HOST_IMPLIBS ${implib})
endforeach()
add_custom_target(toolbox_windows_host_implibs ALL DEPENDS ${TOOLBOX_WINDOWS_HOST_IMPLIBS})
