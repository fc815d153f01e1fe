# Copies the shipped data into the installation folder, makes the fixed media
# files of the resources folder with ffmpeg and draws the menu templates.

file(GLOB_RECURSE TESSALINE_DATA_FILES CONFIGURE_DEPENDS
  RELATIVE ${CMAKE_SOURCE_DIR}/data ${CMAKE_SOURCE_DIR}/data/*)
set(TESSALINE_DATA_OUTPUTS)
foreach(rel ${TESSALINE_DATA_FILES})
  # data/resources/*.cmake are generator scripts, not installed files
  if(rel MATCHES "\\.cmake$")
    continue()
  endif()
  set(out ${TESSALINE_DIST_DIR}/${rel})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/data/${rel} ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/data/${rel}
    COMMENT "Installing ${rel}")
  list(APPEND TESSALINE_DATA_OUTPUTS ${out})
endforeach()

find_program(FFMPEG_EXECUTABLE ffmpeg)
if(FFMPEG_EXECUTABLE)
  # A short black PAL DVD program stream with a silent 48 kHz track: the menu
  # video of the video manager.
  add_custom_command(OUTPUT ${TESSALINE_DIST_DIR}/resources/empty.mpg
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSALINE_DIST_DIR}/resources
    COMMAND ${FFMPEG_EXECUTABLE} -nostdin -hide_banner -loglevel error -y
      -f lavfi -i color=c=black:s=720x576:r=25:d=1
      -f lavfi -i anullsrc=r=48000:cl=stereo
      -t 1 -target pal-dvd -aspect 4:3 -b:a 192k -fflags +bitexact -flags:v +bitexact -flags:a +bitexact
      ${TESSALINE_DIST_DIR}/resources/empty.mpg
    COMMENT "Making resources/empty.mpg")
  # The same in NTSC, for discs whose titles are NTSC: the video manager must
  # be in the titles' TV system. Its name holds "empty.mpg" too, which the
  # authoring progress looks for.
  add_custom_command(OUTPUT ${TESSALINE_DIST_DIR}/resources/ntsc_empty.mpg
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSALINE_DIST_DIR}/resources
    COMMAND ${FFMPEG_EXECUTABLE} -nostdin -hide_banner -loglevel error -y
      -f lavfi -i color=c=black:s=720x480:r=30000/1001:d=1
      -f lavfi -i anullsrc=r=48000:cl=stereo
      -t 1 -target ntsc-dvd -aspect 4:3 -b:a 192k -fflags +bitexact -flags:v +bitexact -flags:a +bitexact
      ${TESSALINE_DIST_DIR}/resources/ntsc_empty.mpg
    COMMENT "Making resources/ntsc_empty.mpg")
  # The silent audio of every menu video.
  add_custom_command(OUTPUT ${TESSALINE_DIST_DIR}/resources/silence.mp2
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSALINE_DIST_DIR}/resources
    COMMAND ${FFMPEG_EXECUTABLE} -nostdin -hide_banner -loglevel error -y
      -f lavfi -i anullsrc=r=48000:cl=stereo -t 2 -c:a mp2 -b:a 192k -fflags +bitexact -flags:a +bitexact
      ${TESSALINE_DIST_DIR}/resources/silence.mp2
    COMMENT "Making resources/silence.mp2")
  list(APPEND TESSALINE_DATA_OUTPUTS
    ${TESSALINE_DIST_DIR}/resources/empty.mpg ${TESSALINE_DIST_DIR}/resources/ntsc_empty.mpg
    ${TESSALINE_DIST_DIR}/resources/silence.mp2)
else()
  message(WARNING "ffmpeg not found: resources/empty.mpg, ntsc_empty.mpg and silence.mp2 are not made")
endif()

# The menu templates (template<k>/ and preview/<k>.jpg), drawn at build time by
# our own generator from the designs in artwork/menus.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
file(GLOB TESSALINE_MENUART_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/artwork/menus/*.cpp)
add_executable(menuart ${TESSALINE_MENUART_SOURCES})
# The previews carry sample names, drawn by the program's own text drawing.
target_link_libraries(menuart PRIVATE PNG::PNG JPEG::JPEG tessaline_authoring)
set(TESSALINE_TEMPLATE_COUNT 5)
set(TESSALINE_TEMPLATE_FILES dat.dat captions.dat bg_pal.jpg bg_ntsc.jpg bg_pal_mask.png bg_ntsc_mask.png
  frame.png frame_mask_blue.png frame_mask_red.png
  first.png pre.png next.png
  first_mask_blue.png pre_mask_blue.png next_mask_blue.png
  first_mask_red.png pre_mask_red.png next_mask_red.png)
set(TESSALINE_TEMPLATE_OUTPUTS)
foreach(k RANGE 1 ${TESSALINE_TEMPLATE_COUNT})
  foreach(f ${TESSALINE_TEMPLATE_FILES})
    list(APPEND TESSALINE_TEMPLATE_OUTPUTS ${TESSALINE_DIST_DIR}/template${k}/${f})
  endforeach()
  list(APPEND TESSALINE_TEMPLATE_OUTPUTS ${TESSALINE_DIST_DIR}/preview/${k}.jpg)
endforeach()
add_custom_command(OUTPUT ${TESSALINE_TEMPLATE_OUTPUTS}
  COMMAND menuart ${TESSALINE_DIST_DIR}
  DEPENDS menuart
  COMMENT "Drawing the menu templates")
list(APPEND TESSALINE_DATA_OUTPUTS ${TESSALINE_TEMPLATE_OUTPUTS})

add_custom_target(tessaline_data ALL DEPENDS ${TESSALINE_DATA_OUTPUTS})
