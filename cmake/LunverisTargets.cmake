# The common headers of every target, precompiled: Qt's and QCoro's headers dominate each translation
# unit's compile time.
set(lunveris_common_headers
  <QByteArray> <QHash> <QList> <QObject> <QString> <QStringList> <QCoroTask>
  <functional> <memory> <optional> <utility> <vector>)

# lunveris_target_defaults(<target> [NO_PCH]): warnings (as errors, unless LUNVERIS_WARNINGS_AS_ERRORS is
# off) for the project's own code (third-party headers come in as SYSTEM) and, unless NO_PCH is given,
# the target's own precompiled header.
function(lunveris_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(LUNVERIS_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_URL_CAST_FROM_STRING)
  if(LUNVERIS_PRECOMPILED_HEADERS AND NOT "${ARGN}" STREQUAL "NO_PCH")
    target_precompile_headers(${target} PRIVATE ${lunveris_common_headers})
  endif()
endfunction()

# lunveris_compile_in_batches(<target>): with LUNVERIS_UNITY_BUILD, the target's sources compile in batches
# of eight. Each batch parses the shared headers once; names private to a source file must differ between
# the files of one target. GCC takes the included sources for headers and would warn about every coroutine
# frame that holds a type of the anonymous namespace.
function(lunveris_compile_in_batches target)
  if(LUNVERIS_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()
