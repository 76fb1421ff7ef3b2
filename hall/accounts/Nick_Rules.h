// Nick_Rules: which nicknames an account may take, and the key that makes
// two of them the same. A name is UTF-8; it is brought to Unicode NFC, must
// hold no control, format, invisible, private-use or unassigned character
// and no space other than a single inner U+0020, and must fit the join
// record's 32-byte GBK field with its NUL (every character GBK can hold, at
// most 31 bytes). Two names are the same when their keys are: the NFC of the
// full case folding of the NFC name, so "Ärger", "ärger" and "A\u0308RGER"
// are one name. The normalising and folding is ICU's (libicuuc).
#pragma once

#include <string>

namespace hall {

struct Nick_Check
{
    bool ok = false;
    std::string name;   // NFC, UTF-8: the name as shown
    std::string name_gbk;
    std::string key;    // what uniqueness is decided on
    std::string why;    // the refusal, for the player
};

Nick_Check check_nickname(const std::string& utf8);

// Guests are called "Guest-NNNN"; no account may take such a name.
bool is_guest_name(const std::string& key);

} // namespace hall
