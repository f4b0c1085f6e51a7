# SPDX-License-Identifier: GPL-2.0-or-later
# The sample station files in this folder are hri-dta's own output, kept
# here so that any build, a cross build too, installs them without running
# a program it built.  This remakes them with the hri-dta given and fails
# where a byte differs:
#   cmake -DHRI_DTA=path/to/hri-dta -DOUT=dir -P packaging/samples/make.cmake
# (the test `sample_station_files`); with -DUPDATE=ON it writes them here.
cmake_minimum_required(VERSION 3.20)
set(here ${CMAKE_CURRENT_LIST_DIR})
if(UPDATE)
  set(OUT ${here})
endif()
file(MAKE_DIRECTORY ${OUT})
set(ASEMTIED setup --lpt 1)
set(ROTAOPAR constants --base 20 --top 200 --per-degree 0.5 --ccw-stop 180 --cw-stop 180 --guard 4)
foreach(name ASEMTIED ROTAOPAR)
  execute_process(COMMAND ${HRI_DTA} ${${name}} --force -o ${OUT}/${name}.DTA
                  RESULT_VARIABLE code ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "hri-dta ${${name}}: exit ${code}: ${err}")
  endif()
  if(NOT UPDATE)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${name}.DTA ${here}/${name}.DTA
                    RESULT_VARIABLE differ)
    if(differ)
      file(READ ${OUT}/${name}.DTA made HEX)
      file(READ ${here}/${name}.DTA kept HEX)
      message(FATAL_ERROR "hri-dta makes ${name}.DTA as ${made}, the sample is ${kept}: "
                          "remake the samples with -DUPDATE=ON if the change is meant")
    endif()
  endif()
endforeach()
