# Builds the editor page into OUT_DIR with Vite, taking turns on
# editor/page/node_modules with any other build folder (see NpmCi.cmake).
# Usage: cmake -DPAGE_DIR=<editor/page> -DNODE=<node> -DOUT_DIR=<folder> -P BuildPage.cmake
file(LOCK ${PAGE_DIR}/.page-build.lock GUARD PROCESS TIMEOUT 900)
execute_process(
  COMMAND ${NODE} ${PAGE_DIR}/node_modules/vite/bin/vite.js build --outDir ${OUT_DIR} --emptyOutDir --logLevel warn
  WORKING_DIRECTORY ${PAGE_DIR}
  RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "The editor page did not build (vite build: ${_rc})")
endif()
