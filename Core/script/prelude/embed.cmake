# cmake -DOUTPUT=<file.inc> -DTEXTS=<Name>=<file>;... -P embed.cmake
# Writes each text file as a terminated char array named after it, for the program to include.
set(content "// Made by the build from the prelude sources; edit those.\n")
foreach(pair ${TEXTS})
    string(REPLACE "=" ";" parts "${pair}")
    list(GET parts 0 name)
    list(GET parts 1 file)
    file(READ "${file}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
    string(APPEND content "constexpr char ${name}[] = {${bytes}0};\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "${content}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
