# A library's resources for the platform stand-in, compiled at build time by VxResources.py.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# vx_add_dialog_resources(<target> <script.rc> <function> [DEPENDS <headers...>])
# Compiles the dialog templates of the resource script into <target>, returned by <function>().
function(vx_add_dialog_resources target script function)
  cmake_parse_arguments(R "" "" "DEPENDS" ${ARGN})
  get_filename_component(name ${script} NAME_WE)
  get_filename_component(source ${script} ABSOLUTE)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}Dialogs.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/VxResources.py dialogs
            ${source} ${output} ${function}
    DEPENDS ${source} ${R_DEPENDS} ${PROJECT_SOURCE_DIR}/cmake/VxResources.py
    COMMENT "Compiling the dialogs of ${name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()

# vx_add_message_table(<target> <script.mc> <library file name>)
# On Windows compiles the message script's table into <target> as its MESSAGETABLE resource
# (id 1, the script's language), where the event viewer reads the texts of the entries. Elsewhere
# writes it as <library file name>.messages beside the built libraries, where the event log's
# reader looks for it once it is linked into the system directory.
function(vx_add_message_table target script fileName)
  get_filename_component(source ${script} ABSOLUTE)
  if(WIN32)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${fileName}-messages.rc)
    add_custom_command(OUTPUT ${output} ${CMAKE_CURRENT_BINARY_DIR}/${fileName}-messages.bin
      COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/VxResources.py messagetable
              ${source} ${output}
      DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/VxResources.py
      COMMENT "Compiling the message table of ${fileName}"
      VERBATIM)
    # windres reads the binary table the script names; a changed table rebuilds the resource.
    set_source_files_properties(${output} PROPERTIES
      OBJECT_DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${fileName}-messages.bin)
    target_sources(${target} PRIVATE ${output})
    return()
  endif()
  set(output ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/${fileName}.messages)
  add_custom_command(OUTPUT ${output}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/VxResources.py messages
            ${source} ${output}
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/VxResources.py
    COMMENT "Writing the message table of ${fileName}"
    VERBATIM)
  add_custom_target(${target}_messages DEPENDS ${output})
  add_dependencies(${target} ${target}_messages)
  set_target_properties(${target} PROPERTIES VX_MESSAGE_TABLE ${output})
endfunction()
