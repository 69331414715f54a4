#include "station/PgUrl.h"

#include <cctype>
#include <string_view>

namespace {

constexpr std::string_view kSchemes[] = {"postgresql://", "postgres://"};

// Length of the matching scheme prefix, or 0 when neither scheme starts the text; a text shorter
// than a scheme simply fails to compare equal.
size_t SchemeLength(const std::string& url) {
    for (std::string_view scheme : kSchemes) {
        if (url.compare(0, scheme.size(), scheme) == 0) {
            return scheme.size();
        }
    }
    return 0;
}

// Returns 0 to 15 for a hex digit of either case and -1 for any other character, so callers test
// one sign.
int HexValue(char c) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
        return c - '0';
    }
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

std::string PercentDecoded(std::string_view text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' counts as an escape only when two characters follow it and both are hex digits;
        // "%4" at the end or "%zz" stay literal. For "pass%77ord", high and low are both 7, giving
        // 0x77 ('w'), and i skips the two digits.
        const int high = text[i] == '%' && i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low >= 0) {
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// The parameters of a query without those named password.
std::string QueryWithoutPassword(std::string_view query) {
    std::string kept;
    size_t start = 0;
    // The <= lets the segment after the last '&' be read; an empty query or a trailing '&' yields
    // one empty parameter, which is kept as empty.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos) {
            end = query.size();
        }
        const std::string_view parameter = query.substr(start, end - start);
        // The name is the text before the first '=', or the whole parameter when it has none;
        // decoding it makes "pass%77ord=x" dropped too.
        const std::string name = PercentDecoded(parameter.substr(0, parameter.find('=')));
        if (name != "password") {
            // '&' goes only between kept parameters, so "password=x&sslmode=require" gives
            // "sslmode=require" with no stray separator.
            kept += kept.empty() ? "" : "&";
            kept += parameter;
        }
        start = end + 1;
    }
    return kept;
}

}  // namespace

bool IsPgUrl(const std::string& url) {
    return SchemeLength(url) > 0;
}

std::string PgUrlWithoutPassword(const std::string& url) {
    const size_t scheme = SchemeLength(url);
    if (scheme == 0) {
        return std::string();  // no URL: nothing of it is shown
    }
    std::string result = url.substr(0, scheme);
    std::string_view rest = std::string_view(url).substr(scheme);
    // libpq's user info: everything before the first '@', unless a '/' comes first.
    const size_t userEnd = rest.find_first_of("@/");
    // For "op:secret@db", user is "op:secret" and only "op" is kept; rest keeps the '@' onward so
    // the host follows it.
    if (userEnd != std::string_view::npos && rest[userEnd] == '@') {
        const std::string_view user = rest.substr(0, userEnd);
        result += user.substr(0, user.find(':'));
        rest = rest.substr(userEnd);
    }
    const size_t query = rest.find('?');
    // Host, port and path are copied as written; with no '?', substr(0, npos) takes all of rest.
    result += rest.substr(0, query);
    if (query != std::string_view::npos) {
        const std::string kept = QueryWithoutPassword(rest.substr(query + 1));
        // A query emptied by dropping the password loses its '?' as well.
        result += kept.empty() ? "" : "?" + kept;
    }
    return result;
}
