# Installs the build tree under a scratch prefix, checks what lands there and that the installed
# program runs from it (a shared build's finds its library), builds examples/ against that
# installed package (never the build tree), runs it, and with PKG_CONFIG given builds it once
# more from the flags of yurn.pc alone.
# cmake -D BUILD_DIR=... -D SOURCE_DIR=... -D SCRATCH=... -D GENERATOR=... -D C_COMPILER=...
#       [-D PKG_CONFIG=...] -P build_installed_example.cmake
function(run_or_fail what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
  message(STATUS "${what}: ${out}")
endfunction()

set(prefix ${SCRATCH}/prefix)
file(REMOVE_RECURSE ${SCRATCH})
run_or_fail("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(file bin/yurn include/yurn.h lib/cmake/yurn/yurnConfig.cmake lib/cmake/yurn/yurnConfigVersion.cmake
             lib/pkgconfig/yurn.pc share/man/man1/yurn.1)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(GLOB_RECURSE headers RELATIVE ${prefix}/include ${prefix}/include/*)
if(NOT headers STREQUAL "yurn.h")
  message(FATAL_ERROR "include/ must hold yurn.h alone, holds: ${headers}")
endif()
file(GLOB libraries ${prefix}/lib/libyurn.*)
if(NOT libraries)
  message(FATAL_ERROR "no libyurn under ${prefix}/lib")
endif()

set(sample ${SOURCE_DIR}/examples/compress_restore.c)
run_or_fail("compress with the installed program" ${prefix}/bin/yurn ${sample} ${SCRATCH}/sample.yrn)
run_or_fail("restore with the installed program" ${prefix}/bin/yurn ${SCRATCH}/sample.yrn ${SCRATCH}/sample.out)
file(SHA256 ${sample} original)
file(SHA256 ${SCRATCH}/sample.out restored)
if(NOT original STREQUAL restored)
  message(FATAL_ERROR "the installed program did not restore ${sample}")
endif()

run_or_fail("configure the example" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples -B ${SCRATCH}/example
  -G ${GENERATOR} -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix}
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
run_or_fail("build the example" ${CMAKE_COMMAND} --build ${SCRATCH}/example)
run_or_fail("run the example" ${SCRATCH}/example/compress_restore)

if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs yurn RESULT_VARIABLE status OUTPUT_VARIABLE flags
    ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config yurn failed: ${err}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run_or_fail("build the example with pkg-config" ${C_COMPILER} -std=c99 ${SOURCE_DIR}/examples/compress_restore.c
    ${flags} -Wl,-rpath,${prefix}/lib -o ${SCRATCH}/compress_restore_pc)
  run_or_fail("run the pkg-config build" ${SCRATCH}/compress_restore_pc)
endif()
