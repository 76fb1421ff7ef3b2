// Text_Clean: what is left of a player's text before anyone else sees it.
// Nicknames and every text relayed to other players lose control characters
// (a newline would start a fake line of its own) and invisible ones (zero
// widths, direction overrides, fillers that look like nothing, tags), so a
// name shows as what it is. A nickname also loses the brackets the server
// frames its own texts with, so that no name can pose as the server.
#pragma once

#include <string>

namespace hall {

// The opening of every text the server sends as its own (UTF-8).
extern const char* const server_text_mark;

// UTF-8 in, UTF-8 out: control and invisible characters removed, invalid
// bytes dropped, runs of spaces kept to one, no spaces at either end.
std::string clean_text_utf8(const std::string& text);
// A nickname as the server keeps it: GBK in, GBK out, cleaned as above, the
// server's framing brackets turned into plain ones, cut to fit max_bytes
// (NUL not counted) on a character boundary. May be empty.
std::string clean_name_gbk(const std::string& name_gbk, std::size_t max_bytes);

} // namespace hall
