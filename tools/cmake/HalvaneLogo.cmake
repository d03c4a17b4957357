# halvane_draw_logo(VAR NUMBER WHOSE): the product's logo drawn for 32 pixels from
# data/icons/logo.txt into this directory's drawn_res/icon_NUMBER.png, a module's icon NUMBER
# for halvane_add_resources; VAR receives the file's path, WHOSE names the module in the build's
# message.
function(halvane_draw_logo var number whose)
  set(icon ${CMAKE_CURRENT_BINARY_DIR}/drawn_res/icon_${number}.png)
  add_custom_command(OUTPUT ${icon}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/drawn_res
                     COMMAND $<TARGET_FILE:iconsheet> --picture ${PROJECT_SOURCE_DIR}/data/icons/logo.txt 32 ${icon}
                     DEPENDS ${PROJECT_SOURCE_DIR}/data/icons/logo.txt iconsheet
                     COMMENT "Drawing ${whose} icon"
                     VERBATIM)
  set(${var} ${icon} PARENT_SCOPE)
endfunction()
