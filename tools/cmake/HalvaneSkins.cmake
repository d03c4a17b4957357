# halvane_compile_skins(TARGET name DESTINATION folder SOURCES a.skinsrc ... [PICTURES folder] [ARCHIVES])
# Compiles each source into DESTINATION/<stem>.skin at build time; with ARCHIVES also packs each
# skin with its pictures from PICTURES into DESTINATION/<stem>.zip. TARGET builds them all; a
# skin is built again when its source or a file the source includes changes.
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
    set(command $<TARGET_FILE:skinc> compile ${source_path} ${skin} --depfile ${skin}.d)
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
                       DEPFILE ${skin}.d
                       COMMENT "Compiling skin ${stem}"
                       VERBATIM)
    list(APPEND outputs ${byproducts})
  endforeach()
  add_custom_target(${SKIN_TARGET} DEPENDS ${outputs})
endfunction()

# halvane_ship_skin(NAME STAGED_PATH...)
# The shipped skin whose sources are data/skins/NAME/: NAME.skinsrc and, when there is one,
# pictures.txt (drawn by skinart at scale 1 and 2 with masks). The skin is compiled and packed
# with its pictures into one archive, which is staged at each STAGED_PATH under the package folder
# (e.g. "Program Files/Halvane/skin/NAME.skin"). Target shipped_skin_NAME builds it; `package`
# and `shipped_skins` (every shipped skin, for tests that walk them) depend on it.
function(halvane_ship_skin name)
  if(NOT ARGN)
    message(FATAL_ERROR "halvane_ship_skin(${name}) needs the path to stage it at")
  endif()
  set(source_dir ${PROJECT_SOURCE_DIR}/data/skins/${name})
  if(NOT EXISTS ${source_dir}/${name}.skinsrc)
    message(FATAL_ERROR "halvane_ship_skin: no ${source_dir}/${name}.skinsrc")
  endif()
  set(work_dir ${CMAKE_BINARY_DIR}/shipped_skins/${name})
  set(skin ${work_dir}/${name}.skin)
  set(archive ${work_dir}/${name}.zip)
  set(compile_args)
  set(depends ${source_dir}/${name}.skinsrc skinc)
  if(EXISTS ${source_dir}/pictures.txt)
    # The pictures are drawn into a folder of their own, emptied first, so that a picture
    # taken out of the description does not stay in the archive.
    set(pictures ${work_dir}/pictures)
    add_custom_command(OUTPUT ${pictures}/pictures.stamp
                       COMMAND ${CMAKE_COMMAND} -E rm -rf ${pictures}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${pictures}
                       COMMAND $<TARGET_FILE:skinart> ${source_dir}/pictures.txt ${pictures}
                       COMMAND ${CMAKE_COMMAND} -E touch ${pictures}/pictures.stamp
                       DEPENDS ${source_dir}/pictures.txt skinart
                       COMMENT "Drawing the pictures of the skin ${name}"
                       VERBATIM)
    list(APPEND compile_args --pictures ${pictures})
    list(APPEND depends ${pictures}/pictures.stamp)
  endif()
  add_custom_command(OUTPUT ${skin} ${archive}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${work_dir}
                     COMMAND $<TARGET_FILE:skinc> compile ${source_dir}/${name}.skinsrc ${skin} --zip ${archive}
                             --depfile ${skin}.d ${compile_args}
                     DEPENDS ${depends}
                     DEPFILE ${skin}.d
                     COMMENT "Compiling the skin ${name}"
                     VERBATIM)
  set(staged)
  foreach(path ${ARGN})
    set(target_path "${CMAKE_BINARY_DIR}/package/${path}")
    get_filename_component(target_dir "${target_path}" DIRECTORY)
    add_custom_command(OUTPUT "${target_path}"
                       COMMAND ${CMAKE_COMMAND} -E make_directory "${target_dir}"
                       COMMAND ${CMAKE_COMMAND} -E copy ${archive} "${target_path}"
                       DEPENDS ${archive}
                       COMMENT "Staging ${path}"
                       VERBATIM)
    list(APPEND staged "${target_path}")
  endforeach()
  add_custom_target(shipped_skin_${name} ALL DEPENDS ${staged})
  add_dependencies(package shipped_skin_${name})
  if(NOT TARGET shipped_skins)
    add_custom_target(shipped_skins)
  endif()
  add_dependencies(shipped_skins shipped_skin_${name})
endfunction()
