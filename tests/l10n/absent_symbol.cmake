# cmake -DLIBRARY=<archive> -DSYMBOL=<name> -P absent_symbol.cmake
# Fails when the archive's symbol names mention SYMBOL.
file(STRINGS "${LIBRARY}" hits REGEX "${SYMBOL}" LIMIT_COUNT 1)
if(hits)
  message(FATAL_ERROR "${LIBRARY} holds ${SYMBOL}")
endif()
message(STATUS "${LIBRARY} holds no ${SYMBOL}")
