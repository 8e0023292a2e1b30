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
