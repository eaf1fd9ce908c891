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
# Writes the message script's table as <library file name>.messages beside the built libraries,
# where the event log's reader looks for it once it is linked into the system directory.
function(vx_add_message_table target script fileName)
  get_filename_component(source ${script} ABSOLUTE)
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
