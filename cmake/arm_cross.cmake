# Cross-building for 64-bit ARM Linux (aarch64) with Debian's
# g++-aarch64-linux-gnu, the tests running the results under qemu-aarch64.
#
# As with the Windows flavour, the host build stays native: the ARM
# binaries (every module as arm/NAME.mexa64, the stand-in MEX host's
# libmx.so, libmex.so and libmat.so, and its loader mex_run) are compiled
# and linked by custom commands. Every ARM core has fused multiply-add, and
# GCC contracts a*b+c into one by default; the modules are compiled with
# the same TOOLBOX_FP_FLAGS as everywhere else, which forbid it, and the
# tests compare their bits with the x86-64 modules'.
#
# toolbox_arm_binary(TARGET KIND SHARED|EXE OUTPUT path SOURCES abs...
#     [SONAME name] [INCLUDES dirs...] [COMPILE_OPTIONS opts...]
#     [LINK_OPTIONS opts...] [LINK_FILES files...] [DEPENDS targets...])
#   Compiles each source to an object of its own with ARM_CXX, -O2 and
#   TOOLBOX_FP_FLAGS followed by COMPILE_OPTIONS (so an option there wins),
#   links them into OUTPUT and adds target TARGET (built by `make`). Every
#   object depends on every header in the INCLUDES folders. A SHARED object
#   is position-independent and records SONAME (default: OUTPUT's name).
#   The objects are listed, one per line, in a file named by the target's
#   property TOOLBOX_OBJECT_LIST, for tests that inspect the code.
#
# TOOLBOX_ARM_RUN is the command that runs an ARM program here: qemu-aarch64
# with the cross toolchain's libraries (its C library, libstdc++, libgomp)
# as the target's root.

find_program(ARM_CXX aarch64-linux-gnu-g++ REQUIRED)
find_program(ARM_OBJDUMP aarch64-linux-gnu-objdump REQUIRED)
find_program(QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(ARM_SYSROOT /usr/aarch64-linux-gnu CACHE PATH "Root of the aarch64 libraries qemu runs programs with")
set(TOOLBOX_ARM_RUN ${QEMU_AARCH64} -L ${ARM_SYSROOT})
set(TOOLBOX_ARM_DIR ${CMAKE_BINARY_DIR}/arm)

function(toolbox_arm_binary TARGET)
  cmake_parse_arguments(ARG "" "KIND;OUTPUT;SONAME"
                        "SOURCES;INCLUDES;COMPILE_OPTIONS;LINK_OPTIONS;LINK_FILES;DEPENDS" ${ARGN})
  set(objdir ${CMAKE_CURRENT_BINARY_DIR}/${TARGET}.dir)
  set(includes)
  set(headers)
  foreach(d ${ARG_INCLUDES})
    list(APPEND includes -I${d})
    file(GLOB h CONFIGURE_DEPENDS ${d}/*.h)
    list(APPEND headers ${h})
  endforeach()
  get_filename_component(outname ${ARG_OUTPUT} NAME)
  if(ARG_KIND STREQUAL "SHARED")
    set(pic -fPIC)
    if(NOT ARG_SONAME)
      set(ARG_SONAME ${outname})
    endif()
    set(kind_flags -shared -Wl,-soname,${ARG_SONAME})
  elseif(ARG_KIND STREQUAL "EXE")
    set(pic)
    set(kind_flags)
  else()
    message(FATAL_ERROR "toolbox_arm_binary: KIND must be SHARED or EXE")
  endif()

  set(objects)
  foreach(src ${ARG_SOURCES})
    get_filename_component(name ${src} NAME)
    set(obj ${objdir}/${name}.o)
    add_custom_command(OUTPUT ${obj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${objdir}
      COMMAND ${ARM_CXX} -O2 -std=gnu++17 ${pic} ${TOOLBOX_FP_FLAGS} ${ARG_COMPILE_OPTIONS}
              ${includes} -c ${src} -o ${obj}
      DEPENDS ${src} ${headers}
      COMMENT "Cross-compiling ${name} for 64-bit ARM (${TARGET})"
      VERBATIM)
    list(APPEND objects ${obj})
  endforeach()

  string(REPLACE ";" "\n" listing "${objects}")
  file(WRITE ${objdir}/objects.txt "${listing}\n")

  set(file_deps ${ARG_LINK_FILES})
  list(FILTER file_deps INCLUDE REGEX "^/")
  get_filename_component(outdir ${ARG_OUTPUT} DIRECTORY)
  add_custom_command(OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
    COMMAND ${ARM_CXX} ${kind_flags} ${ARG_LINK_OPTIONS} -o ${ARG_OUTPUT} ${objects} ${ARG_LINK_FILES}
    DEPENDS ${objects} ${file_deps}
    COMMENT "Linking 64-bit ARM ${ARG_KIND} ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${TARGET} ALL DEPENDS ${ARG_OUTPUT})
  set_target_properties(${TARGET} PROPERTIES TOOLBOX_OBJECT_LIST ${objdir}/objects.txt)
  if(ARG_DEPENDS)
    add_dependencies(${TARGET} ${ARG_DEPENDS})
  endif()
endfunction()
