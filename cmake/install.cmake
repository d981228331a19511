# Every rule of `cmake --install`. Under the prefix: the program, quorbanel-init, the
# command-line companions and the desktop launcher in bin/; the shipped data (map,
# regions, letters, help page) in share/quorbanel/, where quorbanel-init finds it; a
# desktop entry in share/applications/ with its icon in the hicolor theme; a man page for
# each program in share/man/man1/. The target `programs` builds exactly the installed
# programs; ./run builds only that.
include(GNUInstallDirs)
get_directory_property(qb_companions DIRECTORY tools/companions BUILDSYSTEM_TARGETS)
list(FILTER qb_companions INCLUDE REGEX "^quorbanel-")
set(qb_programs quorbanel quorbanel-init ${qb_companions})
add_custom_target(programs)
add_dependencies(programs ${qb_programs})

install(TARGETS ${qb_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${CMAKE_SOURCE_DIR}/dist/quorbanel-desktop DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quorbanel)
install(FILES ${CMAKE_SOURCE_DIR}/dist/quorbanel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 48 128)
  install(FILES ${CMAKE_SOURCE_DIR}/data/icons/quorbanel-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME quorbanel.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/dist/quorbanel.1 ${CMAKE_SOURCE_DIR}/dist/quorbanel-init.1
              ${CMAKE_SOURCE_DIR}/dist/quorbanel-desktop.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
foreach(tool ${qb_companions})
  install(FILES ${CMAKE_SOURCE_DIR}/tools/companions/man/${tool}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
