# Turns a text file into a C++ array of its bytes, ended by a zero, for a page that takes
# the file inside an element: the build stops when the file could end that element early.
# usage: cmake -DIN=FILE -DOUT=FILE.cpp -DNAME=kName -DENDS=script -P embed.cmake
file(READ "${IN}" text)
string(TOLOWER "${text}" lower)
string(FIND "${lower}" "</${ENDS}" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "${IN} holds \"</${ENDS}\", which would end its element in the page")
endif()
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('[^']+',){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.part" "// Made from ${IN} by embed.cmake.\nextern const char ${NAME}[];\nconst char ${NAME}[] = {\n${bytes}0};\n")
file(RENAME "${OUT}.part" "${OUT}")
