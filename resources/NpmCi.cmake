# Installs the editor page's packages with "npm ci" unless the installed
# packages already come from the same package-lock.json (several build
# folders share editor/page/node_modules; each would otherwise reinstall it).
# The test command's page stage calls it too, so that every installation
# goes through the marker and the lock.
# Usage: cmake -DPAGE_DIR=<editor/page> -DNPM=<npm> [-DSTAMP=<file>] -P NpmCi.cmake
set(_lock ${PAGE_DIR}/package-lock.json)
set(_marker ${PAGE_DIR}/node_modules/.ondrel-installed-lock.json)

# Build folders built at the same time take turns on node_modules.
file(LOCK ${PAGE_DIR}/.page-build.lock GUARD PROCESS TIMEOUT 900)

file(SHA256 ${_lock} _want)
set(_have "")
if(EXISTS ${_marker} AND EXISTS ${PAGE_DIR}/node_modules/vite/bin/vite.js)
  file(SHA256 ${_marker} _have)
endif()

if(NOT _want STREQUAL _have)
  execute_process(
    COMMAND ${NPM} ci --no-audit --no-fund --prefer-offline
    WORKING_DIRECTORY ${PAGE_DIR}
    RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${PAGE_DIR} (${_rc})")
  endif()
  file(COPY_FILE ${_lock} ${_marker})
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
