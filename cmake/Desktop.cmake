# The help files of every language, the program's icon, and the installation
# into a prefix (cmake --install build --prefix DIR): the installation folder
# goes to DIR/lib/tessaline, the two programs are linked into DIR/bin, and
# the desktop entry and icons go where desktops look for them.

# ---- help: docs/help/<language>/ compiled into langs/<language>_help.chm ----------
find_program(CHMCMD_EXECUTABLE chmcmd)
set(TESSALINE_HELP_OUTPUTS)
if(CHMCMD_EXECUTABLE)
  file(GLOB TESSALINE_HELP_LANGS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/docs/help/*)
  foreach(lang_dir ${TESSALINE_HELP_LANGS})
    if(NOT IS_DIRECTORY ${lang_dir})
      continue()
    endif()
    get_filename_component(lang ${lang_dir} NAME)
    file(GLOB lang_sources CONFIGURE_DEPENDS ${lang_dir}/*)
    set(work ${CMAKE_BINARY_DIR}/help/${lang})
    set(out ${TESSALINE_DIST_DIR}/langs/${lang}_help.chm)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${work}
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${lang_dir} ${work}
      # one style sheet for the help of every language
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/help/style.css ${work}
      # chmcmd reads the project from the folder it runs in
      COMMAND ${CMAKE_COMMAND} -E chdir ${work} ${CHMCMD_EXECUTABLE} --verbosity 0 ${lang}_help.hhp
      COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSALINE_DIST_DIR}/langs
      COMMAND ${CMAKE_COMMAND} -E copy ${work}/${lang}_help.chm ${out}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      DEPENDS ${lang_sources} ${CMAKE_SOURCE_DIR}/docs/help/style.css
      COMMENT "Compiling the ${lang} help")
    list(APPEND TESSALINE_HELP_OUTPUTS ${out})
  endforeach()
else()
  message(WARNING "chmcmd (fp-utils) not found: the help files are not made")
endif()

# ---- the icon, drawn at the usual sizes ----------------------------------------
set(TESSALINE_ICON_SIZES 16 22 24 32 48 64 128 256)
add_executable(iconart ${CMAKE_SOURCE_DIR}/artwork/icon/iconart.cpp)
target_link_libraries(iconart PRIVATE PNG::PNG)
set(TESSALINE_ICON_OUTPUTS)
foreach(size ${TESSALINE_ICON_SIZES})
  list(APPEND TESSALINE_ICON_OUTPUTS ${TESSALINE_DIST_DIR}/icons/tessaline-${size}.png)
endforeach()
add_custom_command(OUTPUT ${TESSALINE_ICON_OUTPUTS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSALINE_DIST_DIR}/icons
  COMMAND iconart ${TESSALINE_DIST_DIR}/icons ${TESSALINE_ICON_SIZES}
  DEPENDS iconart
  COMMENT "Drawing the icon")

add_custom_target(tessaline_desktop_data ALL DEPENDS ${TESSALINE_HELP_OUTPUTS} ${TESSALINE_ICON_OUTPUTS})

# ---- installation -----------------------------------------------------------------
set(TESSALINE_INSTALL_DIR lib/tessaline)
# Everything of the installation folder but what a run leaves there.
install(DIRECTORY ${TESSALINE_DIST_DIR}/ DESTINATION ${TESSALINE_INSTALL_DIR} USE_SOURCE_PERMISSIONS
  PATTERN "config.ini" EXCLUDE
  PATTERN "options.ini" EXCLUDE
  PATTERN "drives-state.ini" EXCLUDE
  PATTERN "registry.ini" EXCLUDE
  PATTERN "*.log" EXCLUDE
  PATTERN "*.part" EXCLUDE)
# An installed copy keeps its settings in the user's folders, never beside the
# program (the build folder's dist/ has no such file and keeps them there).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/installation.ini DESTINATION ${TESSALINE_INSTALL_DIR})
# The programs find their data beside their real location, so bin/ holds links.
foreach(program tessaline tessaline-cli)
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(CREATE_LINK \"../${TESSALINE_INSTALL_DIR}/${program}\"
         \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${program}\" SYMBOLIC)
    message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${program}\")")
endforeach()
foreach(size ${TESSALINE_ICON_SIZES})
  install(FILES ${TESSALINE_DIST_DIR}/icons/tessaline-${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME tessaline.png)
endforeach()
# The desktop entry names the installed program by its full path.
install(CODE "
  file(READ \"${CMAKE_SOURCE_DIR}/artwork/icon/tessaline.desktop.in\" entry)
  string(REPLACE \"@TESSALINE_EXEC@\" \"\${CMAKE_INSTALL_PREFIX}/bin/tessaline\" entry \"\${entry}\")
  file(WRITE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/tessaline.desktop\" \"\${entry}\")
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/tessaline.desktop\")")
# What software centres show of the program, and the manual pages.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/org.example.tessaline.metainfo.xml DESTINATION share/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/docs/man/tessaline.1 ${CMAKE_SOURCE_DIR}/docs/man/tessaline-cli.1
  DESTINATION share/man/man1)
