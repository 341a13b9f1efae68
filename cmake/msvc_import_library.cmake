# qelman.lib: an import library in Microsoft's format, made from the DLL's
# export definition, for hosts linked with Microsoft's linker (MinGW hosts
# take libqelman.dll.a).
find_program(QEL_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(dlltool_machine i386:x86-64)
else()
  set(dlltool_machine i386)
endif()
set(QEL_MSVC_IMPORT_LIBRARY ${PROJECT_BINARY_DIR}/qelman.lib)
add_custom_command(OUTPUT ${QEL_MSVC_IMPORT_LIBRARY}
  COMMAND ${QEL_DLLTOOL} -m ${dlltool_machine} -d ${PROJECT_SOURCE_DIR}/qelman.def
    -l ${QEL_MSVC_IMPORT_LIBRARY}
  DEPENDS ${PROJECT_SOURCE_DIR}/qelman.def
  COMMENT "Making the Microsoft-format import library qelman.lib")
add_custom_target(msvc_import_library ALL DEPENDS ${QEL_MSVC_IMPORT_LIBRARY})
install(FILES ${QEL_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR})
