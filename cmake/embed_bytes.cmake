# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P embed_bytes.cmake: writes the bytes of INPUT as the
# C++ array SYMBOL (u8) and its size SYMBOL_size (u32).
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}
     "// Written by the build from ${INPUT}.\n#include \"Core/base/Types.h\"\n\n"
     "extern const u8 ${SYMBOL}[];\nextern const u32 ${SYMBOL}_size;\n\n"
     "alignas(4) const u8 ${SYMBOL}[] = {\n    ${bytes}\n};\nconst u32 ${SYMBOL}_size = ${size};\n")
