# tarvos_prelude_inc(<output>): the custom command that embeds the Lua prelude sources into <output> (an .inc
# file of char arrays, see embed.cmake). Included by the script environment's build and by the fuzz build.
set(TARVOS_PRELUDE_DIR ${CMAKE_CURRENT_LIST_DIR})
function(tarvos_prelude_inc output)
    set(texts PreludeEnv=env PreludeLanguage=language PreludeBasetypes=basetypes PreludeVector3f=vector3f
              PreludeColor4f=color4f)
    set(args)
    set(files)
    foreach(text ${texts})
        string(REPLACE "=" ";" parts ${text})
        list(GET parts 0 name)
        list(GET parts 1 file)
        set(path ${TARVOS_PRELUDE_DIR}/${file}.lua)
        list(APPEND args ${name}=${path})
        list(APPEND files ${path})
    endforeach()
    string(REPLACE ";" "\\;" list "${args}")
    add_custom_command(OUTPUT ${output}
                       COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} "-DTEXTS=${list}" -P ${TARVOS_PRELUDE_DIR}/embed.cmake
                       DEPENDS ${files} ${TARVOS_PRELUDE_DIR}/embed.cmake
                       COMMENT "Embedding the Lua prelude")
endfunction()
