# The zip a user unpacks (make dist): the program folder with the program, ONNX Runtime,
# QXL_ADV.dll, the voice under its fixed names, both dictionaries and README.txt. The program
# is Narrix.exe; until that target exists, narrix-say.exe stands in for it.
set(NARRIX_DIST_ZIP "${CMAKE_SOURCE_DIR}/dist/Narrix-windows-x64.zip")
set(NARRIX_DIST_DIR "${CMAKE_BINARY_DIR}/dist")
set(NARRIX_DIST_STAGE "${NARRIX_DIST_DIR}/Narrix")
set(NARRIX_VOICE_FILE_NAMES en_US-hfc_male-medium.onnx en_US-hfc_male-medium.onnx.data
  en_US-hfc_male-medium.onnx.json)

if(TARGET Narrix)
  set(NARRIX_DIST_PROGRAM Narrix)
  set(NARRIX_DIST_PROGRAM_NOTE
    "Start Narrix.exe: it runs in the background, without a window of its own.")
else()
  set(NARRIX_DIST_PROGRAM narrix-say)
  set(NARRIX_DIST_PROGRAM_NOTE
    "This build holds narrix-say.exe, the speech engine from the command line\n(narrix-say.exe --help); Narrix.exe, the background program the keys below\nbelong to, is not part of it yet.")
endif()
# README.txt with Windows line ends throughout, the note's own included.
file(READ "${CMAKE_SOURCE_DIR}/data/README-windows.txt.in" readme)
string(CONFIGURE "${readme}" readme @ONLY)
string(REPLACE "\n" "\r\n" readme "${readme}")
file(WRITE "${NARRIX_DIST_DIR}/README.txt" "${readme}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/data/README-windows.txt.in")

set(voice_copies)
foreach(name ${NARRIX_VOICE_FILE_NAMES})
  list(APPEND voice_copies
    COMMAND "${CMAKE_COMMAND}" -E copy "${NARRIX_PROGRAM_DIR}/models/${name}" "${NARRIX_DIST_STAGE}/models/")
endforeach()
add_custom_target(narrix_dist
  COMMAND "${CMAKE_COMMAND}" -E rm -rf "${NARRIX_DIST_STAGE}" "${NARRIX_DIST_ZIP}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${NARRIX_DIST_STAGE}/models" "${CMAKE_SOURCE_DIR}/dist"
  COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE:${NARRIX_DIST_PROGRAM}>"
    "${NARRIX_PROGRAM_DIR}/onnxruntime.dll" "$<TARGET_FILE:QXL_ADV>"
    "${NARRIX_PROGRAM_DIR}/cmudict.dict" "${NARRIX_PROGRAM_DIR}/TavixPronunciations.dict"
    "${NARRIX_DIST_DIR}/README.txt" "${NARRIX_DIST_STAGE}/"
  ${voice_copies}
  COMMAND "${CMAKE_COMMAND}" -E chdir "${NARRIX_DIST_DIR}"
    "${CMAKE_COMMAND}" -E tar cf "${NARRIX_DIST_ZIP}" --format=zip Narrix
  COMMAND "${CMAKE_COMMAND}" -E echo
    "dist: ${NARRIX_DIST_ZIP} with $<TARGET_FILE_NAME:${NARRIX_DIST_PROGRAM}>"
  DEPENDS ${NARRIX_DIST_PROGRAM} QXL_ADV narrix_dictionaries narrix_default_voice
  VERBATIM)
