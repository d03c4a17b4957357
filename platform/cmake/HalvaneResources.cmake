# Module resources: each module carries a table of the files in its res/ folder, packed at build
# time into a section of its own (".halvane_resources") that the stand-in reads from the module's
# file, so that a library loaded only for its resources runs none of its code.
#
# Files are named by kind and number: icon_116.png, bitmap_115.png.
#
# halvane_add_resources(TARGET FOLDER)
function(halvane_add_resources target folder)
  file(GLOB files CONFIGURE_DEPENDS ${folder}/*)
  list(SORT files)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} "-DFILES=${files}" -P ${HALVANE_RESOURCES_PACKER}
    DEPENDS ${files} ${HALVANE_RESOURCES_PACKER}
    COMMENT "Packing the resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
set(HALVANE_RESOURCES_PACKER ${CMAKE_CURRENT_LIST_DIR}/pack_resources.cmake CACHE INTERNAL "")
