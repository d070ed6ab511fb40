# Runs the factory-preset generator again and compares its output with the
# table the build embedded: the same inputs must give the same bytes.
#   cmake -DGENERATOR=... -DINIT=... -DLEVELS=... -DBUILT=... -DOUT=... -P CheckReproducible.cmake
execute_process(COMMAND ${GENERATOR} ${OUT} ${INIT} ${LEVELS} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the generator failed (${rc})")
endif()
file(SHA256 ${OUT} again)
file(SHA256 ${BUILT} built)
if(NOT again STREQUAL built)
  message(FATAL_ERROR "a second run of the generator wrote different bytes than the embedded table")
endif()
file(REMOVE ${OUT})
