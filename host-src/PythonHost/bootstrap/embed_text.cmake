# cmake -DOUTPUT=<file.c> -DSYMBOL=<name> -DINPUTS=<a.py;b.py> -P embed_text.cmake
# Writes <file.c> defining `const char <name>[]`: the inputs joined with a newline, NUL-terminated.
set(text "")
set(first TRUE)
foreach(input IN LISTS INPUTS)
  file(READ "${input}" content HEX)
  if(NOT first)
    string(APPEND text "0a")
  endif()
  string(APPEND text "${content}")
  set(first FALSE)
endforeach()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${text}")
string(REGEX REPLACE "((0x..,){20})" "\\1\n  " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp" "/* Generated from the embedded Python sources; do not edit. */\n"
                          "const char ${SYMBOL}[] = {\n  ${bytes}0x00};\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
