# The zip a user unpacks (make dist): the program folder with the program, ONNX Runtime,
# QXL_ADV.dll, the voice under its fixed names, both dictionaries, README.txt and NOTICES.txt;
# and beside it the installer of the same folder (installer/Narrix.nsi, made with Debian's
# nsis), which puts uninstall.exe (src/uninstall) beside the program. NOTICES.txt is made from
# the packages the components came from: a notice that cannot be made fails the target, and
# then neither the zip nor the installer is made.
set(NARRIX_DIST_ZIP "${CMAKE_SOURCE_DIR}/dist/Narrix-windows-x64.zip")
set(NARRIX_DIST_SETUP "${CMAKE_SOURCE_DIR}/dist/Narrix-setup-x64.exe")
find_program(NARRIX_MAKENSIS makensis REQUIRED)
set(NARRIX_DIST_DIR "${CMAKE_BINARY_DIR}/dist")
set(NARRIX_DIST_STAGE "${NARRIX_DIST_DIR}/Narrix")
set(NARRIX_VOICE_FILE_NAMES en_US-hfc_male-medium.onnx en_US-hfc_male-medium.onnx.data
  en_US-hfc_male-medium.onnx.json)

# README.txt with Windows line ends throughout.
file(READ "${CMAKE_SOURCE_DIR}/data/README-windows.txt" readme)
string(REPLACE "\n" "\r\n" readme "${readme}")
file(WRITE "${NARRIX_DIST_DIR}/README.txt" "${readme}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/data/README-windows.txt")

set(voice_copies)
foreach(name ${NARRIX_VOICE_FILE_NAMES})
  list(APPEND voice_copies
    COMMAND "${CMAKE_COMMAND}" -E copy "${NARRIX_PROGRAM_DIR}/models/${name}" "${NARRIX_DIST_STAGE}/models/")
endforeach()
add_custom_target(narrix_dist
  COMMAND "${CMAKE_COMMAND}" -E rm -rf "${NARRIX_DIST_STAGE}" "${NARRIX_DIST_ZIP}" "${NARRIX_DIST_SETUP}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${NARRIX_DIST_STAGE}/models" "${CMAKE_SOURCE_DIR}/dist"
  COMMAND /usr/bin/python3 "${CMAKE_SOURCE_DIR}/tools/notices/make_notices.py"
    "--version=${PROJECT_VERSION}" "--deps=${NARRIX_DEPS}" "${NARRIX_DIST_STAGE}/NOTICES.txt"
  COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE:Narrix>"
    "${NARRIX_PROGRAM_DIR}/onnxruntime.dll" "$<TARGET_FILE:QXL_ADV>"
    "${NARRIX_PROGRAM_DIR}/cmudict.dict" "${NARRIX_PROGRAM_DIR}/TavixPronunciations.dict"
    "${NARRIX_DIST_DIR}/README.txt" "${NARRIX_DIST_STAGE}/"
  ${voice_copies}
  COMMAND "${CMAKE_COMMAND}" -E chdir "${NARRIX_DIST_DIR}"
    "${CMAKE_COMMAND}" -E tar cf "${NARRIX_DIST_ZIP}" --format=zip Narrix
  COMMAND "${CMAKE_COMMAND}" -E echo "dist: ${NARRIX_DIST_ZIP}"
  COMMAND "${NARRIX_MAKENSIS}" -V2 -WX "-DVERSION=${PROJECT_VERSION}" "-DSTAGE=${NARRIX_DIST_STAGE}"
    "-DICON=${NARRIX_ICON_FILE}" "-DUNINSTALLER_EXE=$<TARGET_FILE:narrix_uninstall>"
    "-DOUTFILE=${NARRIX_DIST_SETUP}" "${CMAKE_SOURCE_DIR}/installer/Narrix.nsi"
  COMMAND "${CMAKE_COMMAND}" -E echo "dist: ${NARRIX_DIST_SETUP}"
  DEPENDS Narrix QXL_ADV narrix_uninstall narrix_dictionaries narrix_default_voice
    "${CMAKE_SOURCE_DIR}/tools/notices/make_notices.py" "${CMAKE_SOURCE_DIR}/installer/Narrix.nsi"
    "${CMAKE_SOURCE_DIR}/installer/Narrix.nsh"
  VERBATIM)
