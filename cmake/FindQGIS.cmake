# Finds the QGIS 3 core and gui libraries and their headers.
#
# Defines the imported targets QGIS::Core and QGIS::Gui and the variables
# QGIS_FOUND, QGIS_INCLUDE_DIR, QGIS_CORE_LIBRARY, QGIS_GUI_LIBRARY and
# QGIS_VERSION.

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
endif()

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
