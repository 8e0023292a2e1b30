# What `cmake --install` puts under the prefix: bin/drwtool, lib/libdrw.so.1 (with its
# links), lib/drw/ with the filter, the kernels and the OS layer, the public header, the
# pkg-config file, drwtool's manual page and bash completion, and the README with the example
# drawings. Every RPATH is relative, so the installed tree runs wherever it is copied.
file(RELATIVE_PATH DRW_BIN_TO_LIB /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
set_target_properties(drwtool PROPERTIES INSTALL_RPATH "$ORIGIN/${DRW_BIN_TO_LIB}")

install(TARGETS drwtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS drw LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS fltdrw drwraster drwvector drwos LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/drw)
install(FILES ${PROJECT_SOURCE_DIR}/lib/drw/include/drw/drw.h
              ${PROJECT_BINARY_DIR}/include/drw/drw_version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/drw)

# The pkg-config file names the prefix relative to its own folder: right for any prefix.
file(RELATIVE_PATH DRW_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/lib/drw/drw.pc.in ${PROJECT_BINARY_DIR}/drw.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/drw.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/tools/drwtool/drwtool.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/tools/drwtool/drwtool.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME drwtool)

file(GLOB DRW_EXAMPLE_DRAWINGS ${PROJECT_SOURCE_DIR}/examples/*.drw)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${DRW_EXAMPLE_DRAWINGS} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The Python module (pure Python) under PREFIX/lib/python3/site-packages: any CPython 3.9 or
# later imports it with that folder on PYTHONPATH (or named by a .pth file). Its _location.py
# names libdrw relative to the module's own folder, so the installed module finds the prefix's
# libdrw with no environment variable, wherever the tree is copied; the dist-info makes it
# known to importlib.metadata and pip.
set(DRW_PYTHON_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/python3/site-packages CACHE STRING
    "Where cmake --install puts the Python module, relative to the prefix")
file(RELATIVE_PATH DRW_PYTHON_TO_LIB /prefix/${DRW_PYTHON_INSTALL_DIR}/drw
     /prefix/${CMAKE_INSTALL_LIBDIR})
string(REGEX REPLACE "/$" "" DRW_PYTHON_TO_LIB "${DRW_PYTHON_TO_LIB}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/python/_location.py CONTENT
"# Written by cmake --install: where libdrw lies, relative to this folder.
LIBRARY = \"${DRW_PYTHON_TO_LIB}/libdrw.so.1\"
")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/python/METADATA CONTENT
"Metadata-Version: 2.1
Name: drw
Version: ${PROJECT_VERSION}
Summary: Read, render and convert DRW vector drawings (over libdrw, through ctypes)
Requires-Python: >=3.9
")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/drw DESTINATION ${DRW_PYTHON_INSTALL_DIR}
        PATTERN __pycache__ EXCLUDE PATTERN _location.py EXCLUDE)
install(FILES ${PROJECT_BINARY_DIR}/python/_location.py DESTINATION ${DRW_PYTHON_INSTALL_DIR}/drw)
install(FILES ${PROJECT_BINARY_DIR}/python/METADATA
        DESTINATION ${DRW_PYTHON_INSTALL_DIR}/drw-${PROJECT_VERSION}.dist-info)
