# What `cmake --install` puts under its prefix: the programs (yurn; yrn with its links unyrn and
# yrncat), the library, the public header, the CMake package (find_package(yurn) gives
# yurn::yurn), a pkg-config file, the man pages and the Python module (under
# lib/pythonX.Y/site-packages, when a Python was found).
# The internal headers under src/ are not installed.
include(CMakePackageConfigHelpers)

set(YURN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/yurn)
set(YURN_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

get_target_property(yurn_library_type yurncore TYPE)
if(yurn_library_type STREQUAL "SHARED_LIBRARY")
  # The program finds its library from its own place under any prefix.
  file(RELATIVE_PATH yurn_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
  set_target_properties(yurn yrn PROPERTIES INSTALL_RPATH "$ORIGIN/${yurn_bin_to_lib}")
else()
  # A static library of C++ code needs the C++ runtime when a C program links it.
  set(YURN_RUNTIME_LIBS "")
  foreach(lib IN LISTS CMAKE_CXX_IMPLICIT_LINK_LIBRARIES)
    if(lib MATCHES "^(stdc\\+\\+|c\\+\\+|m)$")
      list(APPEND YURN_RUNTIME_LIBS ${lib})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES YURN_RUNTIME_LIBS)
  target_link_libraries(yurncore INTERFACE "$<$<NOT:$<LINK_LANGUAGE:CXX>>:${YURN_RUNTIME_LIBS}>")
  list(TRANSFORM YURN_RUNTIME_LIBS PREPEND "-l" OUTPUT_VARIABLE yurn_pc_runtime)
  string(JOIN " " YURN_PC_RUNTIME_LIBS ${yurn_pc_runtime} ${CMAKE_THREAD_LIBS_INIT})
endif()

install(TARGETS yurn yrn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The links are relative, so the installed tree may move; DESTDIR is honoured.
foreach(link ${YRN_LINKS})
  install(CODE "execute_process(COMMAND \${CMAKE_COMMAND} -E create_symlink yrn
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${link}\")")
endforeach()
install(TARGETS yurncore EXPORT yurnTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/yurn.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES doc/yurn.1 doc/yrn.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
foreach(link ${YRN_LINKS})
  install(CODE "execute_process(COMMAND \${CMAKE_COMMAND} -E create_symlink yrn.1
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1/${link}.1\")")
endforeach()
if(YURN_PYTHON_INSTALL_DIR)
  install(DIRECTORY python/yurn DESTINATION ${YURN_PYTHON_INSTALL_DIR}
    FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
endif()

install(EXPORT yurnTargets NAMESPACE yurn:: DESTINATION ${YURN_CMAKE_DIR})
configure_package_config_file(cmake/yurnConfig.cmake.in ${PROJECT_BINARY_DIR}/yurnConfig.cmake
  INSTALL_DESTINATION ${YURN_CMAKE_DIR})
# Another major version is another ABI.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/yurnConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/yurnConfig.cmake ${PROJECT_BINARY_DIR}/yurnConfigVersion.cmake
  DESTINATION ${YURN_CMAKE_DIR})

# The prefix is found from the file's own place, so `--install --prefix` may move it anywhere.
file(RELATIVE_PATH YURN_PC_TO_PREFIX /${YURN_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" YURN_PC_TO_PREFIX "${YURN_PC_TO_PREFIX}")
configure_file(cmake/yurn.pc.in ${PROJECT_BINARY_DIR}/yurn.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/yurn.pc DESTINATION ${YURN_PKGCONFIG_DIR})
