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
