# Checks that the translation files hold the texts of the sources, each translated: lupdate brings a copy
# of each file up to date with the sources, as the update_translations target would; the copy must hold no
# untranslated text and be the file itself (no text new, none gone). Run with -P; SETTINGS names the file
# that sets lupdate_command, lupdate_options, translation_files and source_list, WORK_DIR a scratch folder.
include(${SETTINGS})
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(problems "")
foreach(ts IN LISTS translation_files)
  get_filename_component(name ${ts} NAME)
  set(copy ${WORK_DIR}/${name})
  configure_file(${ts} ${copy} COPYONLY)
  execute_process(COMMAND ${lupdate_command} ${lupdate_options} @${source_list} -ts ${copy}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "lupdate failed on ${name}:\n${output}")
  endif()
  file(READ ${copy} content)
  string(REGEX MATCHALL "<source>[^<]*</source>[ \n]*<translation type=\"(unfinished|vanished|obsolete)\""
         untranslated "${content}")
  foreach(entry IN LISTS untranslated)
    string(APPEND problems "${name}: ${entry}\n")
  endforeach()
  file(READ ${ts} original)
  if(NOT untranslated AND NOT content STREQUAL original)
    string(APPEND problems "${name}: not as lupdate makes it from the sources (a text is gone or moved)\n")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "Translation files out of date with the sources (build update_translations and "
                      "translate what is new):\n${problems}")
endif()
message(STATUS "Every translation file holds every text of the sources, translated.")
