# Module resources: each module carries a table of the files in its res/ folder, packed at build
# time into a section of its own (".halvane_resources") that the stand-in reads from the module's
# file, so that a library loaded only for its resources runs none of its code.
#
# Files are named by kind and number:
#   icon_N.png, bitmap_N.png   pictures (a toolbar bitmap holds its images side by side)
#   menubar_N.txt              the menu bar N that SHCreateMenuBar builds (toolbar id N)
#   strings.txt                the module's string table
#   typed.txt                  resources of named types (a type and a name instead of a number)
# Numbers run from 1 to 65535; a kind and number may appear once per module.
#
# menubar_N.txt, UTF-8 text, one statement a line, '#' starts a comment, texts in double quotes
# (no quote inside). The bar's menu comes first, its buttons after:
#   item COMMAND "TEXT" [grayed] [checked]   an entry of the menu (COMMAND 1..65535)
#   separator
#   popup "TEXT"  ...  end                   a pop-up with the entries up to its "end"
#   button IMAGE COMMAND STATE STYLE STRING SUBMENU
#     IMAGE    none (I_IMAGENONE) or the index of an image of the bar
#     COMMAND  0..65535, sent as WM_COMMAND to the bar's parent
#     STATE    0 or names joined by '|': enabled checked pressed hidden indeterminate
#     STYLE    0 or names joined by '|': button sep check group dropdown autosize no_dropdown_arrow
#     STRING   - (no text), a number of the string table, or a "TEXT"
#     SUBMENU  -1, or the position in the menu's top level of the popup the button opens
# At least one button; at most 64 buttons, 512 menu entries, popups 8 deep, 256 characters a
# text, 64 KiB a file. A template that breaks a rule is refused as a whole when it is read.
#
# strings.txt, UTF-8 text: "ID text" lines (ID 1..65535, once each, the text after one space,
# at most 1024 characters); blank lines and lines beginning with '#' are skipped.
#
# typed.txt, UTF-8 text: "TYPE NAME VALUE..." lines, one resource each, one space apart: TYPE and
# NAME words of letters, digits and '_' (at most 64 characters; a type and name once, letter case
# aside, which lookups ignore), each VALUE a decimal 16-bit number stored as two bytes, low byte
# first; blank lines and lines beginning with '#' are skipped. A line that breaks a rule stops
# the build.
#
# halvane_add_resources(TARGET FOLDER|FILE...): packs the files of the folders, and files drawn
# at build time (a path that is no folder is such a file, the output of a custom command of the
# same directory). A target that links the framework's ui library packs the framework's own
# resources too (its menu bars, see framework/ui/res, and its toolbar bitmaps, drawn at build
# time), once the ui library names them in HALVANE_UI_RESOURCE_DIR and HALVANE_UI_RESOURCE_FILES,
# with the target that draws them in HALVANE_UI_RESOURCE_TARGET.
function(halvane_add_resources target)
  set(files "")
  foreach(folder ${ARGN})
    if(IS_DIRECTORY ${folder})
      file(GLOB found CONFIGURE_DEPENDS ${folder}/*)
      list(APPEND files ${found})
    else()
      list(APPEND files ${folder})
    endif()
  endforeach()
  list(SORT files)
  set(ui_files "")
  get_property(ui_dir GLOBAL PROPERTY HALVANE_UI_RESOURCE_DIR)
  if(ui_dir)
    file(GLOB ui_files CONFIGURE_DEPENDS ${ui_dir}/*)
  endif()
  get_property(ui_drawn GLOBAL PROPERTY HALVANE_UI_RESOURCE_FILES)
  list(APPEND ui_files ${ui_drawn})
  list(SORT ui_files)
  get_property(ui_target GLOBAL PROPERTY HALVANE_UI_RESOURCE_TARGET)
  if(ui_target)
    add_dependencies(${target} ${ui_target})
  endif()
  # Whether the target links ui is known once every directory is read: decided at generation.
  set(links_ui "$<IN_LIST:ui,$<TARGET_PROPERTY:${target},LINK_LIBRARIES>>")
  set(ui_args "")
  set(ui_depends "")
  foreach(f ${ui_files})
    string(APPEND ui_args "$<${links_ui}:;${f}>")
    list(APPEND ui_depends "$<${links_ui}:${f}>")
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} "-DFILES=${files}${ui_args}" -P ${HALVANE_RESOURCES_PACKER}
    DEPENDS ${files} ${ui_depends} ${HALVANE_RESOURCES_PACKER}
    COMMENT "Packing the resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
set(HALVANE_RESOURCES_PACKER ${CMAKE_CURRENT_LIST_DIR}/pack_resources.cmake CACHE INTERNAL "")
