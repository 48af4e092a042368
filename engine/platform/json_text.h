// Parsing JSON text read from a file, with every failure in plain words that name the place.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace hl {

// Parses `text` as one JSON value. When it is not valid JSON, returns nothing and sets `error` to
// "at line L, column C: what is wrong" (the parser's own words, without its "[json.exception...]" prefix),
// for a number too large for a double as for a syntax error. `callback`, when set, is called as by
// nlohmann::json::parse; an exception it throws passes through.
std::optional<nlohmann::json> parse_json_text(const std::string& text, std::string& error,
                                              const nlohmann::json::parser_callback_t& callback = nullptr);

// A JSON library message without its "[json.exception.type_error.302] " prefix (and, for a syntax error,
// without "parse error at line L, column C: ", which parse_json_text reports itself).
std::string plain_json_words(const std::string& what);

}  // namespace hl
