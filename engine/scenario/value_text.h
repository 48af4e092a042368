// Values as a scenario writes and prints them.
//
// A VALUE is read in two steps: its text becomes a ValueSyntax (the shape of what was written), and the
// syntax is then read against the declared type of the field, argument or result it is meant for. The
// second step is where a bare word becomes an enumeration value, a text, a number or an object path.
//
//   VALUE = number | true | false | none | "quoted text" | word | (a, b, c) | [a, b, c]
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine_api/reflect.h"
#include "engine_api/value.h"

namespace hl {

class Scene;

struct ValueSyntax {
    enum class Form {
        Word,    // bare text, possibly with quoted parts inside (`Root/"Boid 7"`)
        Quoted,  // exactly one quoted text
        Tuple,   // (a, b, c)
        List,    // [a, b, c]
    };
    Form form = Form::Word;
    std::string text;                // Word and Quoted: the text with quotes removed and escapes decoded
    std::string raw;                 // as written
    std::vector<ValueSyntax> items;  // Tuple and List
};

// Tuples and lists nest at most this deep in one VALUE.
inline constexpr int kScenarioMaxValueDepth = 32;

// Reads the whole of `text` as one VALUE. Returns "" or what is wrong with it.
std::string parse_value_syntax(std::string_view text, ValueSyntax& out);

// Decodes a double-quoted text starting at text[pos] (the opening quote); on success `pos` is just past
// the closing quote. Escapes: \" \\ \n. Returns "" or what is wrong.
std::string read_quoted(std::string_view text, size_t& pos, std::string& decoded);

// What to do with object paths met where a reference is declared.
enum class RefMode {
    Check,    // only check that the text is a path (the scenario is being read)
    Resolve,  // find the object in the scene (a value to write or pass)
    Compare,  // the reference as its object's path text (a value to compare against)
};

// Reads `syntax` against `type` into `out`. In Resolve and Compare modes `scene` must be given. In Compare
// mode every reference inside the value becomes a text holding its object's path ("none" when unset), the
// form to_compare_form gives the value read from the game. Returns "" or what is wrong.
std::string read_value(const ValueSyntax& syntax, const TypeDesc& type, RefMode mode, const Scene* scene,
                       Value& out);

// The value with every object or component reference replaced by a text holding its object's path
// ("none" when unset), so that it compares as read_value in Compare mode reads an expected value.
Value to_compare_form(const Value& value, const TypeDesc& type);

// "" when the comparison `op` is meaningful for values of `type`, else what is wrong.
std::string check_comparison(const std::string& op, const TypeDesc& type);
// Compares two values of `type` (both in compare form). == on vectors, colours and rotations uses the
// engine's equality; floats compare at single precision; ~= allows 1e-4 on each number.
bool compare_values(const Value& actual, const std::string& op, const Value& expected, const TypeDesc& type);

// The value as a scenario would write it: enumerations by name, texts quoted, vectors as (x, y, z),
// rotations as Euler angles in degrees, references as their object's path or none.
std::string format_value(const Value& value, const TypeDesc& type);
// A text in double quotes with \" \\ \n escaped.
std::string quote_text(const std::string& text);
// The shortest decimal form that reads back as the same number (single precision when it is one).
std::string format_number(double x);

}  // namespace hl
