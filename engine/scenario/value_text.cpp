/*
 * Turns the text of a scenario value into a typed Value, compares such values and prints them.
 * parse_value_syntax first builds a ValueSyntax tree without knowing which type is wanted;
 * read_value then walks that tree with a TypeDesc and, for references, a RefMode and a scene. For
 * a check, to_compare_form brings a live value to the shape that RefMode::Compare gives the
 * written one, so compare_values can set the two side by side. check_comparison has to accept the
 * operator for the type first, since compare_values does not test that. Parsing and checking
 * report by returned text: "" is success, and outputs count only then.
 */
#include "engine/scenario/value_text.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/scenario/object_path.h"
#include "engine_api/component.h"
#include "engine_api/object.h"
#include "engine_api/scene.h"

namespace hl {

namespace {

// A newline is not a blank here, so inside a value it would become part of a word.
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Recursive descent over one value, with pos_ as the single cursor. An error text passes straight
// up through the callers and ends the read, so nothing tries to resume after one.
class SyntaxReader {
public:
    explicit SyntaxReader(std::string_view text) : text_(text) {}

    // The text must hold exactly one value: blanks around it are fine, but "1 2" stops after the 1
    // and reports the leftover "2".
    std::string read_whole(ValueSyntax& out) {
        skip_blanks();
        if (at_end()) return "missing value";
        std::string error = read_item(out);
        if (!error.empty()) return error;
        skip_blanks();
        if (!at_end()) return "unexpected \"" + std::string(text_.substr(pos_)) + "\" after the value";
        return "";
    }

private:
    bool at_end() const { return pos_ >= text_.size(); }
    void skip_blanks() {
        while (!at_end() && is_blank(text_[pos_])) ++pos_;
    }

    // Reads the character at pos_ unchecked, so the callers skip blanks and test at_end() first.
    // The first character alone decides between tuple, list and atom.
    std::string read_item(ValueSyntax& out) {
        const size_t begin = pos_;
        char c = text_[pos_];
        std::string error;
        if (c == '(' || c == '[') {
            out.form = c == '(' ? ValueSyntax::Form::Tuple : ValueSyntax::Form::List;
            error = read_items(c == '(' ? ')' : ']', out.items);
        } else if (c == ')' || c == ']' || c == ',') {
            // Refusing these here also ensures that read_atom starts on a character it can
            // consume.
            return "unexpected '" + std::string(1, c) + "'";
        } else {
            error = read_atom(out);
        }
        // The source slice keeps its quotes, brackets and inner blanks. Error messages show it,
        // read_number compares it with the decoded text, and parse_object_path parses it.
        out.raw = std::string(text_.substr(begin, pos_ - begin));
        return error;
    }

    // Starts on the opening bracket and, on success, leaves pos_ just past the closing one. For
    // "(1, 2)" it reads 1, steps over the comma, reads 2 and then meets the ')'.
    std::string read_items(char close, std::vector<ValueSyntax>& items) {
        // Bounds the recursion between read_item and read_items, and with it that of read_value,
        // which descends the same tree. A depth equal to the limit is still accepted.
        if (++depth_ > kScenarioMaxValueDepth)
            return "values nest deeper than " + std::to_string(kScenarioMaxValueDepth) + " levels";
        // Lowers the depth on whichever return is taken, so neighbours do not add up: "[[1], [2]]"
        // reaches depth 2, not 3.
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{depth_};
        ++pos_;  // the opening bracket
        skip_blanks();
        // An empty "()" or "[]" is accepted here, before the loop demands an item. A trailing
        // comma is not: in "[1, ]" the loop asks read_item for another item and gets "unexpected
        // ']'".
        if (!at_end() && text_[pos_] == close) {
            ++pos_;
            return "";
        }
        for (;;) {
            skip_blanks();
            if (at_end()) return std::string("missing '") + close + "'";
            ValueSyntax item;
            std::string error = read_item(item);
            if (!error.empty()) return error;
            items.push_back(std::move(item));
            skip_blanks();
            if (at_end()) return std::string("missing '") + close + "'";
            if (text_[pos_] == close) {
                ++pos_;
                return "";
            }
            // Two items with just a blank between them end here: "(1 2)" gives "expected ',' or
            // ')'".
            if (text_[pos_] != ',') return std::string("expected ',' or '") + close + "'";
            ++pos_;
        }
    }

    // Bare characters and quoted parts; a tag path keeps its index ("#Riot[2]").
    std::string read_atom(ValueSyntax& out) {
        // These decide the form at the end. Root/"Big Door" has both parts and is a Word with the
        // text Root/Big Door, while "Big Door" fully in quotes is Quoted. Callers rely on the
        // difference: a quoted "true" is no bool and a quoted "3" is no number.
        bool bare = false, quoted_parts = false;
        while (!at_end()) {
            char c = text_[pos_];
            if (c == '"') {
                std::string part;
                std::string error = read_quoted(text_, pos_, part);
                if (!error.empty()) return error;
                out.text += part;
                quoted_parts = true;
                continue;
            }
            // Everything up to the next ']' is copied unchecked, brackets included. Without the
            // leading '#', a '[' ends the word, so Foo[1] on its own fails in read_whole with
            // "[1]" left over.
            if (c == '[' && !out.text.empty() && out.text[0] == '#') {
                size_t close = text_.find(']', pos_);
                if (close == std::string_view::npos) return "missing ']'";
                out.text += std::string(text_.substr(pos_, close + 1 - pos_));
                pos_ = close + 1;
                continue;
            }
            if (is_blank(c) || c == ',' || c == '(' || c == ')' || c == '[' || c == ']') break;
            out.text += c;
            bare = true;
            ++pos_;
        }
        out.form = quoted_parts && !bare ? ValueSyntax::Form::Quoted : ValueSyntax::Form::Word;
        return "";
    }

    // A view, not a copy: the text given to the constructor must outlive the reader.
    std::string_view text_;
    size_t pos_ = 0;
    int depth_ = 0;  // tuples and lists open around the current item
};

// A decimal number written as a bare word: Int when it has no fraction or exponent.
bool read_number(const ValueSyntax& s, Value& out) {
    // raw and text differ as soon as part of the word was quoted, so 1"2" is not taken for 12.
    if (s.form != ValueSyntax::Form::Word || s.raw != s.text || s.text.empty()) return false;
    const std::string& t = s.text;
    // The grammar is checked by hand before std::from_chars runs, because that would also take
    // "inf" and "nan" for a double. Accepted are "-5", "5.", ".5" and "1e3"; a lone sign or dot
    // fails for lack of digits.
    size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
    size_t digits = 0, frac_digits = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
    bool is_integer = true;
    if (i < t.size() && t[i] == '.') {
        is_integer = false;
        ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++frac_digits;
    }
    if (digits + frac_digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        is_integer = false;
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t exp_digits = 0;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    if (i != t.size()) return false;
    // std::from_chars takes a leading '-' but not a '+', so the plus is stepped over.
    const char* begin = t.data() + (t[0] == '+' ? 1 : 0);
    const char* end = t.data() + t.size();
    if (is_integer) {
        // An integer too large for int64_t is not an error: from_chars reports it out of range and
        // the code falls through to the double, so 99999999999999999999 becomes the Float 1e20.
        int64_t n = 0;
        auto [p, ec] = std::from_chars(begin, end, n);
        if (ec == std::errc() && p == end) {
            out = Value::of_int(n);
            return true;
        }
    }
    double x = 0;
    auto [p, ec] = std::from_chars(begin, end, x);
    if (ec != std::errc() || p != end || !std::isfinite(x)) return false;
    out = Value::of_float(x);
    return true;
}

std::string found(const ValueSyntax& s) {
    return "found " + (s.raw.empty() ? s.text : s.raw);
}

// Fills `out`, which must have room for `max` floats, and leaves the places of absent items as the
// caller set them. The result is just a marker; the callers replace "bad" with a message naming
// the notation they expect.
std::string read_numbers(const ValueSyntax& s, size_t min, size_t max, float* out) {
    if (s.form != ValueSyntax::Form::Tuple || s.items.size() < min || s.items.size() > max) return "bad";
    for (size_t i = 0; i < s.items.size(); ++i) {
        Value n;
        if (!read_number(s.items[i], n)) return "bad";
        // Keeps the cast below within the range of a float. An Int needs no such test, since the
        // whole int64_t range fits a float's magnitude.
        if (n.kind == ValueKind::Float && std::fabs(n.real) > FLT_MAX) return "bad";
        out[i] = static_cast<float>(n.kind == ValueKind::Int ? static_cast<double>(n.number) : n.real);
    }
    return "";
}

// The mode sets how far a reference is followed. Check stops after the syntax, Compare yields the
// text of a path, and otherwise the object or component itself is looked up. `scene` is
// dereferenced only for the lookup, so it may be null in Check mode and for a plain name in
// Compare mode.
std::string read_reference(const ValueSyntax& s, const TypeDesc& type, RefMode mode, const Scene* scene,
                           Value& out) {
    const bool is_object = type.kind == ValueKind::Object;
    if (s.form != ValueSyntax::Form::Word && s.form != ValueSyntax::Form::Quoted)
        return "expected an object path or none, " + found(s);
    // The bare word alone means no object; a quoted "none" goes on as an object's name. In Compare
    // mode the result is the text "none", which is also what to_compare_form gives for a null
    // reference.
    if (s.form == ValueSyntax::Form::Word && s.text == "none") {
        out = mode == RefMode::Compare ? Value::of_string("none")
                                       : (is_object ? Value::of_object({}) : Value::of_component({}));
        return "";
    }
    ObjectPath path;
    // Quoted text becomes the first name whole, without passing through parse_object_path. Other
    // paths are parsed from raw, so that the parser still sees which parts were quoted.
    if (s.form == ValueSyntax::Form::Quoted) {
        path.first = s.text;
        path.text = s.raw;
    } else if (std::string error = parse_object_path(s.raw, path); !error.empty()) {
        return error;
    }
    // `out` is left untouched here, so a caller in Check mode should look at the returned text and
    // not at the value.
    if (mode == RefMode::Check) return "";
    // A plain path compares as text, so it may name an object that is gone; @Type, #Tag and paths through
    // references must find one.
    const bool through_reference =
        std::any_of(path.steps.begin(), path.steps.end(), [](const PathStep& step) { return step.field; });
    if (mode == RefMode::Compare && path.start == ObjectPath::Start::Name && !through_reference) {
        out = Value::of_string(s.text);
        return "";
    }
    std::string why;
    GameObject* object = resolve_object_path(path, *scene, &why);
    if (!object) return "no object at " + path.text + ": " + why;
    // A component reference is compared by its object's path too, so no component is looked up in
    // this mode and a missing one is not reported.
    if (mode == RefMode::Compare) {
        out = Value::of_string(object->path());
        return "";
    }
    if (is_object) {
        out = Value::of_object(object);
        return "";
    }
    // A type that names no component class takes the object's component at index 0.
    Component* component =
        type.component_type().empty() ? object->component(0) : object->get_component(type.component_type());
    if (!component)
        return object->path() + " has no " +
               (type.component_type().empty() ? std::string("component")
                                              : type.component_type() + " component");
    out = Value::of_component(component);
    return "";
}

}  // namespace

// `pos` must stand on the opening quote; on success it ends just past the closing one. Text is
// appended to `decoded`, which is not cleared first, and after an error holds what was read so
// far.
std::string read_quoted(std::string_view text, size_t& pos, std::string& decoded) {
    ++pos;  // the opening quote
    while (pos < text.size()) {
        char c = text[pos++];
        if (c == '"') return "";
        if (c != '\\') {
            decoded += c;
            continue;
        }
        // A backslash as the last character has nothing to escape and is reported as an unclosed
        // quote.
        if (pos >= text.size()) break;
        char e = text[pos++];
        if (e == '"' || e == '\\')
            decoded += e;
        else if (e == 'n')
            decoded += '\n';
        else
            return std::string("unknown escape \\") + e + " in quoted text (use \\\", \\\\ or \\n)";
    }
    return "unclosed quote";
}

// `out` is cleared first because the reader appends to its text and items.
std::string parse_value_syntax(std::string_view text, ValueSyntax& out) {
    out = ValueSyntax{};
    return SyntaxReader(text).read_whole(out);
}

// The wanted type decides how the syntax is understood: the bare word 12 is a number for an Int
// and the text "12" for a String. A list calls back here for its items with the same mode and
// scene.
std::string read_value(const ValueSyntax& s, const TypeDesc& type, RefMode mode, const Scene* scene,
                       Value& out) {
    const std::string expected = "expected " + type.describe() + ", ";
    switch (type.kind) {
        case ValueKind::Bool:
            if (s.form == ValueSyntax::Form::Word && (s.text == "true" || s.text == "false")) {
                out = Value::of_bool(s.text == "true");
                return "";
            }
            return expected + found(s);
        case ValueKind::Int:
        case ValueKind::Float: {
            if (!read_number(s, out)) return expected + found(s);
            // Tested before coerce so that the message can name the limit: 1e39 is a valid double
            // but beyond a float.
            if (out.kind == ValueKind::Float && type.kind == ValueKind::Float &&
                std::fabs(out.real) > FLT_MAX)
                return "the number " + s.raw + " is too large for a float (at most about 3.4e38)";
            std::string error = coerce(type, out);
            return error.empty() ? "" : error;
        }
        case ValueKind::String:
            if (s.form != ValueSyntax::Form::Word && s.form != ValueSyntax::Form::Quoted)
                return expected + found(s);
            out = Value::of_string(s.text);
            return "";
        case ValueKind::Enum:
            if (s.form != ValueSyntax::Form::Word && s.form != ValueSyntax::Form::Quoted)
                return expected + found(s);
            // An enum can be written by number or by name. read_number leaves `out` alone when it
            // fails, and coerce then judges whichever of the two was stored.
            if (!read_number(s, out)) out = Value::of_string(s.text);
            return coerce(type, out);
        case ValueKind::Vec3: {
            float n[3];
            if (!read_numbers(s, 3, 3, n).empty()) return "expected a vector (x, y, z), " + found(s);
            out = Value::of_vec({n[0], n[1], n[2]});
            return "";
        }
        case ValueKind::Color: {
            // Alpha starts at 1, and read_numbers leaves it so when three numbers are given: (1,
            // 0, 0) becomes (1, 0, 0, 1).
            float n[4] = {0, 0, 0, 1};
            if (!read_numbers(s, 3, 4, n).empty())
                return "expected a colour (r, g, b) or (r, g, b, a), " + found(s);
            out = Value::of_color({n[0], n[1], n[2], n[3]});
            return "";
        }
        case ValueKind::Quat: {
            float n[3];
            if (!read_numbers(s, 3, 3, n).empty())
                return "expected a rotation as Euler angles (x, y, z) in degrees, " + found(s);
            // The angles are stored as a vector first; coerce turns them into the type asked for.
            out = Value::of_vec({n[0], n[1], n[2]});
            return coerce(type, out);
        }
        case ValueKind::Object:
        case ValueKind::Component:
            return read_reference(s, type, mode, scene, out);
        case ValueKind::List: {
            if (s.form != ValueSyntax::Form::List)
                return "expected a list [a, b, ...] of " + type.element->describe() + ", " + found(s);
            // Clears a reused Value, whose old items would otherwise stay in front of the new
            // ones.
            out = Value{};
            out.kind = ValueKind::List;
            for (size_t i = 0; i < s.items.size(); ++i) {
                Value item;
                std::string error = read_value(s.items[i], *type.element, mode, scene, item);
                // Indexes count from 0 and pile up with nesting, as in "item 1: item 0: expected
                // ...", which leads to the wrong element.
                if (!error.empty()) return "item " + std::to_string(i) + ": " + error;
                out.items.push_back(std::move(item));
            }
            return "";
        }
        default:
            return "a scenario cannot write a value of type " + type.describe();
    }
}

// Replaces live references by path text, also inside lists and records, so that they can equal
// what read_value makes in Compare mode. Both sides must be in this form: an Object against a
// String differs in kind and is unequal.
Value to_compare_form(const Value& value, const TypeDesc& type) {
    switch (value.kind) {
        case ValueKind::Object:
            return Value::of_string(value.object ? value.object->path() : "none");
        case ValueKind::Component: {
            Component* c = value.component.get();
            return Value::of_string(c ? c->object().path() : "none");
        }
        case ValueKind::List: {
            Value out = value;
            const TypeDesc element = type.element ? *type.element : TypeDesc{};
            for (Value& item : out.items) item = to_compare_form(item, element);
            return out;
        }
        case ValueKind::Record: {
            Value out = value;
            for (auto& [name, field] : out.fields) {
                TypeDesc field_type;
                if (type.record)
                    for (const FieldDesc& f : type.record->fields)
                        if (f.name == name) field_type = f.type;
                field = to_compare_form(field, field_type);
            }
            return out;
        }
        default:
            return value;
    }
}

// Needs the type alone, not a value. Ordering is limited to numbers because compare_values reads
// both sides through as_double, which has no meaning for text or vectors.
std::string check_comparison(const std::string& op, const TypeDesc& type) {
    const bool number = type.kind == ValueKind::Int || type.kind == ValueKind::Float;
    if (op == "==" || op == "!=") return "";
    if (op == "<" || op == "<=" || op == ">" || op == ">=")
        return number ? "" : op + " needs a number, not a value of type " + type.describe();
    if (op == "~=")
        return number || type.kind == ValueKind::Vec3 || type.kind == ValueKind::Color
                   ? ""
                   : "~= needs a number, a vector or a colour, not a value of type " + type.describe();
    return "unknown comparison \"" + op + "\" (use == != < <= > >= ~=)";
}

namespace {

double as_double(const Value& v) {
    return v.kind == ValueKind::Float ? v.real : static_cast<double>(v.number);
}

// Values of different kinds are unequal, except that an Int and a Float compare by value: 2 equals
// 2.0. Lists must agree in order and length, records also in the order and names of their fields.
bool equal(const Value& a, const Value& b) {
    if (a.kind != b.kind) {
        const bool numbers = (a.kind == ValueKind::Int || a.kind == ValueKind::Float) &&
                             (b.kind == ValueKind::Int || b.kind == ValueKind::Float);
        return numbers && as_double(a) == as_double(b);
    }
    switch (a.kind) {
        case ValueKind::None:
            return true;
        case ValueKind::Bool:
            return a.boolean == b.boolean;
        case ValueKind::Int:
        case ValueKind::Enum:
            return a.number == b.number;
        case ValueKind::Float:
            // A written 0.1 is read as a double, while a float widened to double is about
            // 0.10000000149. Narrowing both makes them equal.
            return static_cast<float>(a.real) == static_cast<float>(b.real);
        case ValueKind::String:
            return a.text == b.text;
        case ValueKind::Vec3:
            return a.vec == b.vec;
        case ValueKind::Color:
            return a.color == b.color;
        case ValueKind::Quat:
            return a.quat == b.quat;
        case ValueKind::Object:
            return a.object == b.object;
        case ValueKind::Component:
            return a.component == b.component;
        case ValueKind::List:
            if (a.items.size() != b.items.size()) return false;
            for (size_t i = 0; i < a.items.size(); ++i)
                if (!equal(a.items[i], b.items[i])) return false;
            return true;
        case ValueKind::Record:
            if (a.fields.size() != b.fields.size()) return false;
            for (size_t i = 0; i < a.fields.size(); ++i)
                if (a.fields[i].first != b.fields[i].first || !equal(a.fields[i].second, b.fields[i].second))
                    return false;
            return true;
        // Recorded calls equal nothing, themselves included, so == gives false and != gives true.
        case ValueKind::Calls:
            return false;
    }
    return false;
}

// An absolute tolerance, not scaled by size: 1000000.5 is not near 1000000.
constexpr double kApproximately = 1e-4;
constexpr double kDecimalSlack = 1e-9;  // so that 1.0001 ~= 1 holds despite binary rounding

// False when either side is NaN, since the difference is then NaN as well.
bool near(double a, double b) {
    return std::fabs(a - b) <= kApproximately + kDecimalSlack;
}

// Looks at the kind of `a` alone, so `b` must hold the same sort of value. Vectors and colours are
// compared part by part, not by distance.
bool approximately(const Value& a, const Value& b) {
    switch (a.kind) {
        case ValueKind::Int:
        case ValueKind::Float:
            return near(as_double(a), as_double(b));
        case ValueKind::Vec3:
            return near(a.vec.x, b.vec.x) && near(a.vec.y, b.vec.y) && near(a.vec.z, b.vec.z);
        case ValueKind::Color:
            return near(a.color.r, b.color.r) && near(a.color.g, b.color.g) && near(a.color.b, b.color.b) &&
                   near(a.color.a, b.color.a);
        default:
            return equal(a, b);
    }
}

}  // namespace

bool compare_values(const Value& actual, const std::string& op, const Value& expected, const TypeDesc& type) {
    if (op == "==") return equal(actual, expected);
    if (op == "!=") return !equal(actual, expected);
    if (op == "~=") return approximately(actual, expected);
    double a = as_double(actual), b = as_double(expected);
    // Keeps the ordering in step with equal(): a float field holding 0.1 would otherwise count as
    // greater than a written 0.1, although == calls them the same.
    if (type.kind == ValueKind::Float) {  // the game keeps single precision
        a = static_cast<float>(a);
        b = static_cast<float>(b);
    }
    if (op == "<") return a < b;
    if (op == "<=") return a <= b;
    if (op == ">") return a > b;
    if (op == ">=") return a >= b;
    return false;
}

// The reverse of read_quoted, using the same three escapes, so the result can be written in a
// scenario and read back: a"b becomes "a\"b".
std::string quote_text(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string format_number(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    // Whole numbers are printed without a fraction or exponent; from 1e15 up the shorter %g form
    // below takes over. Minus zero is printed as "0".
    if (x == std::floor(x) && std::fabs(x) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", x);
        return std::string(buf) == "-0" ? "0" : buf;
    }
    // Finds the fewest digits that read back to the same number. A value that fits a float exactly
    // is only held to float precision: 0.1f, widened to 0.10000000149..., passes at one digit and
    // prints as "0.1" rather than with its rounding tail.
    const bool single = static_cast<double>(static_cast<float>(x)) == x;
    char buf[40];
    // 17 significant digits bring back any double, so `buf` holds a faithful text even if the loop
    // runs to its end.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, x);
        double back = std::strtod(buf, nullptr);
        if (single ? static_cast<float>(back) == static_cast<float>(x) : back == x) break;
    }
    return buf;
}

namespace {

// Gives "path.component.operation(arguments)", without the component part when it is empty.
// Arguments come with no declared type, so their own kind stands in and text appears in quotes.
std::string format_call(const BoundCall& call) {
    std::string out = call.target ? call.target->path() : "none";
    if (!call.component.empty()) out += "." + call.component;
    out += "." + call.operation + "(";
    for (size_t i = 0; i < call.args.size(); ++i)
        out += (i ? ", " : "") + format_value(call.args[i], TypeDesc(call.args[i].kind));
    return out + ")";
}

std::string format_triple(float x, float y, float z) {
    return "(" + format_number(x) + ", " + format_number(y) + ", " + format_number(z) + ")";
}

}  // namespace

// The value's own kind picks the notation; `type` adds what the value cannot tell, such as the
// names of an enum or whether a text is really a reference's path.
std::string format_value(const Value& v, const TypeDesc& type) {
    switch (v.kind) {
        case ValueKind::None:
            return "nothing";
        case ValueKind::Bool:
            return v.boolean ? "true" : "false";
        case ValueKind::Int:
            return std::to_string(v.number);
        case ValueKind::Float:
            return format_number(v.real);
        case ValueKind::String:
            // A reference in compare form is a path, written as a scenario writes paths.
            if (type.kind == ValueKind::Object || type.kind == ValueKind::Component) return v.text;
            return quote_text(v.text);
        case ValueKind::Vec3:
            return format_triple(v.vec.x, v.vec.y, v.vec.z);
        case ValueKind::Color:
            return "(" + format_number(v.color.r) + ", " + format_number(v.color.g) + ", " +
                   format_number(v.color.b) + ", " + format_number(v.color.a) + ")";
        case ValueKind::Quat: {
            // Printed as Euler angles, the form in which read_value accepts a rotation.
            Vec3 e = v.quat.euler_angles();
            return format_triple(e.x, e.y, e.z);
        }
        case ValueKind::Enum:
            // A number that has no name in the enumeration is printed as it is.
            if (type.kind == ValueKind::Enum && type.enumeration)
                if (auto* p = type.enumeration->by_number(static_cast<int>(v.number))) return p->first;
            return std::to_string(v.number);
        case ValueKind::Object:
            return v.object ? v.object->path() : "none";
        case ValueKind::Component: {
            Component* c = v.component.get();
            return c ? c->object().path() : "none";
        }
        case ValueKind::List: {
            const TypeDesc element = type.element ? *type.element : TypeDesc{};
            std::string out = "[";
            for (size_t i = 0; i < v.items.size(); ++i)
                out += (i ? ", " : "") + format_value(v.items[i], element.kind == ValueKind::None
                                                                      ? TypeDesc(v.items[i].kind)
                                                                      : element);
            return out + "]";
        }
        case ValueKind::Record: {
            std::string out = "{";
            for (size_t i = 0; i < v.fields.size(); ++i) {
                // The field's own kind serves until a declared field of that name is found. The
                // declared type matters for references in compare form: it prints {target: Door}
                // instead of {target: "Door"}.
                TypeDesc field_type(v.fields[i].second.kind);
                if (type.record)
                    for (const FieldDesc& f : type.record->fields)
                        if (f.name == v.fields[i].first) field_type = f.type;
                out +=
                    (i ? ", " : "") + v.fields[i].first + ": " + format_value(v.fields[i].second, field_type);
            }
            return out + "}";
        }
        case ValueKind::Calls: {
            std::string out = "[";
            for (size_t i = 0; i < v.calls.size(); ++i) out += (i ? ", " : "") + format_call(v.calls[i]);
            return out + "]";
        }
    }
    return "?";
}

}  // namespace hl
