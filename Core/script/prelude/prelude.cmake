# tarvos_embed_prelude(<output variable>): the build step that embeds the Lua prelude's source files into
# script_Prelude.inc in the current binary folder; the variable receives that file's path. Used by the
# script library and by the fuzz targets' build of the core.
function(tarvos_embed_prelude out)
    set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
    set(texts PreludeEnv=env PreludeLanguage=language PreludeBasetypes=basetypes PreludeVector3f=vector3f
              PreludeColor4f=color4f)
    set(args)
    set(files)
    foreach(text ${texts})
        string(REPLACE "=" ";" parts ${text})
        list(GET parts 0 name)
        list(GET parts 1 file)
        list(APPEND args ${name}=${dir}/${file}.lua)
        list(APPEND files ${dir}/${file}.lua)
    endforeach()
    set(inc ${CMAKE_CURRENT_BINARY_DIR}/script_Prelude.inc)
    string(REPLACE ";" "\\;" list "${args}")
    add_custom_command(OUTPUT ${inc}
                       COMMAND ${CMAKE_COMMAND} -DOUTPUT=${inc} "-DTEXTS=${list}" -P ${dir}/embed.cmake
                       DEPENDS ${files} ${dir}/embed.cmake
                       COMMENT "Embedding the Lua prelude")
    set(${out} ${inc} PARENT_SCOPE)
endfunction()
