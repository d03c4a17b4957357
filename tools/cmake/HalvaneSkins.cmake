# halvane_compile_skins(TARGET name DESTINATION folder SOURCES a.skinsrc ... [PICTURES folder] [ARCHIVES])
# Compiles each source into DESTINATION/<stem>.skin at build time; with ARCHIVES also packs each
# skin with its pictures from PICTURES into DESTINATION/<stem>.zip. TARGET builds them all.
include_guard(GLOBAL)

function(halvane_compile_skins)
  cmake_parse_arguments(SKIN "ARCHIVES" "TARGET;DESTINATION;PICTURES" "SOURCES" ${ARGN})
  if(NOT SKIN_TARGET OR NOT SKIN_DESTINATION OR NOT SKIN_SOURCES)
    message(FATAL_ERROR "halvane_compile_skins needs TARGET, DESTINATION and SOURCES")
  endif()
  set(outputs)
  foreach(source ${SKIN_SOURCES})
    get_filename_component(source_path ${source} ABSOLUTE)
    get_filename_component(stem ${source} NAME_WE)
    set(skin ${SKIN_DESTINATION}/${stem}.skin)
    set(command $<TARGET_FILE:skinc> compile ${source_path} ${skin})
    set(byproducts ${skin})
    set(depends ${source_path} skinc)
    if(SKIN_ARCHIVES)
      list(APPEND command --zip ${SKIN_DESTINATION}/${stem}.zip)
      list(APPEND byproducts ${SKIN_DESTINATION}/${stem}.zip)
    endif()
    if(SKIN_PICTURES)
      get_filename_component(pictures ${SKIN_PICTURES} ABSOLUTE)
      list(APPEND command --pictures ${pictures})
      file(GLOB picture_files CONFIGURE_DEPENDS ${pictures}/*)
      list(APPEND depends ${picture_files})
    endif()
    add_custom_command(OUTPUT ${byproducts}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${SKIN_DESTINATION}
                       COMMAND ${command}
                       DEPENDS ${depends}
                       COMMENT "Compiling skin ${stem}"
                       VERBATIM)
    list(APPEND outputs ${byproducts})
  endforeach()
  add_custom_target(${SKIN_TARGET} DEPENDS ${outputs})
endfunction()
