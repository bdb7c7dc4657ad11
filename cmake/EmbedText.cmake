# Run at build time (cmake -P): writes OUTPUT, a header holding the text of INPUT as the
# std::string_view NAME in namespace seatrelay::embedded, so that the program carries a file that
# is also shipped on its own (the search index's template).
#   -DINPUT=... -DOUTPUT=... -DNAME=...
file(READ "${INPUT}" text)
string(FIND "${text}" ")embedded\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw string's closing sequence")
endif()
file(WRITE "${OUTPUT}" "// Written by cmake/EmbedText.cmake from ${INPUT}.
#pragma once
#include <string_view>
namespace seatrelay::embedded {
inline constexpr std::string_view ${NAME} = R\"embedded(${text})embedded\";
}  // namespace seatrelay::embedded
")
