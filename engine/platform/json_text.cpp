#include "engine/platform/json_text.h"

#include <algorithm>
#include <cstddef>

namespace hl {

namespace {

using json = nlohmann::json;

// Line and column as the parser counts them: `offset` characters read, the column counting the
// characters read on the current line.
std::string place_of(const std::string& text, size_t offset) {
    offset = std::min(offset, text.size());
    const size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
    const size_t line_start = offset == 0 ? std::string::npos : text.rfind('\n', offset - 1);
    const size_t column = line_start == std::string::npos ? offset : offset - line_start - 1;
    return "at line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The library's document builders, keeping the first error's offset and words instead of throwing: a
// number that overflows a double is reported through the same call as a syntax error but its exception
// carries no place.
template <class Builder>
class PlaceKeepingBuilder : public Builder {
public:
    using Builder::Builder;

    template <class Exception>
    bool parse_error(std::size_t offset, const std::string& /*last_token*/, const Exception& ex) {
        if (!failed_) {
            failed_ = true;
            offset_ = offset;
            words_ = plain_json_words(ex.what());
        }
        return false;
    }

    bool failed() const { return failed_; }
    std::string message(const std::string& text) const { return place_of(text, offset_) + ": " + words_; }

private:
    bool failed_ = false;
    size_t offset_ = 0;
    std::string words_;
};

template <class Builder>
std::optional<json> run(Builder& builder, json& result, const std::string& text, std::string& error) {
    const bool ok = json::sax_parse(text, &builder);
    if (!ok || builder.failed()) {
        error = builder.failed() ? builder.message(text) : place_of(text, text.size()) + ": not a JSON value";
        return std::nullopt;
    }
    if (result.is_discarded()) result = nullptr;  // a callback dropped the top-level value
    return result;
}

}  // namespace

std::string plain_json_words(const std::string& what) {
    std::string words = what;
    if (words.rfind("[json.exception.", 0) == 0) {
        const size_t end = words.find("] ");
        if (end != std::string::npos) words.erase(0, end + 2);
    }
    if (words.rfind("parse error", 0) == 0) {
        const size_t colon = words.find(": ");
        if (colon != std::string::npos) words.erase(0, colon + 2);
    }
    return words;
}

std::optional<json> parse_json_text(const std::string& text, std::string& error,
                                    const json::parser_callback_t& callback) {
    json result;
    if (callback) {
        PlaceKeepingBuilder<nlohmann::detail::json_sax_dom_callback_parser<json>> builder(result, callback,
                                                                                          false);
        return run(builder, result, text, error);
    }
    PlaceKeepingBuilder<nlohmann::detail::json_sax_dom_parser<json>> builder(result, false);
    return run(builder, result, text, error);
}

}  // namespace hl
