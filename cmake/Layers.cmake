# One library per layer of the source, each linking only the layers below it.
#
#   tessaline_layer(<target> DIR <folder under src/>
#                   [BELOW <layer targets>...]      the layers this one may call
#                   [PUBLIC <libraries>...] [PRIVATE <libraries>...])
#
# Every .cpp under src/<folder>/ except a main.cpp is part of the layer (a new
# file needs no edit here). The layer is a static library <target>, which
# programs and tests link.
#
# A static library alone does not stop an upward call: the program that links
# every layer resolves it. So each layer is also linked, from the same object
# files, as a shared object <target>_layercheck with --no-undefined against
# only the shared objects of the layers BELOW it and its own outside
# libraries. A call into a layer above (or beside) it is then an undefined
# symbol, and the default build fails naming it. These shared objects are never
# installed or loaded. TESSALINE_CHECK_LAYERS (on by default) switches them
# off, as sanitizer builds must: there the sanitizers' runtime is linked into
# programs only, and every shared object leaves it undefined.

option(TESSALINE_CHECK_LAYERS "Fail the build on a call from a layer into one above it" ON)
set(TESSALINE_LAYER_CHECK_DIR ${CMAKE_BINARY_DIR}/layercheck)
if(TESSALINE_CHECK_LAYERS AND NOT TARGET tessaline_layer_checks)
  add_custom_target(tessaline_layer_checks ALL)
endif()

function(tessaline_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "DIR" "BELOW;PUBLIC;PRIVATE")
  if(NOT layer_DIR)
    message(FATAL_ERROR "tessaline_layer(${target}): DIR is missing")
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${layer_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
  # Headers are listed too, so that tools such as moc see them.
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${layer_DIR}/*.h)

  # Compiled once, position-independent, for both the library and its check.
  add_library(${target}_objects OBJECT ${sources} ${headers})
  set_target_properties(${target}_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${target}_objects PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${target}_objects PUBLIC ${layer_BELOW} ${layer_PUBLIC} PRIVATE ${layer_PRIVATE})

  add_library(${target} STATIC $<TARGET_OBJECTS:${target}_objects>)
  # moc runs on the objects' sources only
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${layer_BELOW} ${layer_PUBLIC} PRIVATE ${layer_PRIVATE})

  if(TESSALINE_CHECK_LAYERS)
    set(below_checks)
    foreach(below ${layer_BELOW})
      list(APPEND below_checks ${below}_layercheck)
    endforeach()
    add_library(${target}_layercheck SHARED $<TARGET_OBJECTS:${target}_objects>)
    # Public, so that a layer also resolves against every layer further down.
    target_link_libraries(${target}_layercheck PUBLIC ${below_checks} ${layer_PUBLIC} PRIVATE ${layer_PRIVATE})
    target_link_options(${target}_layercheck PRIVATE LINKER:--no-undefined)
    set_target_properties(${target}_layercheck PROPERTIES
      AUTOMOC OFF LIBRARY_OUTPUT_DIRECTORY ${TESSALINE_LAYER_CHECK_DIR})
    add_dependencies(tessaline_layer_checks ${target}_layercheck)
  endif()
endfunction()
