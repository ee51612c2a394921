# cmake -DBUILD_DIR=... -DINSTALL_PREFIX=... -DPLUGIN_SUBDIR=... -DDESTDIR_ROOT=... -P CheckInstall.cmake
#
# Runs "cmake --install" with DESTDIR set and checks: both plugin libraries in
# QGIS's plugin folder below the prefix, as real files (QGIS passes over
# links) that export the plugin entry points, and the example installation
# settings under share/.

file(REMOVE_RECURSE "${DESTDIR_ROOT}")
set(ENV{DESTDIR} "${DESTDIR_ROOT}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${output}")
endif()

set(root "${DESTDIR_ROOT}${INSTALL_PREFIX}")
foreach(library libkv4qgis.so libortelkit.so)
    set(path "${root}/${PLUGIN_SUBDIR}/${library}")
    if(NOT EXISTS "${path}" OR IS_SYMLINK "${path}" OR IS_DIRECTORY "${path}")
        message(FATAL_ERROR "missing or not a file: ${path}")
    endif()
    execute_process(COMMAND nm -D --defined-only "${path}" OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "nm failed on ${path}")
    endif()
    foreach(symbol classFactory name description category version icon type unload)
        if(NOT symbols MATCHES "[ \t]T ${symbol}\n")
            message(FATAL_ERROR "${library} does not export ${symbol}")
        endif()
    endforeach()
endforeach()

set(ini "${root}/share/kv4qgis/KV4QGIS.ini")
if(NOT EXISTS "${ini}")
    message(FATAL_ERROR "missing: ${ini}")
endif()
file(STRINGS "${ini}" install_path REGEX "^InstallPath=")
if(NOT install_path)
    message(FATAL_ERROR "${ini} has no InstallPath")
endif()

# Nothing else: no test programs, benchmarks or static libraries.
file(GLOB_RECURSE installed RELATIVE "${root}" "${root}/*")
list(LENGTH installed count)
if(NOT count EQUAL 3)
    message(FATAL_ERROR "expected three files, installed: ${installed}")
endif()
message(STATUS "installed below ${root}: ${installed}")
