# Shared build rules. Each source folder globs its own files so that adding a file needs no CMake edit.

set(DV_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)

if(DV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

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
  set_property(GLOBAL APPEND PROPERTY DV_CLIENT_FOLDERS dv_client_${name})
endfunction()

# One GoogleTest executable per tests/ folder, registered as one CTest test.
function(dv_test_folder)
  cmake_parse_arguments(A "PLAIN" "" "LIBS" ${ARGN})
  dv_folder_sources(srcs "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT srcs)
    return()
  endif()
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" "_" name "test_${rel}")
  add_executable(${name} ${srcs})
  target_compile_options(${name} PRIVATE ${DV_WARNINGS} -include "${PROJECT_SOURCE_DIR}/tests/support/QtPrinters.h")
  target_link_libraries(${name} PRIVATE dv_testsupport ${A_LIBS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  add_test(NAME ${rel} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${rel} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:suppressions=${PROJECT_SOURCE_DIR}/tests/support/asan.supp;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    TIMEOUT 900)
endfunction()

# Each bench/<folder>/<Name>.cpp is one Google Benchmark program bench_<folder>_<Name>.
function(dv_bench_folder dir)
  file(GLOB srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  get_filename_component(folder "${dir}" NAME)
  foreach(src ${srcs})
    get_filename_component(stem "${src}" NAME_WE)
    set(name bench_${folder}_${stem})
    add_executable(${name} ${src})
    target_compile_options(${name} PRIVATE ${DV_WARNINGS})
    target_link_libraries(${name} PRIVATE benchmark::benchmark dv_client)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bench")
  endforeach()
endfunction()
