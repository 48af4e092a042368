/*
 * Turns scenario text into a list of commands and a list of errors, one line at a time. Each line
 * is split into words, and parse_command picks the command by its first word, checks the argument
 * count and fills a Command. Object paths, members and values are checked against the registered
 * types here, so most mistakes in a line show up before a frame runs. Helpers return an empty
 * string for success and a message otherwise; a line that fails adds one error and no command, and
 * parsing goes on with the next line.
 */
#include "engine/scenario/scenario_parser.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/scenario/scenario_members.h"
#include "engine_api/input.h"

namespace hl {

namespace {

// Both forms are kept because commands need different ones. Paths, members and values are parsed
// again from raw, where quotes still protect dots and blanks; keys, scene names and messages use
// text. Keywords are compared with raw, so a quoted "true" is not the word true.
struct Word {
    std::string raw;   // as written, quotes included
    std::string text;  // quotes removed, escapes decoded
};

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Splits a line into words. Blanks inside quotes, parentheses and brackets do not split, so that
// `(1, 2, 3)` and `Op("a b", 2)` stay one word. A '#' that starts the line, or starts a word and is
// followed by a blank, begins a comment; `#Tag` is a word.
std::string split_words(std::string_view line, std::vector<Word>& words) {
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && is_blank(line[pos])) ++pos;
        if (pos >= line.size()) break;
        // After frames 3, the rest of "# wait" is dropped, while in set-all #Riot.Agent.speed 2
        // the second word survives. A line whose first character is '#' is a comment even without
        // a blank after it.
        if (line[pos] == '#' && (words.empty() || pos + 1 >= line.size() || is_blank(line[pos + 1]))) break;
        Word w;
        int depth = 0;
        // A blank ends the word only at depth 0. Brackets inside quotes do not change depth, since
        // a quoted part is consumed whole below.
        while (pos < line.size() && (depth > 0 || !is_blank(line[pos]))) {
            char c = line[pos];
            if (c == '"') {
                size_t start = pos;
                std::string decoded;
                std::string error = read_quoted(line, pos, decoded);
                if (!error.empty()) return error;
                // read_quoted has moved pos past the closing quote, so the slice is the part as
                // written: a"b c"d gives that same raw and the text ab cd.
                w.raw += std::string(line.substr(start, pos - start));
                w.text += decoded;
                continue;
            }
            if (c == '(' || c == '[') ++depth;
            if (c == ')' || c == ']') {
                // Rejecting a surplus closing bracket here, and a missing one after the loop,
                // means split_top later gets balanced words and its depth returns to 0.
                if (--depth < 0) return std::string("unexpected '") + c + "'";
            }
            w.raw += c;
            w.text += c;
            ++pos;
        }
        if (depth > 0) return "missing ')' or ']'";
        words.push_back(std::move(w));
    }
    return "";
}

std::string quoted(const std::string& s) {
    return quote_text(s);
}

// Accepts a decimal number only if it fills the whole text: 12x stops early and fails, and a
// number beyond 64 bits fails through ec. std::from_chars takes no leading plus sign, so one is
// skipped first.
bool read_int64(const std::string& text, int64_t& out) {
    const char* begin = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(begin, end, out);
    return !text.empty() && ec == std::errc() && p == end;
}

// Goes through the same value reader as fields do, so a number in dt or pointer is written just
// like one in set.
bool read_real(const std::string& text, double& out) {
    ValueSyntax s;
    Value v;
    if (!parse_value_syntax(text, s).empty() ||
        !read_value(s, TypeDesc(ValueKind::Float), RefMode::Check, nullptr, v).empty())
        return false;
    out = v.real;
    return true;
}

// Splits at characters `sep` outside quotes, parentheses and brackets.
std::vector<std::string> split_top(const std::string& raw, char sep) {
    // Starts with one part, so the result is never empty: A."x.y".f gives three parts, A.C.Op(1.5)
    // also three, and A..f three with an empty middle one that fails later as a name. Quotes and
    // escapes stay in the parts for the readers that follow.
    std::vector<std::string> parts(1);
    int depth = 0;
    bool in_quote = false;
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (in_quote) {
            // Copies the backslash and moves on to the next character, which is then added
            // unexamined at the end of the loop; otherwise an escaped quote would end the quoted
            // part too early.
            if (c == '\\' && i + 1 < raw.size()) {
                parts.back() += c;
                c = raw[++i];
            } else if (c == '"') {
                in_quote = false;
            }
        } else if (c == '"') {
            in_quote = true;
        } else if (c == '(' || c == '[') {
            ++depth;
        } else if (c == ')' || c == ']') {
            --depth;
        } else if (c == sep && depth == 0) {
            parts.emplace_back();
            continue;
        }
        parts.back() += c;
    }
    return parts;
}

// Gives the first unquoted position or npos. It ignores bracket depth, which suits its use for
// finding the opening parenthesis of an argument list.
size_t find_outside_quotes(const std::string& raw, char wanted) {
    bool in_quote = false;
    for (size_t i = 0; i < raw.size(); ++i) {
        // Skips the escaped character, so \" does not close the quoted part.
        if (in_quote && raw[i] == '\\')
            ++i;
        else if (raw[i] == '"')
            in_quote = !in_quote;
        else if (!in_quote && raw[i] == wanted)
            return i;
    }
    return std::string::npos;
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b])) ++b;
    while (e > b && is_blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// A component, field or operation name, which may be quoted.
std::string decode_name(const std::string& raw, std::string& out) {
    if (raw.empty()) return "empty name";
    if (raw[0] != '"') {
        out = raw;
        return "";
    }
    // Here the quotes must enclose the whole name: "My Type" is accepted, while "My"Type leaves
    // pos short of the end and is an error, unlike in an object path, where such parts join.
    size_t pos = 0;
    out.clear();
    std::string error = read_quoted(raw, pos, out);
    if (error.empty() && pos != raw.size()) error = "unexpected text after the quoted name " + raw;
    return error;
}

// Tells parse_member how much of the path must be present and which kinds of member are allowed at
// its end.
enum class MemberUse {
    Object,    // print: PATH, PATH.Component or PATH.Component.member
    Field,     // set, set-all
    Call,      // call
    Readable,  // expect: a field or an operation that returns something
};

// Splits the text at its dots, decides from the number of parts where the object path ends, then
// resolves the component and the member. On success at most one of field and op is set, and
// neither is when print names just an object or a component.
std::string parse_member(const std::string& raw, MemberUse use, MemberPath& out) {
    out = MemberPath{};
    out.text = raw;
    std::vector<std::string> parts = split_top(raw, '.');
    const std::string form = use == MemberUse::Call    ? "PATH.Component.operation(ARGS)"
                             : use == MemberUse::Field ? "PATH.Component.field"
                             : use == MemberUse::Readable
                                 ? "PATH.Component.field or PATH.Component.operation(ARGS)"
                                 : "PATH[.Component[.field]]";
    // The object path is the first part and pairs of .Component.field through references after it; then
    // .Component and .member. `print` may stop after the object or the component.
    const size_t n = parts.size();
    // P.C.f has three parts and an object path of one; P.C.r.D.f has five, and its object path is
    // the three parts P.C.r. An even count, as in P.C, means print stops at the component and
    // leaves off one part instead of two.
    const bool bare_object = use == MemberUse::Object && n == 1;
    // For a single part outside print, n - 2 wraps around; the test below returns before that
    // number is used.
    const size_t object_parts = bare_object ? 1 : use == MemberUse::Object && n % 2 == 0 ? n - 1 : n - 2;
    if (!bare_object && (n < 2 || (use != MemberUse::Object && n % 2 == 0)))
        return "expected " + form + ", found " + raw + " (quote names that hold dots)";
    // Puts the dots back so that parse_object_path sees the reference steps as they were written.
    std::string object_raw = parts[0];
    for (size_t i = 1; i < object_parts; ++i) object_raw += "." + parts[i];
    if (std::string error = parse_object_path(object_raw, out.object); !error.empty()) return error;
    if (bare_object) return "";

    if (std::string error = decode_name(parts[object_parts], out.component); !error.empty()) return error;
    out.info = scenario_component(out.component);
    if (!out.info) return "unknown component type " + quoted(out.component);
    // Just print gets here with the component as the last part; the other uses have required an
    // odd count above.
    if (object_parts + 1 == n) return "";

    const std::string& member = parts.back();
    // The search skips quotes because a quoted operation name may itself hold a parenthesis.
    const size_t paren = find_outside_quotes(member, '(');
    const bool has_args = paren != std::string::npos;
    std::string name_raw = has_args ? member.substr(0, paren) : member;
    if (std::string error = decode_name(name_raw, out.member); !error.empty()) return error;
    // Parentheses ask for an operation, so a field written with () is refused as an unknown
    // operation.
    if (has_args) {
        if (member.back() != ')') return "expected ')' at the end of " + member;
        out.op = out.info->op(out.member);
        if (!out.op) return out.component + " has no operation " + quoted(out.member);
        // Takes what lies between the parentheses: in Op(1, 2), eight characters long with paren
        // at 2, it is the four characters from position 3. Empty parentheses give no argument, not
        // one empty argument.
        std::string inside = trim(member.substr(paren + 1, member.size() - paren - 2));
        if (!inside.empty())
            for (const std::string& arg : split_top(inside, ',')) {
                ValueSyntax s;
                if (std::string error = parse_value_syntax(trim(arg), s); !error.empty())
                    return "argument of " + out.member + ": " + error;
                out.args.push_back(std::move(s));
            }
    } else {
        // Without parentheses a field is tried first, so it hides an operation of the same name.
        out.field = scenario_field(*out.info, out.member);
        if (!out.field) out.op = out.info->op(out.member);  // an operation without arguments may drop its ()
        if (!out.field && !out.op) return out.component + " has no field or operation " + quoted(out.member);
    }

    if (out.field && !out.field->set && use == MemberUse::Field)
        return out.component + "." + out.member + " is read only";
    if (out.op) {
        if (use == MemberUse::Field)
            return out.member + " is an operation of " + out.component + ", not a field";
        // An operation takes no argument or one, so Op(1, 2) always fails here. A single vector
        // argument still counts as one, because its commas lie inside its own parentheses.
        const size_t wanted = out.op->has_arg ? 1 : 0;
        if (out.args.size() != wanted)
            return out.component + "." + out.member + " takes " +
                   (wanted ? "one argument (" + out.op->arg.describe() + ")" : "no argument") + ", found " +
                   std::to_string(out.args.size());
        // The converted value is dropped: this is a check of the type while the line number is at
        // hand, and args keeps the syntax for later.
        if (wanted) {
            Value v;
            if (std::string error = read_value(out.args[0], out.op->arg, RefMode::Check, nullptr, v);
                !error.empty())
                return "argument of " + out.member + ": " + error;
        }
        // expect and print need a value to compare or show, so an operation without a result is
        // allowed only in call.
        if (use != MemberUse::Call && out.op->result.kind == ValueKind::None)
            return out.component + "." + out.member + " returns nothing";
    } else if (use == MemberUse::Call) {
        return out.member + " is a field of " + out.component + "; use set to write it";
    }
    return "";
}

bool read_bool_word(const Word& w, bool& out) {
    if (w.raw == "true" || w.raw == "false") {
        out = w.raw == "true";
        return true;
    }
    return false;
}

bool read_press(const Word& w, Press& out) {
    if (w.raw == "down")
        out = Press::Down;
    else if (w.raw == "up")
        out = Press::Up;
    else if (w.raw == "tap")
        out = Press::Tap;
    else
        return false;
    return true;
}

// Lists the commands that until may wait for. A new check has to be added here, or until refuses
// it through the default case.
bool is_check(CommandKind k) {
    switch (k) {
        case CommandKind::Expect:
        case CommandKind::ExpectActive:
        case CommandKind::ExpectExists:
        case CommandKind::ExpectCamera:
        case CommandKind::ExpectCursor:
        case CommandKind::ExpectDistance:
        case CommandKind::ExpectText:
        case CommandKind::ExpectPref:
        case CommandKind::ExpectLog:
        case CommandKind::Count:
        case CommandKind::ExpectQuit:
            return true;
        default:
            return false;
    }
}

// Parses one command from its words; returns "" or what is wrong.
std::string parse_command(const std::vector<Word>& w, Command& c) {
    // w must hold at least one word. A Command that comes back with an error may be half filled,
    // so callers discard it.
    const std::string& name = w[0].raw;
    const size_t args = w.size() - 1;
    // Most branches call this before they index into w; the order matters, as w[1] need not exist
    // until the count has been checked.
    auto arg_count = [&](size_t n, const char* form) -> std::string {
        if (args == n) return "";
        return std::string(args < n ? "missing argument" : "too many arguments") + "; expected " + form;
    };
    auto whole = [&](const Word& word, int64_t min, int64_t max, const char* what,
                     int64_t& out) -> std::string {
        // Both limits are inclusive, and a number too large for 64 bits gets the same message as
        // one out of range.
        if (!read_int64(word.raw, out) || out < min || out > max)
            return std::string("expected ") + what + ", found " + word.raw;
        return "";
    };
    std::string e;

    if (name == "seed") {
        c.kind = CommandKind::Seed;
        if (!(e = arg_count(1, "seed N")).empty()) return e;
        return whole(w[1], 0, std::numeric_limits<int64_t>::max(), "a seed (a whole number, 0 or more)",
                     c.number);
    }
    if (name == "prefs") {
        // Must come before sub is read, since a bare prefs has no second word.
        if (args == 0)
            return "expected prefs clear, prefs int KEY N, prefs string KEY TEXT or prefs delete KEY";
        const std::string& sub = w[1].raw;
        if (sub == "clear") {
            c.kind = CommandKind::PrefsClear;
            return arg_count(1, "prefs clear");
        }
        if (sub == "delete") {
            c.kind = CommandKind::PrefsDelete;
            if (!(e = arg_count(2, "prefs delete KEY")).empty()) return e;
            c.name = w[2].text;
            return "";
        }
        if (sub == "int") {
            c.kind = CommandKind::PrefsInt;
            if (!(e = arg_count(3, "prefs int KEY N")).empty()) return e;
            c.name = w[2].text;
            return whole(w[3], INT32_MIN, INT32_MAX, "a 32-bit whole number", c.number);
        }
        if (sub == "string") {
            c.kind = CommandKind::PrefsString;
            if (!(e = arg_count(3, "prefs string KEY TEXT (quote text with blanks)")).empty()) return e;
            c.name = w[2].text;
            c.text = w[3].text;
            return "";
        }
        return "unknown prefs command " + quoted(sub) + " (clear, int, string, delete)";
    }
    if (name == "load") {
        c.kind = CommandKind::Load;
        if (!(e = arg_count(1, "load SCENE")).empty()) return e;
        c.name = w[1].text;
        return "";
    }
    if (name == "dt") {
        c.kind = CommandKind::Dt;
        if (!(e = arg_count(1, "dt SECONDS")).empty()) return e;
        // Written as a negated comparison so that a NaN is refused along with zero and negative
        // numbers.
        if (!read_real(w[1].raw, c.real) || !(c.real > 0))
            return "expected a frame time in seconds above 0, found " + w[1].raw;
        return "";
    }
    if (name == "frames") {
        c.kind = CommandKind::Frames;
        if (!(e = arg_count(1, "frames N")).empty()) return e;
        return whole(w[1], 0, kScenarioMaxFrames, "a number of frames (0 to 100000)", c.number);
    }
    if (name == "until") {
        c.kind = CommandKind::Until;
        // Three arguments are the least that leave a word for the check itself: one word, within
        // and the limit.
        if (args < 3 || w[w.size() - 2].raw != "within") return "expected until CHECK within N";
        if (!(e = whole(w.back(), 1, kScenarioMaxFrames, "a number of frames (1 to 100000)", c.number))
                 .empty())
            return e;
        // In until expect A.B.c == 1 within 60, this takes the four words from expect to 1. They
        // go through parse_command again, so the check obeys the same rules as on a line of its
        // own.
        std::vector<Word> inner(w.begin() + 1, w.end() - 2);
        Command check;
        check.line = c.line;
        check.word = inner[0].raw;
        if (!(e = parse_command(inner, check)).empty()) return e;
        // Tested after the inner parse, when the kind is known. It also keeps until from being
        // nested, as Until is not a check.
        if (!is_check(check.kind))
            return "expected a check to wait for (expect, expect-active, expect-text, count, ...), found " +
                   inner[0].raw;
        c.check.push_back(std::move(check));
        return "";
    }
    if (name == "key" || name == "mouse" || name == "vbutton") {
        c.kind = name == "key"     ? CommandKind::Key
                 : name == "mouse" ? CommandKind::Mouse
                                   : CommandKind::VirtualButton;
        if (!(e = arg_count(2, name == "key"     ? "key NAME down|up|tap"
                               : name == "mouse" ? "mouse B down|up|tap"
                                                 : "vbutton NAME down|up|tap"))
                 .empty())
            return e;
        if (!read_press(w[2], c.press)) return "expected down, up or tap, found " + w[2].raw;
        if (c.kind == CommandKind::Key) {
            // A key ends up as a number as well as a name; key_code gives -1 for a name it does
            // not know.
            c.number = key_code(w[1].text);
            if (c.number < 0) return "unknown key " + quoted(w[1].text);
        } else if (c.kind == CommandKind::Mouse) {
            // Returns at once, so a mouse command carries its button in number and leaves name
            // empty.
            return whole(w[1], 0, 2, "mouse button 0, 1 or 2", c.number);
        }
        c.name = w[1].text;
        return "";
    }
    if (name == "pointer") {
        c.kind = CommandKind::Pointer;
        if (!(e = arg_count(2, "pointer X Y")).empty()) return e;
        if (!read_real(w[1].raw, c.real) || !read_real(w[2].raw, c.real2))
            return "expected pixel coordinates, found " + w[1].raw + " " + w[2].raw;
        return "";
    }
    if (name == "axis" || name == "vaxis") {
        c.kind = name == "axis" ? CommandKind::Axis : CommandKind::VirtualAxis;
        if (!(e = arg_count(2, name == "axis" ? "axis NAME VALUE" : "vaxis NAME VALUE")).empty()) return e;
        c.name = w[1].text;
        if (!read_real(w[2].raw, c.real)) return "expected a number, found " + w[2].raw;
        return "";
    }
    if (name == "click" || name == "activate" || name == "expect-active" || name == "expect-exists" ||
        name == "expect-camera") {
        c.kind = name == "click"           ? CommandKind::Click
                 : name == "expect-camera" ? CommandKind::ExpectCamera
                 : name == "activate"      ? CommandKind::Activate
                 : name == "expect-exists" ? CommandKind::ExpectExists
                                           : CommandKind::ExpectActive;
        const bool one_arg = c.kind == CommandKind::Click || c.kind == CommandKind::ExpectCamera;
        // The temporary string behind c_str() lives until the end of this full expression, long
        // enough for arg_count to copy it into its message.
        if (!(e = arg_count(one_arg ? 1 : 2, one_arg ? (name + " PATH").c_str() : "PATH true|false")).empty())
            return e;
        if (!one_arg && !read_bool_word(w[2], c.flag)) return "expected true or false, found " + w[2].raw;
        // Read from raw, because the path reader needs the quotes to keep a name such as "Door.1"
        // in one piece.
        return parse_object_path(w[1].raw, c.object);
    }
    if (name == "call") {
        c.kind = CommandKind::Call;
        if (!(e = arg_count(1, "call PATH.Component.operation(ARGS)")).empty()) return e;
        return parse_member(w[1].raw, MemberUse::Call, c.member);
    }
    if (name == "set" || name == "set-all") {
        c.kind = name == "set" ? CommandKind::Set : CommandKind::SetAll;
        if (!(e = arg_count(
                  2, name == "set" ? "set PATH.Component.field VALUE" : "set-all #Tag.Component.field VALUE"))
                 .empty())
            return e;
        if (!(e = parse_member(w[1].raw, MemberUse::Field, c.member)).empty()) return e;
        // Allows a bare tag and nothing more. The text is searched for a bracket because #Riot[0]
        // and #Riot both store index 0 and could not be told apart by number.
        if (c.kind == CommandKind::SetAll &&
            (c.member.object.start != ObjectPath::Start::Tag || !c.member.object.steps.empty() ||
             c.member.object.text.find('[') != std::string::npos))
            return "expected #Tag.Component.field, found " + w[1].raw;
        if (!(e = parse_value_syntax(w[2].raw, c.value)).empty()) return e;
        Value v;
        // field is set at this point, since parse_member refuses operations for this use. As with
        // call arguments, the result is dropped and the syntax in value is what stays.
        if (!(e = read_value(c.value, c.member.field->type, RefMode::Check, nullptr, v)).empty())
            return c.member.member + ": " + e;
        return "";
    }
    if (name == "expect") {
        c.kind = CommandKind::Expect;
        if (!(e = arg_count(3, "expect PATH.Component.field OP VALUE (quote text with blanks)")).empty())
            return e;
        if (!(e = parse_member(w[1].raw, MemberUse::Readable, c.member)).empty()) return e;
        c.op = w[2].raw;
        const TypeDesc& type = c.member.value_type();
        // The operator is checked against the member's type before the value is read, so an
        // unsuitable operator is the error reported first.
        if (!(e = check_comparison(c.op, type)).empty()) return e;
        if (!(e = parse_value_syntax(w[3].raw, c.value)).empty()) return e;
        Value v;
        if (!(e = read_value(c.value, type, RefMode::Check, nullptr, v)).empty())
            return c.member.member + ": " + e;
        return "";
    }
    if (name == "expect-text") {
        c.kind = CommandKind::ExpectText;
        if (!(e = arg_count(2, "expect-text PATH TEXT (quote text with blanks)")).empty()) return e;
        c.text = w[2].text;
        return parse_object_path(w[1].raw, c.object);
    }
    if (name == "expect-pref") {
        c.kind = CommandKind::ExpectPref;
        // Falls back to an empty word when there is none, which matches no form and ends at the
        // message that lists all three.
        const std::string sub = args > 0 ? w[1].raw : "";
        if (sub == "absent") {
            c.pref = PrefKind::Absent;
            if (!(e = arg_count(2, "expect-pref absent KEY")).empty()) return e;
            c.name = w[2].text;
            return "";
        }
        if (sub == "int") {
            c.pref = PrefKind::Int;
            if (!(e = arg_count(3, "expect-pref int KEY N")).empty()) return e;
            c.name = w[2].text;
            return whole(w[3], INT32_MIN, INT32_MAX, "a 32-bit whole number", c.number);
        }
        if (sub == "string") {
            c.pref = PrefKind::String;
            if (!(e = arg_count(3, "expect-pref string KEY TEXT (quote text with blanks)")).empty()) return e;
            c.name = w[2].text;
            c.text = w[3].text;
            return "";
        }
        return "expected expect-pref int KEY N, expect-pref string KEY TEXT or expect-pref absent KEY";
    }
    if (name == "expect-events") {
        c.kind = CommandKind::ExpectEvents;
        // Takes any number of words, including none, which leaves the list empty.
        for (size_t i = 1; i < w.size(); ++i) c.events.push_back(w[i].text);
        return "";
    }
    if (name == "expect-log") {
        c.kind = CommandKind::ExpectLog;
        if (!(e = arg_count(1, "expect-log TEXT (quote text with blanks)")).empty()) return e;
        c.text = w[1].text;
        return "";
    }
    if (name == "count") {
        // The '#' is looked for in raw and cut from text: #"Riot Line" gives Riot Line, while a
        // wholly quoted "#Riot" starts with a quote and keeps its '#'.
        c.kind = CommandKind::Count;
        if (!(e = arg_count(3, "count TAG OP N")).empty()) return e;
        // `count #Riot` reads as `count Riot`, the way the tag is written in paths.
        c.name = w[1].raw.size() > 1 && w[1].raw[0] == '#' ? w[1].text.substr(1) : w[1].text;
        c.op = w[2].raw;
        if (!(e = check_comparison(c.op, TypeDesc(ValueKind::Int))).empty()) return e;
        return whole(w[3], 0, INT32_MAX, "a count (0 or more)", c.number);
    }
    if (name == "expect-cursor") {
        c.kind = CommandKind::ExpectCursor;
        if (!(e = arg_count(1, "expect-cursor visible|hidden")).empty()) return e;
        if (w[1].raw != "visible" && w[1].raw != "hidden")
            return "expected visible or hidden, found " + w[1].raw;
        c.flag = w[1].raw == "visible";
        return "";
    }
    if (name == "expect-distance") {
        c.kind = CommandKind::ExpectDistance;
        if (!(e = arg_count(4, "expect-distance PATH TO OP METRES (TO a vector (x, y, z) or a path)"))
                 .empty())
            return e;
        if (!(e = parse_object_path(w[1].raw, c.object)).empty()) return e;
        c.to_text = w[2].raw;
        // An opening parenthesis is enough to tell the two forms apart, because an object name
        // that starts with one has to be quoted.
        c.to_point = !w[2].raw.empty() && w[2].raw[0] == '(';
        if (c.to_point) {
            ValueSyntax s;
            Value v;
            if (!(e = parse_value_syntax(w[2].raw, s)).empty() ||
                !(e = read_value(s, TypeDesc(ValueKind::Vec3), RefMode::Check, nullptr, v)).empty())
                return e;
            c.point = v.vec;
        } else if (!(e = parse_object_path(w[2].raw, c.to)).empty()) {
            return e;
        }
        c.op = w[3].raw;
        if (!(e = check_comparison(c.op, TypeDesc(ValueKind::Float))).empty()) return e;
        // Zero is allowed here, unlike in dt, as two objects may stand at the same place.
        if (!read_real(w[4].raw, c.real) || c.real < 0)
            return "expected a distance in metres (0 or more), found " + w[4].raw;
        return "";
    }
    if (name == "expect-quit") {
        c.kind = CommandKind::ExpectQuit;
        if (!(e = arg_count(1, "expect-quit true|false")).empty()) return e;
        if (!read_bool_word(w[1], c.flag)) return "expected true or false, found " + w[1].raw;
        return "";
    }
    if (name == "print") {
        c.kind = CommandKind::Print;
        if (!(e = arg_count(1, "print PATH[.Component[.field]]")).empty()) return e;
        return parse_member(w[1].raw, MemberUse::Object, c.member);
    }
    if (name == "screenshot") {
        c.kind = CommandKind::Screenshot;
        if (!(e = arg_count(1, "screenshot FILE")).empty()) return e;
        c.name = w[1].text;
        return "";
    }
    // parse_scenario recognises this message by its first two words, so a change to them must be
    // made there too.
    return "unknown command " + quoted(w[0].text);
}

}  // namespace

// Tries four readings in order: a listed name, a single letter or digit, a function key F1 to F12,
// then a plain number below 100000. Gives -1 when none fits.
int key_code(const std::string& name) {
    static const std::pair<const char*, int> names[] = {
        {"Space", key::Space},
        {"Return", key::Return},
        {"Escape", key::Escape},
        {"Tab", key::Tab},
        {"Backspace", key::Backspace},
        {"Delete", key::Delete},
        {"Up", key::Up},
        {"Down", key::Down},
        {"Left", key::Left},
        {"Right", key::Right},
        {"LeftShift", key::LeftShift},
        {"RightShift", key::RightShift},
        {"LeftControl", key::LeftControl},
        {"RightControl", key::RightControl},
        {"LeftAlt", key::LeftAlt},
        {"RightAlt", key::RightAlt},
    };
    for (auto& [n, code] : names)
        if (name == n) return code;
    if (name.size() == 1) {
        // The cast matters because the character tests are undefined for negative char values.
        // Letters give their lower-case code, so A and a are the same key, and 5 means the digit
        // key with code 53, not code 5.
        unsigned char ch = static_cast<unsigned char>(name[0]);
        if (std::islower(ch) || std::isdigit(ch)) return ch;
        if (std::isupper(ch)) return std::tolower(ch);
    }
    if (name.size() >= 2 && name[0] == 'F') {
        int64_t n = 0;
        // Counts up from key::F1, so the twelve codes must be consecutive: F5 gives key::F1 + 4.
        // F13 falls through and ends as unknown, since it does not begin with a digit.
        if (read_int64(name.substr(1), n) && n >= 1 && n <= 12) return key::F1 + static_cast<int>(n) - 1;
    }
    int64_t code = 0;
    // Needs two or more characters because a single digit was taken as a key above.
    if (name.size() >= 2 && std::isdigit(static_cast<unsigned char>(name[0])) && read_int64(name, code) &&
        code > 0 && code < 100000)
        return static_cast<int>(code);
    return -1;
}

ParsedScenario parse_scenario(std::string_view text) {
    ParsedScenario out;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark
    int line_number = 0;
    size_t pos = 0;
    // Moving pos past the line end also ends the loop: for "a\nb" it goes 0, 2, 4, and 4 exceeds
    // the length of 3. A final newline yields one more empty line, which is skipped like other
    // blank lines.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // Lets files with Windows line endings parse the same; a carriage return is not a blank
        // and would otherwise stick to the last word.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Counted before the skip below, so blank and comment lines keep the numbers in step with
        // an editor's.
        ++line_number;
        pos = end + 1;

        std::vector<Word> words;
        std::string error = split_words(line, words);
        // A failed split may also leave no words, when the first one is at fault, so the error has
        // to be tested as well before the line is skipped.
        if (error.empty() && words.empty()) continue;
        Command c;
        c.line = line_number;
        c.word = words.empty() ? "" : words[0].raw;
        if (error.empty()) error = parse_command(words, c);
        if (!error.empty()) {
            std::string command = words.empty() ? "" : words[0].raw + ": ";
            // An unknown command's message already quotes the word, so the usual prefix would only
            // say it twice.
            if (error.rfind("unknown command", 0) == 0) command.clear();
            out.errors.push_back({line_number, command + error});
            continue;
        }
        out.commands.push_back(std::move(c));
    }
    return out;
}

}  // namespace hl
