# Finds the QGIS 3 core and gui libraries and their headers.
#
# Defines the imported targets QGIS::Core and QGIS::Gui and the variables
# QGIS_FOUND, QGIS_INCLUDE_DIR, QGIS_CORE_LIBRARY, QGIS_GUI_LIBRARY,
# QGIS_VERSION, QGIS_VERSION_MAJOR_MINOR and QGIS_VERSION_NEXT_MINOR, and
# where QGIS was installed and looks for its plugins: QGIS_PREFIX_PATH
# (/usr on Debian), QGIS_PLUGIN_SUBDIR (lib/qgis/plugins) and QGIS_PLUGIN_DIR.

find_path(QGIS_INCLUDE_DIR
    NAMES qgis.h qgsconfig.h
    PATHS /usr/include/qgis /usr/local/include/qgis
    PATH_SUFFIXES qgis)

find_library(QGIS_CORE_LIBRARY NAMES qgis_core PATHS /usr/lib /usr/local/lib)
find_library(QGIS_GUI_LIBRARY NAMES qgis_gui PATHS /usr/lib /usr/local/lib)

if(QGIS_INCLUDE_DIR AND EXISTS "${QGIS_INCLUDE_DIR}/qgsconfig.h")
    file(STRINGS "${QGIS_INCLUDE_DIR}/qgsconfig.h" _qgis_version_line
         REGEX "^#define VERSION_INT [0-9]+")
    string(REGEX REPLACE "^#define VERSION_INT ([0-9]+).*" "\\1" _qgis_version_int "${_qgis_version_line}")
    math(EXPR _major "${_qgis_version_int} / 10000")
    math(EXPR _minor "(${_qgis_version_int} / 100) % 100")
    math(EXPR _patch "${_qgis_version_int} % 100")
    set(QGIS_VERSION "${_major}.${_minor}.${_patch}")
    set(QGIS_VERSION_MAJOR_MINOR "${_major}.${_minor}")
    math(EXPR _next_minor "${_minor} + 1")
    set(QGIS_VERSION_NEXT_MINOR "${_major}.${_next_minor}")

    # QGIS's own build records its prefix and plugin folder in qgsconfig.h.
    file(STRINGS "${QGIS_INCLUDE_DIR}/qgsconfig.h" _qgis_prefix_line REGEX "^#define CMAKE_INSTALL_PREFIX ")
    string(REGEX REPLACE "^#define CMAKE_INSTALL_PREFIX \"([^\"]*)\".*" "\\1" QGIS_PREFIX_PATH "${_qgis_prefix_line}")
    file(STRINGS "${QGIS_INCLUDE_DIR}/qgsconfig.h" _qgis_plugin_line REGEX "^#define QGIS_PLUGIN_SUBDIR ")
    string(REGEX REPLACE "^#define QGIS_PLUGIN_SUBDIR \"([^\"]*)\".*" "\\1" QGIS_PLUGIN_SUBDIR "${_qgis_plugin_line}")
endif()
if(NOT QGIS_PREFIX_PATH)
    set(QGIS_PREFIX_PATH /usr)
endif()
if(NOT QGIS_PLUGIN_SUBDIR)
    set(QGIS_PLUGIN_SUBDIR lib/qgis/plugins)
endif()
set(QGIS_PLUGIN_DIR "${QGIS_PREFIX_PATH}/${QGIS_PLUGIN_SUBDIR}")

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(QGIS
    REQUIRED_VARS QGIS_INCLUDE_DIR QGIS_CORE_LIBRARY QGIS_GUI_LIBRARY
    VERSION_VAR QGIS_VERSION)

if(QGIS_FOUND AND NOT TARGET QGIS::Core)
    add_library(QGIS::Core SHARED IMPORTED)
    set_target_properties(QGIS::Core PROPERTIES
        IMPORTED_LOCATION "${QGIS_CORE_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${QGIS_INCLUDE_DIR}"
        INTERFACE_COMPILE_DEFINITIONS "_USE_MATH_DEFINES")
    add_library(QGIS::Gui SHARED IMPORTED)
    set_target_properties(QGIS::Gui PROPERTIES
        IMPORTED_LOCATION "${QGIS_GUI_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${QGIS_INCLUDE_DIR}"
        INTERFACE_LINK_LIBRARIES QGIS::Core)
endif()

mark_as_advanced(QGIS_INCLUDE_DIR QGIS_CORE_LIBRARY QGIS_GUI_LIBRARY)
