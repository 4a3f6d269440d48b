# PDFium is loaded at run time from beside the program: copy the fetched library
# into the build folder, where the programs land.
set(PDFIUM_LIBRARY "${VESPOLIN_DEPS_DIR}/pdfium/libpdfium.so")
if(EXISTS "${PDFIUM_LIBRARY}")
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/libpdfium.so
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PDFIUM_LIBRARY} ${CMAKE_BINARY_DIR}/libpdfium.so
    DEPENDS ${PDFIUM_LIBRARY}
    COMMENT "Copying PDFium beside the programs")
  add_custom_target(vespolin_pdfium ALL DEPENDS ${CMAKE_BINARY_DIR}/libpdfium.so)
else()
  message(WARNING "PDFium missing in ${VESPOLIN_DEPS_DIR}/pdfium: PDF thumbnails fail until scripts/setup has fetched it")
endif()
