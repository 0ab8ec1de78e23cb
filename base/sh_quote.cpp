/*
 * Text made only of plain characters comes back bare; anything else goes in single quotes, where
 * each quote closes the quoting, adds \' and opens it again.
 */
#include "base/sh_quote.h"

namespace base {

namespace {

bool plain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
}

}  // namespace

std::string sh_quote(std::string_view text) {
    // Empty text is not plain, so it comes back as '' and still stays one word.
    bool all_plain = !text.empty();
    for (char c : text) all_plain = all_plain && plain(c);
    return all_plain ? std::string(text) : sh_single_quote(text);
}

std::string sh_single_quote(std::string_view text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

}  // namespace base
