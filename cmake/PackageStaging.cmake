# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack after installing into its staging folder, before packing:
# lays the file that makes the installed program keep user data in the
# user's home folders, and compresses the manual pages and the change log
# as Debian expects.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(vestrane_cli ${staged})
list(FILTER vestrane_cli INCLUDE REGEX "/${CPACK_VESTRANE_PROGRAM_DIR}/vestrane-cli$")
if(NOT vestrane_cli)
  message(FATAL_ERROR "no program folder under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(exe IN LISTS vestrane_cli)
  get_filename_component(folder "${exe}" DIRECTORY)
  file(WRITE "${folder}/user-data-in-home" "")
endforeach()

set(pages ${staged})
list(FILTER pages INCLUDE REGEX "/man/man1/[^/]+\\.1$|/doc/vestrane/changelog$")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9n "${page}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot compress ${page}")
  endif()
endforeach()
