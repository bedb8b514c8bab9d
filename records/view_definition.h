// A view's SQL as its database prints it, with its white space collapsed, so that the view every
// new book gets is told from a view of the book's own however the text was laid out.
#pragma once

#include <string>
#include <string_view>

inline std::string collapsedSpace(std::string_view text)
{
    std::string collapsed;
    for (const char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (space && (collapsed.empty() || collapsed.back() == ' '))
            continue;
        collapsed += space ? ' ' : c;
    }
    while (!collapsed.empty() && collapsed.back() == ' ')
        collapsed.pop_back();
    return collapsed;
}
