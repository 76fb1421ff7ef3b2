/*
 * Turns a nickname into its shown form, its GBK form and the key it is compared by, or into a
 * refusal with a reason. The text goes from UTF-8 to UTF-16 for ICU, is composed to NFC, walked
 * character by character, tried against GBK and the field's size, then folded into the key. The
 * order of the checks decides which reason the player reads.
 */
#include "accounts/Nick_Rules.h"

#include "wire/Hall_Text.h"
#include "wire/Hall_Wire.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <vector>

namespace hall {

namespace {

// The first call only measures, so the buffer overflow error it reports is expected; malformed
// UTF-8 gives another error and ends here. The second fills exactly length units without a NUL,
// which ICU counts as a warning and not a failure.
bool to_utf16(const std::string& in, std::u16string& out)
{
    UErrorCode e = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, in.data(), static_cast<int32_t>(in.size()), &e);
    if (e != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(e))
        return false;
    e = U_ZERO_ERROR;
    out.resize(static_cast<std::size_t>(length));
    u_strFromUTF8(reinterpret_cast<UChar*>(&out[0]), length, nullptr, in.data(), static_cast<int32_t>(in.size()), &e);
    return U_SUCCESS(e);
}

std::string to_utf8(const std::u16string& in)
{
    UErrorCode e = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8(nullptr, 0, &length, reinterpret_cast<const UChar*>(in.data()), static_cast<int32_t>(in.size()), &e);
    std::string out(static_cast<std::size_t>(length), '\0');
    e = U_ZERO_ERROR;
    u_strToUTF8(&out[0], length, nullptr, reinterpret_cast<const UChar*>(in.data()), static_cast<int32_t>(in.size()), &e);
    return U_SUCCESS(e) ? out : std::string();
}

bool nfc(const std::u16string& in, std::u16string& out)
{
    UErrorCode e = U_ZERO_ERROR;
    const UNormalizer2* n = unorm2_getNFCInstance(&e);
    if (U_FAILURE(e))
        return false;
    // NFC and case folding make a text at most three times as long in UTF-16; were the buffer
    // still too small, ICU would report an error and the name be refused.
    std::vector<UChar> buf(in.size() * 3 + 8);
    const int32_t length = unorm2_normalize(n, reinterpret_cast<const UChar*>(in.data()), static_cast<int32_t>(in.size()),
                                            buf.data(), static_cast<int32_t>(buf.size()), &e);
    if (U_FAILURE(e))
        return false;
    out.assign(reinterpret_cast<const char16_t*>(buf.data()), static_cast<std::size_t>(length));
    return true;
}

bool fold(const std::u16string& in, std::u16string& out)
{
    UErrorCode e = U_ZERO_ERROR;
    std::vector<UChar> buf(in.size() * 3 + 8);
    const int32_t length = u_strFoldCase(buf.data(), static_cast<int32_t>(buf.size()), reinterpret_cast<const UChar*>(in.data()),
                                         static_cast<int32_t>(in.size()), U_FOLD_CASE_DEFAULT, &e);
    if (U_FAILURE(e))
        return false;
    out.assign(reinterpret_cast<const char16_t*>(buf.data()), static_cast<std::size_t>(length));
    return true;
}

// Characters a name may not hold: what cannot be seen or moves the text.
bool refused_character(UChar32 c)
{
    switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_UNASSIGNED:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
        return true;
    default:
        break;
    }
    // Catches characters whose category looks harmless, such as the Hangul filler U+3164, which
    // counts as a letter but shows nothing.
    if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
        return true;
    return c != ' ' && (u_isUWhiteSpace(c) || u_charType(c) == U_SPACE_SEPARATOR);
}

} // namespace

Nick_Check check_nickname(const std::string& utf8)
{
    Nick_Check r;
    std::u16string wide, composed;
    if (utf8.empty()) {
        r.why = "the name is empty";
        return r;
    }
    if (!to_utf16(utf8, wide)) {
        r.why = "the name is not valid UTF-8";
        return r;
    }
    if (!nfc(wide, composed)) {
        r.why = "the name cannot be normalised";
        return r;
    }
    // Walk the composed name: a combining mark left over after NFC has no
    // character of its own to sit on in GBK, and is refused with the rest.
    const UChar* s = reinterpret_cast<const UChar*>(composed.data());
    const int32_t n = static_cast<int32_t>(composed.size());
    UChar32 previous = 0;
    for (int32_t i = 0; i < n;) {
        UChar32 c;
        U16_NEXT(s, i, n, c);
        if (refused_character(c)) {
            r.why = "the name holds a control or invisible character";
            return r;
        }
        // U16_NEXT has already moved i past c, so i == 1 means the first character and i == n the
        // last. In "a b" the space is read with i at 2 of 3 and passes.
        if (c == ' ' && (i == 1 || i == n || previous == ' ')) {
            r.why = "the name starts or ends with a space, or holds two in a row";
            return r;
        }
        previous = c;
    }
    r.name = to_utf8(composed);
    r.name_gbk = utf8_to_gbk(r.name);
    if (gbk_to_utf8(r.name_gbk) != r.name) {
        r.why = "the name holds a character the game cannot show (GBK)";
        return r;
    }
    if (r.name_gbk.size() + 1 > sizeof(Tbl_Join::szNickName)) {
        r.why = "the name is too long (at most 31 bytes in GBK: 31 letters or 15 Chinese characters)";
        return r;
    }
    std::u16string folded, key;
    // Folding can leave a sequence that is no longer composed, so the result is normalised again;
    // otherwise two equal names could get different keys.
    if (!fold(composed, folded) || !nfc(folded, key)) {
        r.why = "the name cannot be normalised";
        return r;
    }
    r.key = to_utf8(key);
    // Tested on the folded key, so that GUEST-12 is refused just as guest-12 is; the prefix is
    // compared in lower case only.
    if (is_guest_name(r.key)) {
        r.why = "names starting with \"Guest-\" are for guests";
        return r;
    }
    r.ok = true;
    return r;
}

bool is_guest_name(const std::string& key) { return key.compare(0, 6, "guest-") == 0; }

} // namespace hall
