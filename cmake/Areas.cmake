# Areas: one static library each, declared bottom-up. An area names only areas declared before
# it (ss_area_uses refuses anything else), so the libraries link one way and never as a ring;
# ss_layer_checks then links every area whole, with nothing but what it names, so a call upward
# fails the build instead of resolving by luck.
#
# ss_area(NAME [[DIR] dir [RECURSE]]... [EXCLUDE file...] [FILES file...]): the .cpp/.c files of
# each folder (and below it with RECURSE), less the EXCLUDE files, plus the FILES (paths from the
# repository root). An area with no sources yet is an INTERFACE library, so callers can name it
# before it is built.
set(SS_AREAS "" CACHE INTERNAL "")

function(ss_area name)
  set(srcs "")
  # A first word without a keyword is a folder: ss_area(NAME dir [RECURSE]).
  set(mode "DIR")
  set(dir "")
  set(excluded "")
  foreach(arg ${ARGN})
    if(arg STREQUAL "DIR" OR arg STREQUAL "EXCLUDE" OR arg STREQUAL "FILES")
      set(mode ${arg})
    elseif(arg STREQUAL "RECURSE")
      if(NOT dir)
        message(FATAL_ERROR "ss_area(${name}): RECURSE without a folder")
      endif()
      file(GLOB_RECURSE more CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
      list(APPEND srcs ${more})
    elseif(mode STREQUAL "DIR")
      set(dir ${arg})
      file(GLOB more CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
      list(APPEND srcs ${more})
    elseif(mode STREQUAL "EXCLUDE")
      list(APPEND excluded ${CMAKE_SOURCE_DIR}/${arg})
    elseif(mode STREQUAL "FILES")
      if(EXISTS ${CMAKE_SOURCE_DIR}/${arg})
        list(APPEND srcs ${CMAKE_SOURCE_DIR}/${arg})
      endif()
    endif()
  endforeach()
  if(excluded)
    list(REMOVE_ITEM srcs ${excluded})
  endif()
  list(REMOVE_DUPLICATES srcs)
  # platform/main holds the executable's entry, never part of a library
  list(FILTER srcs EXCLUDE REGEX "/platform/main/")
  set_property(GLOBAL PROPERTY SS_SOURCES_${name} ${srcs})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${SS_INCLUDE_ROOTS})
    target_include_directories(${name} SYSTEM PUBLIC ${Boost_INCLUDE_DIRS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${SS_INCLUDE_ROOTS})
    target_include_directories(${name} SYSTEM INTERFACE ${Boost_INCLUDE_DIRS})
  endif()
  set(SS_AREAS ${SS_AREAS} ${name} CACHE INTERNAL "")
  set_property(GLOBAL PROPERTY SS_USES_${name} "")
endfunction()

function(ss_scope name out)
  get_target_property(t ${name} TYPE)
  if(t STREQUAL "INTERFACE_LIBRARY")
    set(${out} INTERFACE PARENT_SCOPE)
  else()
    set(${out} PUBLIC PARENT_SCOPE)
  endif()
endfunction()

# ss_area_uses(NAME AREA...): the areas NAME calls; each must be an area declared before NAME
# (a lower layer). What those areas use comes with them.
function(ss_area_uses name)
  list(FIND SS_AREAS ${name} self)
  if(self LESS 0)
    message(FATAL_ERROR "ss_area_uses: ${name} is not an area")
  endif()
  foreach(used ${ARGN})
    list(FIND SS_AREAS ${used} at)
    if(at LESS 0)
      message(FATAL_ERROR "ss_area_uses: ${name} uses ${used}, which is not an area (declare it first)")
    endif()
    if(NOT at LESS self)
      message(FATAL_ERROR "ss_area_uses: ${name} uses ${used}, a higher layer; areas link only downward")
    endif()
  endforeach()
  ss_scope(${name} scope)
  target_link_libraries(${name} ${scope} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY SS_USES_${name} ${ARGN})
endfunction()

# ss_area_link(NAME LIBS...) / ss_area_defs(NAME DEFS...): system libraries and definitions of an
# area, whether or not it has sources yet.
function(ss_area_link name)
  ss_scope(${name} scope)
  target_link_libraries(${name} ${scope} ${ARGN})
endfunction()
function(ss_area_defs name)
  ss_scope(${name} scope)
  target_compile_definitions(${name} ${scope} ${ARGN})
endfunction()

# The areas NAME may reach: itself and everything it names, all the way down.
function(ss_area_reach name out)
  set(reach ${name})
  get_property(uses GLOBAL PROPERTY SS_USES_${name})
  foreach(u ${uses})
    ss_area_reach(${u} below)
    list(APPEND reach ${below})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  set(${out} ${reach} PARENT_SCOPE)
endfunction()

# ss_layer_checks(): for every static area a program that links the whole area and only what it
# names (layer_<area>); it builds with everything else and ctest lists it. An upward call, or a
# use the area does not name, is an undefined symbol there. With the tests, layer_includes also
# reads every area's includes: a header of an area it does not reach is a failure even when no
# symbol crosses (a type or an inline function).
function(ss_layer_checks)
  set(plan "set(ROOTS ${SS_INCLUDE_ROOTS})\nset(AREAS ${SS_AREAS})\n")
  foreach(a ${SS_AREAS})
    get_property(srcs GLOBAL PROPERTY SS_SOURCES_${a})
    ss_area_reach(${a} reach)
    string(APPEND plan "set(SOURCES_${a} ${srcs})\nset(REACH_${a} ${reach})\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/layer_includes_plan.cmake.new "${plan}")
  file(COPY_FILE ${CMAKE_BINARY_DIR}/layer_includes_plan.cmake.new ${CMAKE_BINARY_DIR}/layer_includes_plan.cmake
       ONLY_IF_DIFFERENT)
  if(SS_TESTS)
    add_test(NAME layer_includes
             COMMAND ${CMAKE_COMMAND} -DPLAN=${CMAKE_BINARY_DIR}/layer_includes_plan.cmake
                     -P ${CMAKE_SOURCE_DIR}/cmake/CheckIncludes.cmake)
    set_tests_properties(layer_includes PROPERTIES LABELS layers)
  endif()

  set(main ${CMAKE_BINARY_DIR}/layer_check_main.cpp)
  if(NOT EXISTS ${main})
    file(WRITE ${main} "// Links one area whole; running it does nothing.\nint main() { return 0; }\n")
  endif()
  foreach(a ${SS_AREAS})
    get_target_property(t ${a} TYPE)
    if(NOT t STREQUAL "STATIC_LIBRARY")
      continue()
    endif()
    add_executable(layer_${a} ${main})
    target_link_libraries(layer_${a} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${a}>")
    if(SS_TESTS)
      add_test(NAME layer_${a} COMMAND layer_${a})
      set_tests_properties(layer_${a} PROPERTIES LABELS layers)
    endif()
  endforeach()
endfunction()
