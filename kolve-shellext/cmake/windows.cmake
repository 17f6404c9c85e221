# The Windows part of the shell extension: the COM server DLL and the program
# that tests it under wine. Everything links its runtime statically so the
# DLL needs nothing beside itself.

# nlohmann-json is header-only: hand the cross compiler just its directory,
# not the build machine's whole /usr/include.
find_path(KOLVE_NLOHMANN_JSON_ROOT nlohmann/json.hpp PATHS /usr/include
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(KOLVE_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third-party-include)
file(MAKE_DIRECTORY ${KOLVE_THIRD_PARTY_INCLUDE})
if(NOT EXISTS ${KOLVE_THIRD_PARTY_INCLUDE}/nlohmann)
  file(CREATE_LINK ${KOLVE_NLOHMANN_JSON_ROOT}/nlohmann ${KOLVE_THIRD_PARTY_INCLUDE}/nlohmann SYMBOLIC)
endif()

set(KOLVE_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)

add_library(kolve_shellext_core STATIC ${KOLVE_SHELLEXT_CORE_SOURCES})
target_include_directories(kolve_shellext_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_include_directories(kolve_shellext_core SYSTEM PUBLIC ${KOLVE_THIRD_PARTY_INCLUDE})
target_compile_definitions(kolve_shellext_core PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)

file(GLOB KOLVE_SHELLEXT_COM_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/com/*.cpp)
add_library(kolve_shellext SHARED ${KOLVE_SHELLEXT_COM_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/kolve_shellext.def)
set_target_properties(kolve_shellext PROPERTIES PREFIX "" OUTPUT_NAME kolve_shellext)
target_link_options(kolve_shellext PRIVATE ${KOLVE_STATIC_RUNTIME})
target_link_libraries(kolve_shellext PRIVATE kolve_shellext_core ole32 windowscodecs gdi32 uuid)

add_executable(kolve_shellext_wine_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/com_server_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/png_writer.cpp)
target_include_directories(kolve_shellext_wine_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
target_compile_definitions(kolve_shellext_wine_test PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
target_link_options(kolve_shellext_wine_test PRIVATE ${KOLVE_STATIC_RUNTIME} -municode)
target_link_libraries(kolve_shellext_wine_test PRIVATE ole32 shlwapi gdi32 uuid)
add_dependencies(kolve_shellext_wine_test kolve_shellext)
