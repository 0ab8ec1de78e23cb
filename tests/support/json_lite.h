// Just enough JSON to read the test-vector files: objects, arrays, strings
// (with the common escapes), numbers, true/false/null.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace json_lite {

// Holds one parsed JSON value. Only the members that match `kind` carry data; the rest keep their
// defaults, so a default Value is null. Object keys live in a std::map, so their order in the file
// is lost.
struct Value {
    enum Kind { null, boolean, number, string, array, object } kind = null;
    bool b = false;
    double num = 0;
    std::string str;
    std::vector<Value> items;
    std::map<std::string, Value> fields;

    // A missing key returns a shared static null Value instead of inserting or throwing. This lets
    // chained lookups such as file["testGroups"].items yield an empty vector rather than fail.
    const Value& operator[](const std::string& key) const {
        static const Value none;
        auto it = fields.find(key);
        return it == fields.end() ? none : it->second;
    }
    bool has(const std::string& key) const { return fields.count(key) != 0; }
};

// A single-use recursive-descent reader. It keeps a reference to the text, so the string must
// outlive the parser. `i_` is the cursor and `ok_` records the first error.
class Parser {
public:
    explicit Parser(const std::string& text) : s_(text) {}
    // Succeeds only when one value parsed without error and nothing but whitespace follows it. For
    // example, "1 2" fails because the cursor stops at the '2'.
    bool parse(Value& v) {
        ok_ = true;
        value(v);
        ws();
        return ok_ && i_ == s_.size();
    }

private:
    const std::string& s_;
    size_t i_ = 0;
    bool ok_ = true;

    void ws() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
    }
    // Skips whitespace first, so callers can test for punctuation without skipping it themselves.
    bool eat(char c) {
        ws();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    void string(std::string& out) {
        if (!eat('"')) {
            ok_ = false;
            return;
        }
        while (i_ < s_.size() && s_[i_] != '"') {
            char c = s_[i_++];
            if (c == '\\' && i_ < s_.size()) {
                const char e = s_[i_++];
                switch (e) {
                case 'n':
                    c = '\n';
                    break;
                case 't':
                    c = '\t';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case 'u': {
                    const unsigned cp = std::stoul(s_.substr(i_, 4), nullptr, 16);
                    i_ += 4;
                    if (cp < 0x80) {
                        out += static_cast<char>(cp);
                    } else if (cp < 0x800) {
                        out += static_cast<char>(0xC0 | (cp >> 6));
                        out += static_cast<char>(0x80 | (cp & 0x3F));
                    } else {
                        out += static_cast<char>(0xE0 | (cp >> 12));
                        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                        out += static_cast<char>(0x80 | (cp & 0x3F));
                    }
                    // The bytes are already appended, so this skips the single-byte append below.
                    continue;
                }
                default:
                    c = e;
                }
            }
            out += c;
        }
        // Running out of text before the closing quote is an error. Otherwise the increment steps
        // past the quote.
        if (i_ >= s_.size()) ok_ = false;
        ++i_;
    }
    // Picks the kind from the first non-space byte and parses containers recursively into `v`.
    void value(Value& v) {
        ws();
        if (i_ >= s_.size()) {
            ok_ = false;
            return;
        }
        const char c = s_[i_];
        if (c == '{') {
            ++i_;
            v.kind = Value::object;
            if (eat('}')) return;
            do {
                std::string key;
                string(key);
                if (!eat(':')) ok_ = false;
                value(v.fields[key]);
            } while (ok_ && eat(','));
            if (!eat('}')) ok_ = false;
        } else if (c == '[') {
            ++i_;
            v.kind = Value::array;
            if (eat(']')) return;
            do {
                v.items.emplace_back();
                value(v.items.back());
            } while (ok_ && eat(','));
            if (!eat(']')) ok_ = false;
        } else if (c == '"') {
            v.kind = Value::string;
            string(v.str);
        } else if (s_.compare(i_, 4, "true") == 0 || s_.compare(i_, 5, "false") == 0) {
            v.kind = Value::boolean;
            v.b = s_[i_] == 't';
            i_ += v.b ? 4 : 5;
        } else if (s_.compare(i_, 4, "null") == 0) {
            i_ += 4;
        } else {
            // Anything else is read as a number by std::stod over at most the next 32 bytes.
            // `used` moves the cursor past exactly the digits it consumed.
            size_t used = 0;
            v.kind = Value::number;
            v.num = std::stod(s_.substr(i_, 32), &used);
            i_ += used;
        }
    }
};

// Returns false when the file cannot be opened or its bytes are not a single JSON value. The text
// is read in binary mode so line ends are unchanged.
inline bool load(const std::string& path, Value& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string text = ss.str();
    return Parser(text).parse(out);
}

}  // namespace json_lite
