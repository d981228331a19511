# Writes OUT, a C++ source holding the files FILES (a ;-list of paths below DIR) as byte
# arrays in the table ${NAME}Files and its count ${NAME}Count (NAME kShipped unless given;
# tools/shipped.h), so that a program carries its default data wherever its binary goes.
# Run at build time: cmake -DDIR= -DFILES= -DOUT= [-DNAME=] -P embed.cmake
if(NOT NAME)
  set(NAME kShipped)
endif()
set(code "// Made by cmake/embed.cmake from data/ at build time: do not edit.\n#include \"tools/shipped.h\"\n\nnamespace {\n")
set(table "")
set(i 0)
foreach(name IN LISTS FILES)
  file(READ "${DIR}/${name}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND code "const unsigned char f${i}[] = {${bytes}0};\n")
  string(APPEND table "    {\"${name}\", f${i}, ${size}},\n")
  math(EXPR i "${i} + 1")
endforeach()
string(APPEND code "}  // namespace\n\nconst ShippedFile ${NAME}Files[] = {\n${table}};\nconst int ${NAME}Count = ${i};\n")
file(WRITE "${OUT}.new" "${code}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
