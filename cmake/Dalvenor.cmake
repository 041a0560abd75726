# Shared build rules. Each source folder globs its own files so that adding a file needs no CMake edit.

set(DV_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)
# Clang's -Wall also flags a member that hides a base's overloads, which the forms do on purpose (a form's
# own DoDataRequest with more arguments); GCC leaves that out of -Wall as well.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND DV_WARNINGS -Wno-overloaded-virtual)
endif()

if(DV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The test build (./run test) keeps warnings at zero: any warning fails it. Release and bench builds only
  # warn, so that a newer compiler's new warning does not stop a user's build.
  add_compile_options(-Werror)
  # Line tables and function names only: the sanitizers' reports still give every frame's file and line,
  # and the compiler writes a quarter less. Local variables are for a debugger build (-DDV_SANITIZE=OFF).
  add_compile_options(-g1)
endif()

# A program of the shared client (DV_SHARED_CLIENT, dv_share_client below) links it again only when its own
# objects change: a change of the client that its headers do not show (and a header change recompiles the
# program's sources) leaves the program as it was, so one changed source of the client links one library.
if(DV_SHARED_CLIENT)
  set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
endif()

# Batches (DV_UNITY_BUILD): the sources of one target are compiled a few at a time as one unit, so that the
# standard, Qt and project headers are parsed and their inline functions compiled once per batch instead of
# once per source. Every file-local name in a folder is unique in it; a source that cannot share a unit
# sets SKIP_UNITY_BUILD_INCLUSION.
if(DV_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
  # In a batch every source but the batch's own file counts as a header for GCC's warning, so it would
  # flag each fixture of an anonymous namespace that a test derives its cases from.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endif()

# Sources compiled alone in the batched build: each defines a file-local name (given) that a source
# before it in its folder defines too. A new clash shows as "redefinition of" in a batch
# (.../Unity/unity_N_cxx.cxx): rename the name where that is small, else list the later source here.
set(DV_UNITY_ALONE
  Client/edit/TClientEditLayout.cpp             # Marker, Tag
)

# Sources that Clang compiles as C++17, each alone: qpdf's JSON.hh holds a vector of its own class, whose
# destructor Clang 14 cannot instantiate in C++20 against GCC 12's standard library.
set(DV_CLANG_CXX17
  Platform/pdf/PdfPostProcess.cpp
  tests/Client/reports/PdfEncryption.cpp
)

# Marks DV_UNITY_ALONE (and for Clang DV_CLANG_CXX17) in the folders whose targets compile them (called
# once, after every folder). A Client folder's library is made in Client/, every other target in its
# sources' own folder.
# dv_source_target_folder(FILE OUT): the folder whose targets compile FILE, empty for a folder the build does
# not add (tests without DV_TESTS).
function(dv_source_target_folder file out)
  get_filename_component(dir "${file}" DIRECTORY)
  if(dir MATCHES "^Client/[^/]+$")
    set(dir Client)
  endif()
  if(dir MATCHES "^tests/" AND NOT DV_TESTS)
    set(dir "")
  endif()
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

function(dv_mark_unity_alone)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    foreach(file ${DV_CLANG_CXX17})
      dv_source_target_folder("${file}" dir)
      if(dir STREQUAL "")
        continue()
      endif()
      set_property(SOURCE "${PROJECT_SOURCE_DIR}/${file}" DIRECTORY "${PROJECT_SOURCE_DIR}/${dir}"
                   APPEND PROPERTY COMPILE_OPTIONS "-std=c++17")
      set_property(SOURCE "${PROJECT_SOURCE_DIR}/${file}" DIRECTORY "${PROJECT_SOURCE_DIR}/${dir}"
                   PROPERTY SKIP_PRECOMPILE_HEADERS ON)
    endforeach()
    list(APPEND DV_UNITY_ALONE ${DV_CLANG_CXX17})
  endif()
  if(NOT DV_UNITY_BUILD)
    return()
  endif()
  foreach(file ${DV_UNITY_ALONE})
    dv_source_target_folder("${file}" dir)
    if(dir STREQUAL "")
      continue()
    endif()
    if(EXISTS "${PROJECT_SOURCE_DIR}/${file}" AND IS_DIRECTORY "${PROJECT_SOURCE_DIR}/${dir}")
      set_source_files_properties("${PROJECT_SOURCE_DIR}/${file}" DIRECTORY "${PROJECT_SOURCE_DIR}/${dir}"
                                  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      if(dir MATCHES "^tests/" AND NOT DV_USE_PCH)
        set_property(SOURCE "${PROJECT_SOURCE_DIR}/${file}" DIRECTORY "${PROJECT_SOURCE_DIR}/${dir}"
                     APPEND PROPERTY COMPILE_OPTIONS "-include;${DV_TEST_PRINTERS}")
      endif()
    endif()
  endforeach()
endfunction()

# Linking and archiving: the test build links some sixty programs against the client's library, each with
# its debug information. lld links them several times faster than the default linker where it is
# installed, and the static libraries are thin archives (the object files stay where they were built and
# the archive names them), so that the library of the whole client is not copied once more on every change.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" DV_HAVE_LLD)
if(DV_HAVE_LLD)
  add_link_options("-fuse-ld=lld")
endif()
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
endforeach()

# Compilers and linkers on huge pages (DV_HUGE_PAGES, on where the kernel gives transparent huge pages only
# to memory that asks for them, its "madvise" setting): a unit touches some 0.4-1.2 GB of fresh memory, and
# on a virtual machine a fault per 4 KB page cost 15-35% of a unit's compiler time. cmake/HugePages.c,
# preloaded into the compilers and linkers that the launchers start, asks for huge pages for every large
# anonymous mapping, and glibc's allocator does the same for its own (glibc.malloc.hugetlb). The objects
# are the same byte for byte, and the compiler cache ignores the two variables, so it still hits.
set(dv_huge_pages_default OFF)
if(EXISTS "/sys/kernel/mm/transparent_hugepage/enabled")
  file(READ "/sys/kernel/mm/transparent_hugepage/enabled" dv_thp_setting)
  if(dv_thp_setting MATCHES "\\[madvise\\]")
    set(dv_huge_pages_default ON)
  endif()
endif()
option(DV_HUGE_PAGES "Compilers and linkers ask for transparent huge pages (cmake/HugePages.c)" ${dv_huge_pages_default})
if(DV_HUGE_PAGES)
  set(dv_huge_pages_lib "${PROJECT_BINARY_DIR}/libdv_hugepages.so")
  set(dv_huge_pages_src "${PROJECT_SOURCE_DIR}/cmake/HugePages.c")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${dv_huge_pages_src}")
  if(NOT EXISTS "${dv_huge_pages_lib}" OR "${dv_huge_pages_src}" IS_NEWER_THAN "${dv_huge_pages_lib}")
    execute_process(COMMAND "${CMAKE_C_COMPILER}" -O2 -shared -fPIC -o "${dv_huge_pages_lib}" "${dv_huge_pages_src}" -ldl
                    RESULT_VARIABLE dv_huge_pages_result OUTPUT_VARIABLE dv_huge_pages_output ERROR_VARIABLE dv_huge_pages_output)
    if(NOT dv_huge_pages_result EQUAL 0)
      message(WARNING "Huge pages for the compilers: cmake/HugePages.c did not build, the build goes on without:\n${dv_huge_pages_output}")
      file(REMOVE "${dv_huge_pages_lib}")
    endif()
  endif()
  if(EXISTS "${dv_huge_pages_lib}")
    set(dv_huge_pages_tunables "glibc.malloc.hugetlb=1")
    if(DEFINED ENV{GLIBC_TUNABLES} AND NOT "$ENV{GLIBC_TUNABLES}" STREQUAL "")
      set(dv_huge_pages_tunables "$ENV{GLIBC_TUNABLES}:${dv_huge_pages_tunables}")
    endif()
    set(dv_huge_pages_env "LD_PRELOAD=${dv_huge_pages_lib}" "GLIBC_TUNABLES=${dv_huge_pages_tunables}")
    foreach(lang C CXX)
      # A launcher that already sets variables (the compiler cache's, CMakeLists.txt) takes these beside its own.
      set(launcher ${CMAKE_${lang}_COMPILER_LAUNCHER})
      list(LENGTH launcher length)
      if(length GREATER 2)
        list(SUBLIST launcher 0 3 head)
      else()
        set(head "")
      endif()
      if(head STREQUAL "${CMAKE_COMMAND};-E;env")
        list(INSERT launcher 3 ${dv_huge_pages_env})
      else()
        list(PREPEND launcher "${CMAKE_COMMAND}" -E env ${dv_huge_pages_env})
      endif()
      set(CMAKE_${lang}_COMPILER_LAUNCHER ${launcher})
      set(CMAKE_${lang}_LINKER_LAUNCHER "${CMAKE_COMMAND}" -E env ${dv_huge_pages_env} ${CMAKE_${lang}_LINKER_LAUNCHER})
    endforeach()
  endif()
endif()

# Precompiled headers (-DDV_PRECOMPILED_HEADERS=ON): each library and test program parses the standard, Qt
# and the most shared project headers once (cmake/pch/<set>.h) instead of in every source. They are off by
# default: GCC's precompiled header of these sets is some 170-240 MB, and reading it into every compiler
# costs more system time than the parsing saves (docs/architecture.md, Build time). Sources include what
# they use either way. A program of one source gains nothing and gets none.
if(DV_PRECOMPILED_HEADERS AND NOT CMAKE_DISABLE_PRECOMPILE_HEADERS)
  set(DV_USE_PCH ON)
else()
  set(DV_USE_PCH OFF)
endif()

function(dv_precompile target set)
  if(DV_USE_PCH)
    target_precompile_headers(${target} PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/pch/${set}.h>")
  endif()
endfunction()

# The batched sanitizer build under Clang shares one precompiled header among the targets of a set (the
# client's folders below the session, those above, the client's test programs, the other test programs):
# Clang reads of it only what a unit uses, which saves a quarter of a batch's compile, and it is written
# once instead of once per target (Build time in docs/architecture.md). The first target of a set writes
# it; a later one may define more (the Qt modules it adds), not other values.
if(NOT DV_USE_PCH AND DV_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT CMAKE_DISABLE_PRECOMPILE_HEADERS)
  set(DV_SHARED_PCH ON)
else()
  set(DV_SHARED_PCH OFF)
endif()

function(dv_shared_precompile target set)
  if(DV_SHARED_PCH)
    dv_reuse_precompile(${target} ${set})
  else()
    dv_precompile(${target} ${set})
  endif()
endfunction()

# The set's one precompiled header for target: the set's first target writes it, the others reuse it.
function(dv_reuse_precompile target set)
  get_property(first GLOBAL PROPERTY DV_SHARED_PCH_${set})
  if(first)
    target_precompile_headers(${target} REUSE_FROM ${first})
  else()
    set_property(GLOBAL PROPERTY DV_SHARED_PCH_${set} ${target})
    target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/pch/${set}.h>")
  endif()
endfunction()

# The set for a target from the libraries it links: Widgets.h where Qt Widgets is linked, else Core.h.
function(dv_precompile_for_libs target)
  if("Qt6::Widgets" IN_LIST ARGN OR "Qt6::WebEngineWidgets" IN_LIST ARGN)
    dv_precompile(${target} Widgets)
  else()
    dv_precompile(${target} Core)
  endif()
endfunction()

# Sources of one folder (not recursive), headers included so IDEs list them.
function(dv_folder_sources out dir)
  file(GLOB srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# One static library per Platform folder: dv_platform_<name>.
function(dv_platform_library name)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  dv_folder_sources(srcs "${CMAKE_CURRENT_SOURCE_DIR}")
  add_library(dv_platform_${name} STATIC ${srcs})
  target_include_directories(dv_platform_${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_compile_options(dv_platform_${name} PRIVATE ${DV_WARNINGS})
  target_link_libraries(dv_platform_${name} PUBLIC ${A_LIBS})
  set_target_properties(dv_platform_${name} PROPERTIES AUTOMOC ON)
  dv_precompile_for_libs(dv_platform_${name} ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY DV_PLATFORM_LIBS dv_platform_${name})
endfunction()

# One object library per Client folder; Client/CMakeLists.txt combines them.
function(dv_client_folder name)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  dv_folder_sources(srcs "${CMAKE_CURRENT_SOURCE_DIR}/${name}")
  if(NOT srcs)
    return()
  endif()
  add_library(dv_client_${name} OBJECT ${srcs})
  target_include_directories(dv_client_${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_compile_options(dv_client_${name} PRIVATE ${DV_WARNINGS})
  target_link_libraries(dv_client_${name} PUBLIC ${A_LIBS})
  set_target_properties(dv_client_${name} PROPERTIES AUTOMOC ON)
  # The folders below the session may not include the data module (scripts/check-includes).
  if(name STREQUAL "helpers" OR name STREQUAL "transport")
    dv_shared_precompile(dv_client_${name} Client)
  else()
    dv_shared_precompile(dv_client_${name} Session)
  endif()
  set_property(GLOBAL APPEND PROPERTY DV_CLIENT_FOLDERS dv_client_${name})
endfunction()

# The environment of every test run, the listing of the cases after the build included: the offscreen
# platform and the sanitizers' options with the suppressions of known library leaks. Freed memory stays
# with the process (allocator_release_to_os_interval_ms=-1): handing it back to the system cost a sixth of
# a stand-in case's time and finds nothing.
set(DV_TEST_ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:allocator_release_to_os_interval_ms=-1:suppressions=${PROJECT_SOURCE_DIR}/tests/support/asan.supp"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
# Gtest's printers for Qt values, which every test source must see before gtest prints one.
set(DV_TEST_PRINTERS "${PROJECT_SOURCE_DIR}/tests/support/QtPrinters.h")
# A case's entry only shows its result file; the smallest program does it, as it runs some five hundred times.
find_program(DV_CAT cat REQUIRED)

# The number a list of "<folder>=<number>" entries gives the folder, or the default.
function(dv_folder_setting out folder default)
  set(value ${default})
  foreach(entry ${ARGN})
    if(entry MATCHES "^${folder}=([0-9]+)$")
      set(value ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# One GoogleTest executable per tests/ folder. CTest knows the folder (one run of the executable) and
# each of its cases as <folder>/<Suite>.<Case>, which reads its result from that run (scripts/gtest-cases):
# a failure names its case, and the executable still starts once.
function(dv_test_folder)
  cmake_parse_arguments(A "PLAIN" "" "LIBS" ${ARGN})
  dv_folder_sources(srcs "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT srcs)
    return()
  endif()
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" "_" name "test_${rel}")
  add_executable(${name} ${srcs})
  # The Qt printers reach every test source: through the precompiled header (Tests.h), or forced in. Only
  # into the test sources: forced into the target, they would also make a unit of its empty moc file.
  target_compile_options(${name} PRIVATE ${DV_WARNINGS})
  if(NOT DV_USE_PCH)
    if(DV_UNITY_BUILD)
      # A source compiled alone gets them in dv_mark_unity_alone.
      set_target_properties(${name} PROPERTIES UNITY_BUILD_CODE_BEFORE_INCLUDE "#include \"${DV_TEST_PRINTERS}\"")
    else()
      list(FILTER srcs INCLUDE REGEX "\\.cpp$")
      set_source_files_properties(${srcs} PROPERTIES COMPILE_OPTIONS "-include;${DV_TEST_PRINTERS}")
    endif()
  endif()
  target_link_libraries(${name} PRIVATE dv_testsupport ${A_LIBS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  if("dv_client" IN_LIST A_LIBS)
    set(pch ClientTests)
  else()
    set(pch Tests)
  endif()
  dv_shared_precompile(${name} ${pch})
  if(DV_SHARED_PCH)
    # Qt Test defines each program's own folders, which no test reads: undefined, they cannot differ from
    # the shared header's.
    target_compile_options(${name} PRIVATE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
  endif()

  set(cases_tool "${PROJECT_SOURCE_DIR}/scripts/gtest-cases")
  set(results "${CMAKE_CURRENT_BINARY_DIR}/results")
  set(cases_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_cases.cmake")
  dv_folder_setting(shards "${rel}" 1 ${DV_TEST_SHARDS})
  # CTest starts the costliest first; until it has timed a run of its own, it goes by DV_TEST_COSTS.
  dv_folder_setting(cost "${rel}" 0 ${DV_TEST_COSTS})
  add_test(NAME ${rel} COMMAND Python3::Interpreter "${cases_tool}" run $<TARGET_FILE:${name}> "${results}" ${shards})
  set_tests_properties(${rel} PROPERTIES ENVIRONMENT "${DV_TEST_ENVIRONMENT}" TIMEOUT 900
                       FIXTURES_SETUP ${rel} LABELS ${rel} COST ${cost})
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E env ${DV_TEST_ENVIRONMENT}
            "${Python3_EXECUTABLE}" "${cases_tool}" list $<TARGET_FILE:${name}> ${rel} "${results}" "${cases_file}"
            "${DV_CAT}"
    BYPRODUCTS "${cases_file}"
    VERBATIM)
  # A change of the tool writes the entries again.
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${cases_tool}")
  # Read by CTest; until the first build the folder's run stands alone.
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  file(WRITE "${include_file}" "if(EXISTS \"${cases_file}\")\n  include(\"${cases_file}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# Each bench/<path>/<Name>.cpp is one Google Benchmark program bench_<path>_<Name> (bench/ mirrors the
# source tree: bench/Platform/data/DataSetBench.cpp is bench_Platform_data_DataSetBench).
function(dv_bench_programs)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/bench/*.cpp")
  list(SORT srcs)
  # The programs share their flags, so one precompiled header serves them all. Clang reads of it only what
  # a program uses, which takes a benchmark's compile in the sanitizer build from some 5.5 s to 1.9 s, so
  # under Clang they always get it; GCC loads the whole file each time (Build time in docs/architecture.md).
  set(bench_pch ${DV_USE_PCH})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT CMAKE_DISABLE_PRECOMPILE_HEADERS)
    set(bench_pch ON)
  endif()
  foreach(src ${srcs})
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/bench" "${src}")
    string(REGEX REPLACE "\\.cpp$" "" rel "${rel}")
    string(REPLACE "/" "_" name "bench_${rel}")
    add_executable(${name} ${src})
    target_compile_options(${name} PRIVATE ${DV_WARNINGS})
    target_link_libraries(${name} PRIVATE benchmark::benchmark dv_client)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bench")
    if(bench_pch)
      dv_reuse_precompile(${name} Bench)
    endif()
  endforeach()
  # ./run bench runs every program in that folder: one whose source moved or went must not linger there.
  file(GLOB built "${PROJECT_BINARY_DIR}/bench/bench_*")
  foreach(program ${built})
    get_filename_component(program_name "${program}" NAME)
    if(NOT TARGET ${program_name})
      file(REMOVE "${program}")
    endif()
  endforeach()
endfunction()

# The shared client (DV_SHARED_CLIENT, called once, after every folder): dv_client is one shared library that
# holds the client's folders, the wire library, every Platform library and the stand-in server and notifier
# cores, so that the test, benchmark and tool programs link only their own sources against it (one link of
# the client instead of one per program, and one copy on disk). A program that links dv_client and names one
# of those libraries too gets it from dv_client alone: a static copy beside the shared one would run its
# static initialisers twice and define each of its globals twice in one process. Libraries loaded by path
# (the stand-in server library, the managed library) keep their own copies hidden (--exclude-libs).
function(dv_collect_targets out dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    dv_collect_targets(more "${sub}")
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(dv_share_client)
  if(NOT DV_SHARED_CLIENT)
    return()
  endif()
  get_property(platform_libs GLOBAL PROPERTY DV_PLATFORM_LIBS)
  set(bundled dv_wire ${platform_libs})
  foreach(core dv_appserver_core dv_notifier_core dv_newerserver)
    if(TARGET ${core})
      list(APPEND bundled ${core})
    endif()
  endforeach()
  # Their objects go in whole, and the outside libraries they use come along: those they hand on to whoever
  # compiles against them for the programs too, their own ones for the library alone.
  set(public)
  set(private)
  foreach(lib ${bundled})
    target_sources(dv_client PRIVATE $<TARGET_OBJECTS:${lib}>)
    get_target_property(items ${lib} INTERFACE_LINK_LIBRARIES)
    foreach(item ${items})
      if(item MATCHES "^\\$<LINK_ONLY:([^<>$]+)>$")
        list(APPEND private ${CMAKE_MATCH_1})
      elseif(item AND NOT item MATCHES "^\\$<")
        list(APPEND public ${item})
      endif()
    endforeach()
  endforeach()
  foreach(list public private)
    list(REMOVE_DUPLICATES ${list})
    foreach(item ${${list}})
      # An object library (generated objects, such as the server's demo resource) goes in as objects.
      set(type "")
      if(TARGET ${item})
        get_target_property(type ${item} TYPE)
      endif()
      if(type STREQUAL "OBJECT_LIBRARY")
        target_sources(dv_client PRIVATE $<TARGET_OBJECTS:${item}>)
      endif()
      if(item IN_LIST bundled OR type STREQUAL "OBJECT_LIBRARY")
        list(REMOVE_ITEM ${list} ${item})
      endif()
    endforeach()
  endforeach()
  target_link_libraries(dv_client PUBLIC ${public} PRIVATE ${private})

  dv_collect_targets(targets "${PROJECT_SOURCE_DIR}")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(libs ${target} LINK_LIBRARIES)
    if(type STREQUAL "EXECUTABLE" AND libs AND "dv_client" IN_LIST libs)
      list(REMOVE_ITEM libs ${bundled})
      set_property(TARGET ${target} PROPERTY LINK_LIBRARIES ${libs})
    endif()
  endforeach()
endfunction()
