#pragma once
// Text placed into an HTML page: every character that could start markup
// or end an attribute is written as an entity, and bytes that are not
// UTF-8 become U+FFFD, so that text from the exchange or a client can
// only ever show as text.
#include <string>

std::string HtmlEscape(const std::string& text);
