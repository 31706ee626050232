# ONNX Runtime as scripts/bootstrap unpacked it: the C API header and the shared library.
set(NARRIX_ORT_DIR "${NARRIX_DEPS}/onnxruntime")
set(NARRIX_ORT_HEADER "${NARRIX_ORT_DIR}/include/onnxruntime_c_api.h")
if(WIN32)
  set(NARRIX_ORT_LIBRARY "${NARRIX_ORT_DIR}/win-x64/onnxruntime.dll")
else()
  set(NARRIX_ORT_LIBRARY "${NARRIX_ORT_DIR}/linux-x64/libonnxruntime.so.1")
endif()
foreach(required "${NARRIX_ORT_HEADER}" "${NARRIX_ORT_LIBRARY}")
  if(NOT EXISTS "${required}")
    message(FATAL_ERROR "${required} is missing: run scripts/bootstrap first")
  endif()
endforeach()

add_library(onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(onnxruntime PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${NARRIX_ORT_DIR}/include")
if(WIN32)
  # The MinGW linker links against the DLL itself.
  set_target_properties(onnxruntime PROPERTIES
    IMPORTED_LOCATION "${NARRIX_ORT_LIBRARY}" IMPORTED_IMPLIB "${NARRIX_ORT_LIBRARY}")
else()
  set_target_properties(onnxruntime PROPERTIES
    IMPORTED_LOCATION "${NARRIX_ORT_LIBRARY}" IMPORTED_SONAME "libonnxruntime.so.1")
endif()

# The runtime goes into the program folder, where programs find it beside themselves.
get_filename_component(NARRIX_ORT_FILENAME "${NARRIX_ORT_LIBRARY}" NAME)
configure_file("${NARRIX_ORT_LIBRARY}" "${NARRIX_PROGRAM_DIR}/${NARRIX_ORT_FILENAME}" COPYONLY)
