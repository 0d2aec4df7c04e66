# What the Zig toolchain files share: zig cc and zig c++ for QUILK_ZIG_TARGET
# (cmake/zig/fetch fetches the pinned, checked Zig once and makes the
# commands), with Zig's own archiver. macOS: Apple's libc headers, linked
# but not run here. Linux: musl, linked statically, so that the program runs
# on any distribution, and run here (under qemu-QUILK_ZIG_QEMU-static for
# another processor).
execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/zig/fetch ${QUILK_ZIG_TARGET}
                OUTPUT_VARIABLE quilk_zig_wrap OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE quilk_zig_fetched)
if(NOT quilk_zig_fetched EQUAL 0)
  message(FATAL_ERROR "cmake/zig/fetch ${QUILK_ZIG_TARGET} failed")
endif()
set(CMAKE_C_COMPILER ${quilk_zig_wrap}/${QUILK_ZIG_TARGET}-cc)
set(CMAKE_CXX_COMPILER ${quilk_zig_wrap}/${QUILK_ZIG_TARGET}-c++)
set(CMAKE_AR ${quilk_zig_wrap}/${QUILK_ZIG_TARGET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${quilk_zig_wrap}/${QUILK_ZIG_TARGET}-ranlib CACHE FILEPATH "")
set(CMAKE_INSTALL_NAME_TOOL ${quilk_zig_wrap}/${QUILK_ZIG_TARGET}-install_name_tool CACHE FILEPATH "")
# Nothing of this machine's own libraries: the target's come with Zig.
set(CMAKE_FIND_ROOT_PATH ${quilk_zig_wrap}/no-root)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
  if(QUILK_ZIG_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-${QUILK_ZIG_QEMU}-static)
  endif()
endif()
