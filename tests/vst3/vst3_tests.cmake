# Included by tests/CMakeLists.txt when the target Ondrel_vst3 exists.
#
# test_vst3: a test host of our own that loads the BUILT bundles (the
# instrument's and the effect edition's) with dlopen, as
# a host does, and drives it only through the VST3 interfaces. It links the SDK
# subset for the interface definitions and the SDK's hosting helpers, never
# the plug-in's code.
#
# test_vst3_units: the wrapper's pieces tested directly.

set(_sdk ${ODL_VST3_SDK_DIR})
set(_sdk_host_helpers
  ${_sdk}/public.sdk/source/common/memorystream.cpp
  ${_sdk}/public.sdk/source/vst/hosting/hostclasses.cpp
  ${_sdk}/public.sdk/source/vst/hosting/pluginterfacesupport.cpp)
set_source_files_properties(${_sdk_host_helpers} PROPERTIES COMPILE_OPTIONS "-w")

# The host-side objects (parameter changes, event lists, run loop, frame, host
# context, component handler), written once for every program here and
# compiled once: odl_test_vst3_objects. The SDK's hosting helpers and the
# test host itself (which loads the built modules) for the programs that load
# them: odl_test_vst3_host.
file(GLOB _vst3_host_objects CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/vst3/*.cpp)
add_library(odl_test_vst3_objects OBJECT ${_vst3_host_objects} ${_sdk}/public.sdk/source/common/memorystream.cpp)
set(_vst3_test_host ${CMAKE_CURRENT_SOURCE_DIR}/vst3/Vst3TestHost.cpp ${CMAKE_CURRENT_SOURCE_DIR}/vst3/Vst3TestMain.cpp)
add_library(odl_test_vst3_host OBJECT ${_vst3_test_host} ${_sdk}/public.sdk/source/vst/hosting/hostclasses.cpp
                                      ${_sdk}/public.sdk/source/vst/hosting/pluginterfacesupport.cpp)
foreach(_t odl_test_vst3_objects odl_test_vst3_host)
  target_compile_options(${_t} PRIVATE ${ODL_WARNINGS})
  target_include_directories(${_t} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${_t} PRIVATE odl_vst3_sdk GTest::gtest)
endforeach()
set(_diagnostics_module ${CMAKE_CURRENT_BINARY_DIR}/OndrelDiagnostics.vst3/Contents/x86_64-linux/OndrelDiagnostics.so)
set(_fx_diagnostics_module
    ${CMAKE_CURRENT_BINARY_DIR}/OndrelFXDiagnostics.vst3/Contents/x86_64-linux/OndrelFXDiagnostics.so)
target_compile_definitions(odl_test_vst3_host PRIVATE
  ODL_VST3_MODULE_PATH="${ODL_VST3_MODULE_PATH}"
  ODL_VST3FX_MODULE_PATH="${ODL_VST3FX_MODULE_PATH}"
  ODL_VST3_DIAGNOSTICS_MODULE_PATH="${_diagnostics_module}"
  ODL_VST3FX_DIAGNOSTICS_MODULE_PATH="${_fx_diagnostics_module}")

file(GLOB _vst3_host_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/vst3/*.cpp)
list(REMOVE_ITEM _vst3_host_srcs ${_vst3_test_host})
add_executable(test_vst3 ${_vst3_host_srcs})
target_link_libraries(test_vst3 PRIVATE odl_test_vst3_objects odl_test_vst3_host)
target_compile_options(test_vst3 PRIVATE ${ODL_WARNINGS})
target_include_directories(test_vst3 PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(test_vst3 PRIVATE odl_vst3_sdk odl_test_folders GTest::gtest Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(test_vst3 PRIVATE
  ODL_VST3_MODULE_PATH="${ODL_VST3_MODULE_PATH}"
  ODL_VST3_BUNDLE_DIR="${ODL_VST3_BUNDLE_DIR}"
  ODL_VST3FX_MODULE_PATH="${ODL_VST3FX_MODULE_PATH}"
  ODL_VST3FX_BUNDLE_DIR="${ODL_VST3FX_BUNDLE_DIR}")
add_dependencies(test_vst3 Ondrel_vst3 OndrelFX_vst3)

# The test host's own builds of the two modules, never shipped: the same
# sources, with the module's extension replaced by the diagnostics that the
# creation tests watch and steer instance creation through.
set(_diagnostics_extension ${CMAKE_CURRENT_SOURCE_DIR}/vst3/module/Vst3ModuleExtension.cpp)
odl_vst3_bundle(OndrelDiagnostics_vst3 OndrelDiagnostics 0 ${CMAKE_CURRENT_BINARY_DIR} ${_diagnostics_extension})
odl_vst3_bundle(OndrelFXDiagnostics_vst3 OndrelFXDiagnostics 1 ${CMAKE_CURRENT_BINARY_DIR} ${_diagnostics_extension})
foreach(_module OndrelDiagnostics_vst3 OndrelFXDiagnostics_vst3)
  target_include_directories(${_module} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endforeach()
target_compile_definitions(test_vst3 PRIVATE ODL_VST3_DIAGNOSTICS_MODULE_PATH="${_diagnostics_module}"
                                             ODL_VST3FX_DIAGNOSTICS_MODULE_PATH="${_fx_diagnostics_module}")
add_dependencies(test_vst3 OndrelDiagnostics_vst3 OndrelFXDiagnostics_vst3)

# A process of its own that loads and unloads the modules, for the tests of
# what one process does to the log. The modules find its flock (which counts
# the refused tries) before the C library's.
add_executable(vst3_module_loads ${CMAKE_CURRENT_SOURCE_DIR}/vst3/tool/ModuleLoadsMain.cpp)
target_compile_options(vst3_module_loads PRIVATE ${ODL_WARNINGS})
target_link_libraries(vst3_module_loads PRIVATE odl_vst3_sdk ${CMAKE_DL_LIBS})
target_link_options(vst3_module_loads PRIVATE "LINKER:--export-dynamic-symbol=flock")
target_compile_definitions(test_vst3 PRIVATE ODL_VST3_MODULE_LOADS_PATH="$<TARGET_FILE:vst3_module_loads>")
add_dependencies(test_vst3 vst3_module_loads)
odl_discover_tests(test_vst3 SANITIZE_GROUP_SIZE 1 PROPERTIES LABELS vst3)

file(GLOB _vst3_unit_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/vst3/units/*.cpp)
if(_vst3_unit_srcs)
  # The scripted MIDI system: the plug-in objects made here never reach the
  # machine's sequencer.
  add_executable(test_vst3_units ${_vst3_unit_srcs})
  target_link_libraries(test_vst3_units PRIVATE odl_test_vst3_objects odl_test_allocation_counter odl_test_fake_midi
                                                odl_test_midi)
  target_compile_options(test_vst3_units PRIVATE ${ODL_WARNINGS})
  target_include_directories(test_vst3_units PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(test_vst3_units PRIVATE odl_vst3 odl_test_main Threads::Threads)
  odl_discover_tests(test_vst3_units PROPERTIES LABELS vst3)
endif()

# test_vst3_editor: the same host opens the editor view in a plain X11 window
# under a private Xvfb.
find_package(X11)
if(TARGET ondrel-editor AND X11_FOUND)
  file(GLOB _vst3_editor_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/vst3editor/*.cpp)
  add_executable(test_vst3_editor ${_vst3_editor_srcs})
  target_link_libraries(test_vst3_editor PRIVATE odl_test_vst3_objects odl_test_vst3_host odl_test_xvfb)
  target_compile_options(test_vst3_editor PRIVATE ${ODL_WARNINGS})
  target_include_directories(test_vst3_editor PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}
                             ${CMAKE_CURRENT_SOURCE_DIR}/vst3)
  target_link_libraries(test_vst3_editor PRIVATE odl_vst3_sdk ${X11_LIBRARIES} odl_test_folders GTest::gtest Threads::Threads
                        ${CMAKE_DL_LIBS})
  target_compile_definitions(test_vst3_editor PRIVATE
    ODL_VST3_MODULE_PATH="${ODL_VST3_MODULE_PATH}"
    ODL_VST3_BUNDLE_DIR="${ODL_VST3_BUNDLE_DIR}"
    ODL_VST3FX_MODULE_PATH="${ODL_VST3FX_MODULE_PATH}"
    ODL_VST3FX_BUNDLE_DIR="${ODL_VST3FX_BUNDLE_DIR}"
    ODL_VST3_DIAGNOSTICS_MODULE_PATH="${_diagnostics_module}"
    ODL_VST3FX_DIAGNOSTICS_MODULE_PATH="${_fx_diagnostics_module}")
  add_dependencies(test_vst3_editor Ondrel_vst3 OndrelFX_vst3 ondrel-editor)
  odl_discover_tests(test_vst3_editor SANITIZE_GROUP_SIZE 1 PROPERTIES LABELS vst3editor RESOURCE_LOCK desktop
                                                                     COST 1000)
endif()
