# SPDX-License-Identifier: Apache-2.0
# libwhorlix: the core layers and the public API over them (include/whorlix, src/lib) in one shared
# library with a versioned SONAME, its CMake package (find_package(Whorlix), target Whorlix::whorlix) and
# its pkg-config file (whorlix.pc).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

configure_file(${PROJECT_SOURCE_DIR}/include/whorlix/Version.h.in ${PROJECT_BINARY_DIR}/include/whorlix/Version.h
               @ONLY)

# The public API is a layer of its own, over the operations.
whorlix_core_library(whorlix_api lib src/lib whorlix_operations)
target_include_directories(whorlix_api_objects PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_BINARY_DIR}/include)

add_library(whorlix SHARED)
add_library(Whorlix::whorlix ALIAS whorlix)
get_property(layers GLOBAL PROPERTY WHORLIX_CORE_LAYERS)
target_link_libraries(whorlix PRIVATE ${layers})
target_include_directories(whorlix PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                          $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
                                          $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(whorlix PUBLIC cxx_std_20)
set_target_properties(whorlix PROPERTIES VERSION ${WHORLIX_ABI_VERSION}.${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
                                         SOVERSION ${WHORLIX_ABI_VERSION} EXPORT_NAME whorlix)
# The public API's symbols carry the version WHORLIX_1; every other symbol of the library is exported for
# the programs of this tree alone, under WHORLIX_PRIVATE_<version>, so that a program outside it that
# reaches one fails to load with the next release rather than misbehave (see whorlix.map).
set(map ${PROJECT_BINARY_DIR}/whorlix.map)
configure_file(${PROJECT_SOURCE_DIR}/cmake/whorlix.map.in ${map} @ONLY)
target_link_options(whorlix PRIVATE -Wl,--version-script=${map} -Wl,-Bsymbolic-functions -Wl,--no-undefined)
set_property(TARGET whorlix APPEND PROPERTY LINK_DEPENDS ${map})

install(TARGETS whorlix EXPORT WhorlixTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/whorlix DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT development FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/include/whorlix/Version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/whorlix
        COMPONENT development)

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Whorlix)
install(EXPORT WhorlixTargets NAMESPACE Whorlix:: DESTINATION ${config_dir} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/WhorlixConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/WhorlixConfig.cmake INSTALL_DESTINATION ${config_dir})
# Programs built against one ABI run with any later library of the same one.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/WhorlixConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/WhorlixConfig.cmake ${PROJECT_BINARY_DIR}/WhorlixConfigVersion.cmake
        DESTINATION ${config_dir} COMPONENT development)

# Relative to the file itself, so that an installation moved elsewhere (or made with --prefix) holds.
file(RELATIVE_PATH WHORLIX_PC_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" WHORLIX_PC_PREFIX "${WHORLIX_PC_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/whorlix.pc.in ${PROJECT_BINARY_DIR}/whorlix.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/whorlix.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)

# The API reference, from the public headers' comments: cmake --build BUILD --target whorlix_api_reference.
find_package(Doxygen QUIET)
if(DOXYGEN_FOUND)
  set(DOXYGEN_PROJECT_NAME Whorlix)
  set(DOXYGEN_PROJECT_NUMBER ${PROJECT_VERSION})
  set(DOXYGEN_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/api-reference)
  set(DOXYGEN_GENERATE_LATEX NO)
  set(DOXYGEN_EXTRACT_ALL YES)
  set(DOXYGEN_WARN_AS_ERROR YES)
  set(DOXYGEN_STRIP_FROM_PATH ${PROJECT_SOURCE_DIR}/include ${PROJECT_BINARY_DIR}/include)
  set(DOXYGEN_EXCLUDE_SYMBOLS "*::State")
  doxygen_add_docs(whorlix_api_reference ${PROJECT_SOURCE_DIR}/include/whorlix
                   ${PROJECT_BINARY_DIR}/include/whorlix/Version.h
                   COMMENT "The library's API reference, in ${PROJECT_BINARY_DIR}/api-reference/html")
endif()
