# Shared compile settings and small helpers for the project's targets.
#
# Each library's headers are reached through an include root of its own,
# build/<preset>/include/<target>/<folder>/Unit.h, made of links to the headers it lists. A target
# sees only its own root and those of the libraries it links, so an include of a folder it does
# not link fails to compile instead of waiting for scripts/check-layering.py to find it.

add_library(tavrel_options INTERFACE)
target_compile_options(tavrel_options INTERFACE -Wall -Wextra)
target_compile_definitions(tavrel_options INTERFACE
    QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER
    TAVREL_VERSION="${PROJECT_VERSION}")

# A program records only the shared libraries it calls into: each one recorded is loaded and
# relocated at every start, whatever the static libraries' link interfaces list. (Debian's GCC
# does this by default; Clang does not.) The sanitizer runtimes keep the linker's default.
if(NOT TAVREL_SANITIZE)
    target_link_options(tavrel_options INTERFACE LINKER:--as-needed)
endif()

if(TAVREL_SANITIZE)
    set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_compile_options(tavrel_options INTERFACE ${_san})
    target_link_options(tavrel_options INTERFACE ${_san})
endif()

if(TAVREL_BUILD_FUZZ)
    # Coverage instrumentation for everything the fuzzers link.
    target_compile_options(tavrel_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# tavrel_add_library(<target> [QT_WIDGETS] SOURCES ... [LIBS ...])
# One static library per source folder; headers are included as "folder/Unit.h". The headers
# in SOURCES (those of sub-folders that are no library of their own, such as app/areas, too)
# are the library's include root, public to whatever links it.
function(tavrel_add_library target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${target} STATIC ${ARG_SOURCES})
    tavrel_header_root(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PUBLIC tavrel_options ${ARG_LIBS})
endfunction()

# tavrel_header_root(<target> <sources>...): links each header of <sources> into
# include/<target>/<folder of the calling CMakeLists.txt below src/> and adds that root
# publicly. Links, not copies: an edited header rebuilds what includes it.
function(tavrel_header_root target)
    file(RELATIVE_PATH _folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
    set(_root ${CMAKE_BINARY_DIR}/include/${target})
    # Made anew at each configure, so a header moved or removed leaves nothing behind.
    file(REMOVE_RECURSE ${_root})
    foreach(_source IN LISTS ARGN)
        if(_source MATCHES "\\.(h|hpp)$")
            cmake_path(ABSOLUTE_PATH _source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                OUTPUT_VARIABLE _header)
            set(_link ${_root}/${_folder}/${_source})
            cmake_path(GET _link PARENT_PATH _dir)
            file(MAKE_DIRECTORY ${_dir})
            file(CREATE_LINK ${_header} ${_link} SYMBOLIC)
        endif()
    endforeach()
    target_include_directories(${target} PUBLIC ${_root})
    set_target_properties(${target} PROPERTIES TAVREL_HEADER_ROOT ${_root})
endfunction()

# tavrel_add_test(<target> [GUI] SOURCES ... [LIBS ...])
# A GoogleTest executable discovered by CTest. GUI tests get a QApplication, the others a
# QCoreApplication; every test runs with the offscreen platform so no display is needed.
function(tavrel_add_test target)
    cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    if(ARG_GUI)
        set(_main tavrel_testmain_gui)
    else()
        set(_main tavrel_testmain)
    endif()
    target_link_libraries(${target} PRIVATE ${_main} tavrel_testsupport ${ARG_LIBS})
    # Test names are the GoogleTest names: parameterised cases name themselves, and no
    # printout of a parameter becomes part of a name (typed suites show their type). The
    # German locale of the locale tests is compiled once per run by the fixture of
    # tests/CMakeLists.txt.
    gtest_discover_tests(${target}
        NO_PRETTY_VALUES
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        # Properties pass as a flat list here: a value holds no ";" (a second variable in
        # ENVIRONMENT would be read as a property name and swallow the properties after it).
        # Leak detection is on by default in sanitizer builds.
        PROPERTIES
            FIXTURES_REQUIRED TavrelTestLocale
            ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()

# tavrel_add_fuzzer(<target> SOURCES ... [LIBS ...]): a libFuzzer target (TAVREL_BUILD_FUZZ).
function(tavrel_add_fuzzer target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT TAVREL_BUILD_FUZZ)
        return()
    endif()
    add_executable(${target} ${ARG_SOURCES})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
endfunction()

# tavrel_ship_beside(<target>): the files the program finds beside itself (the demo database,
# Data/dbdemos.db3, and the help page, help/index.html), made at build time into the folder of
# the target's executable.
function(tavrel_ship_beside target)
    get_target_property(_dir ${target} BINARY_DIR)
    set(_demo ${_dir}/Data/dbdemos.db3)
    add_custom_command(OUTPUT ${_demo}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}/Data
        COMMAND tavrel_make_database ${TAVREL_DEMO_SCRIPT} ${_demo}
        DEPENDS tavrel_make_database ${TAVREL_DEMO_SCRIPT}
        COMMENT "Making the demo database beside ${target}"
        VERBATIM)
    set(_help ${_dir}/help/index.html)
    add_custom_command(OUTPUT ${_help}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}/help
        COMMAND tavrel_make_help ${TAVREL_HELP_TEMPLATE} ${_help}
        DEPENDS tavrel_make_help ${TAVREL_HELP_TEMPLATE}
        COMMENT "Making the help page beside ${target}"
        VERBATIM)
    add_custom_target(${target}_shipped_files DEPENDS ${_demo} ${_help})
    add_dependencies(${target} ${target}_shipped_files)
endfunction()
