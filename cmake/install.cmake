# What `cmake --install` puts under the prefix: the program, quorbanel-init and the
# desktop launcher in bin/, the shipped data (map, regions, letters, help page) in
# share/quorbanel/, where quorbanel-init finds it, a desktop entry with its icon in the
# hicolor theme, and a man page each.
include(GNUInstallDirs)
install(TARGETS quorbanel quorbanel-init RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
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
