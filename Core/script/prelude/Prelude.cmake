# tarvos_embed_prelude(<out_var>): the rule that embeds the Lua prelude (kept as source files beside this
# one) into script_Prelude.inc in the current binary folder; <out_var> names the generated file. The engine's
# build and the fuzz build both use it.
set(TARVOS_PRELUDE_DIR ${CMAKE_CURRENT_LIST_DIR})
function(tarvos_embed_prelude out_var)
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
    set(inc ${CMAKE_CURRENT_BINARY_DIR}/script_Prelude.inc)
    string(REPLACE ";" "\\;" list_arg "${args}")
    add_custom_command(OUTPUT ${inc}
                       COMMAND ${CMAKE_COMMAND} -DOUTPUT=${inc} "-DTEXTS=${list_arg}"
                               -P ${TARVOS_PRELUDE_DIR}/embed.cmake
                       DEPENDS ${files} ${TARVOS_PRELUDE_DIR}/embed.cmake
                       COMMENT "Embedding the Lua prelude")
    set(${out_var} ${inc} PARENT_SCOPE)
endfunction()
