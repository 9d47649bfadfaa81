# The build rules for packages, included by the top-level CMakeLists.txt before any folder so that every folder
# can build one.

# tarvos_package(<target> <output> [SHIPPED] [REFERENCES package...] RECORDS class:name:file[:version[:flags]]...)
# builds a package with tp25pack as part of the build; files are relative to the calling folder. SHIPPED marks a
# package the program loads (built from data/ or embedded in the program): the shader lint checks every vertex
# program and fragment shader of those (the PACKAGES property of tarvos_shipped_packages).
add_custom_target(tarvos_shipped_packages)
function(tarvos_package target output)
    cmake_parse_arguments(P "SHIPPED" "" "REFERENCES;RECORDS" ${ARGN})
    set(args)
    set(files)
    foreach(reference ${P_REFERENCES})
        list(APPEND args -r ${reference})
    endforeach()
    foreach(record ${P_RECORDS})
        string(REPLACE ":" ";" parts ${record})
        list(GET parts 2 file)
        cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
        list(REMOVE_AT parts 2)
        list(INSERT parts 2 ${file})
        list(JOIN parts ":" record)
        list(APPEND args ${record})
        list(APPEND files ${file})
    endforeach()
    # VERBATIM: resource names may hold characters the shell would take (the debug-draw package's "DD'pc").
    add_custom_command(OUTPUT ${output} COMMAND tp25pack ${output} ${args} DEPENDS tp25pack ${files}
                       COMMENT "Building package ${output}" VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${output})
    if(P_SHIPPED)
        set_property(TARGET tarvos_shipped_packages APPEND PROPERTY PACKAGES ${output})
    endif()
endfunction()

# tarvos_builtin_package(<library> <symbol> RECORDS class:name:file...) builds the package <symbol>.tp25 with
# tp25pack (SHIPPED, so the shader lint checks it) and compiles it into the library as the byte array
#     extern const u8 <symbol>[];  extern const u32 <symbol>_size;
# for a module that loads its own package from memory (ResourceCache::load_builtin_package).
function(tarvos_builtin_package library symbol)
    cmake_parse_arguments(P "" "" "RECORDS" ${ARGN})
    set(package ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.tp25)
    # Not <symbol>.cpp: a package is found by its name with any extension.
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${symbol}_bytes.cpp)
    tarvos_package(${symbol}_package ${package} SHIPPED RECORDS ${P_RECORDS})
    add_custom_command(OUTPUT ${source}
                       COMMAND ${CMAKE_COMMAND} -DINPUT=${package} -DOUTPUT=${source} -DSYMBOL=${symbol}
                               -P ${TARVOS_CMAKE_DIR}/embed_bytes.cmake
                       DEPENDS ${package} ${TARVOS_CMAKE_DIR}/embed_bytes.cmake
                       COMMENT "Embedding ${symbol}.tp25")
    target_sources(${library} PRIVATE ${source})
endfunction()
