# Packs resource files into a C++ source holding one byte table in the section
# ".halvane_resources" (cmake -DOUT=file.cpp -DFILES=a;b -P pack_resources.cmake).
#
# Layout, little-endian: "HRES", a 32-bit version (1); per resource a 16-bit kind (2 bitmap,
# 3 icon), a 16-bit number, a 32-bit size, the file's bytes and zeros up to a multiple of four;
# a kind of 0 ends the table.

function(le_bytes value count out)
  set(bytes "")
  foreach(i RANGE 1 ${count})
    math(EXPR b "${value} & 255" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR value "${value} >> 8")
    string(APPEND bytes "${b},")
  endforeach()
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

set(body "0x48,0x52,0x45,0x53,0x1,0x0,0x0,0x0,\n")
foreach(file ${FILES})
  get_filename_component(name ${file} NAME)
  if(NOT name MATCHES "^(icon|bitmap)_([0-9]+)\\.png$")
    message(FATAL_ERROR "${file}: a resource is named icon_N.png or bitmap_N.png")
  endif()
  set(kind 3)
  if(CMAKE_MATCH_1 STREQUAL "bitmap")
    set(kind 2)
  endif()
  set(id ${CMAKE_MATCH_2})
  if(id GREATER 65535 OR id EQUAL 0)
    message(FATAL_ERROR "${file}: resource numbers run from 1 to 65535")
  endif()
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  le_bytes(${kind} 2 k)
  le_bytes(${id} 2 i)
  le_bytes(${size} 4 s)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," data "${hex}")
  math(EXPR pad "(4 - ${size} % 4) % 4")
  set(zeros "")
  if(pad GREATER 0)
    foreach(n RANGE 1 ${pad})
      string(APPEND zeros "0,")
    endforeach()
  endif()
  string(APPEND body "// ${name}\n${k}${i}${s}\n${data}${zeros}\n")
endforeach()
string(APPEND body "0,0,0,0,0,0,0,0\n")

file(WRITE ${OUT}.tmp "// Generated at build time from a module's resource files: do not edit.\n"
  "[[gnu::used, gnu::section(\".halvane_resources\")]] alignas(4) static const unsigned char halvane_resource_table[] = {\n"
  "${body}};\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
